#include "MenuBarGlyph.h"

#include "Colors.h"
#include "ViewImage.h"

#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPalette>
#include <QPixmap>

#include <algorithm>
#include <cmath>
#include <deque>
#include <numbers>

namespace wendle {

namespace {

using Colors::withAlpha;

constexpr QPointF centre(11, 11);
constexpr double innerRadius = 5.3;
constexpr double outerRadius = 8.2;

struct Look {
    double dotRadius;
    double innerAlpha;
    double outerAlpha;
};

Look lookOf(MenuBarGlyph::State::Kind kind)
{
    using Kind = MenuBarGlyph::State::Kind;
    switch (kind) {
    case Kind::recording:
        return {3.5, 1.0, 0.75};
    case Kind::transcribing:
        return {2.6, 0.55, 0.35};
    case Kind::error:
        return {2.6, 0.65, 0.35};
    case Kind::idle:
        break;
    }
    return {2.6, 0.85, 0.65};
}

void fillCircle(QPainter &painter, QPointF at, double radius, const QColor &color)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(at, radius, radius);
}

void strokeCircle(QPainter &painter, QPointF at, double radius, double width, const QColor &color)
{
    painter.setPen(QPen(color, width));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(at, radius, radius);
}

} // namespace

QColor MenuBarGlyph::labelColor()
{
    return QGuiApplication::palette().color(QPalette::Active, QPalette::WindowText);
}

QColor MenuBarGlyph::haloColor()
{
    return QGuiApplication::palette().color(QPalette::Active, QPalette::Window);
}

QImage MenuBarGlyph::image(const State &state, qreal devicePixelRatio, const QColor &label)
{
    return paintedImage(QSizeF(grid, grid), devicePixelRatio, [&](QPainter &painter) {
        painter.translate(0, grid);
        painter.scale(1, -1);
        draw(painter, state, QRectF(0, 0, grid, grid), label);
    });
}

namespace {

// The glyph and its halo at one size, drawn once: the pulse only changes their opacity and the
// orbit steps through twelve places, and the glyph's translucent rings would go to Qt's thread
// pool at every frame if drawn anew.
struct GlyphLayers {
    QImage halo;
    QImage glyph;
};

GlyphLayers drawLayers(const MenuBarGlyph::State &state, int side, const QColor &label,
                       const QColor &haloColour)
{
    const QSize pixels(side, side);
    // A few rows at a time: the translucent rings' strokes would otherwise go to Qt's thread
    // pool, once for every orbit place (the first turn of every transcription at start).
    constexpr int bandRows = 8;
    auto drawn = [&](const QColor &colour) {
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        for (int top = 0; top < image.height(); top += bandRows) {
            painter.save();
            painter.setClipRect(QRect(0, top, image.width(), bandRows));
            painter.translate(0, image.height());
            painter.scale(1, -1);
            MenuBarGlyph::draw(painter, state, QRectF(0, 0, image.width(), image.width()), colour);
            painter.restore();
        }
        return image;
    };

    // The halo follows the glyph's shape, not its opacity: the faint rings get as much of it
    // as the dot. It reaches one glyph unit beyond every part.
    QImage shape = drawn(QColor(0, 0, 0));
    for (int y = 0; y < shape.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(shape.scanLine(y));
        for (int x = 0; x < shape.width(); ++x)
            line[x] = qPremultiply(qRgba(haloColour.red(), haloColour.green(), haloColour.blue(),
                                         std::min(255, 3 * qAlpha(line[x]))));
    }
    GlyphLayers layers{QImage(pixels, QImage::Format_ARGB32_Premultiplied), drawn(label)};
    layers.halo.fill(Qt::transparent);
    {
        QPainter spread(&layers.halo);
        const double reach = double(side) / MenuBarGlyph::grid;
        for (int step = 0; step < 12; ++step) {
            const double angle = step * std::numbers::pi / 6;
            spread.drawImage(QPointF(reach * std::cos(angle), reach * std::sin(angle)), shape);
        }
        spread.drawImage(QPointF(0, 0), shape);
    }
    return layers;
}

const GlyphLayers &layersOf(const MenuBarGlyph::State &state, int side, const QColor &label,
                            const QColor &halo)
{
    struct Entry {
        MenuBarGlyph::State::Kind kind;
        double angle;
        int side;
        QRgb label;
        QRgb halo;
        GlyphLayers layers;
    };
    // Twelve orbit places at the two sizes a panel is sent, and room for a tray that paints its
    // own size and for a palette change.
    constexpr std::size_t capacity = 48;
    static std::deque<Entry> cache;
    double angle = 0;
    if (state.kind == MenuBarGlyph::State::Kind::transcribing) {
        angle = std::fmod(state.satelliteAngleDegrees, 360.0);
        angle += angle < 0 ? 360 : 0;
    }
    for (const Entry &entry : cache)
        if (entry.kind == state.kind && entry.angle == angle && entry.side == side
            && entry.label == label.rgba() && entry.halo == halo.rgba())
            return entry.layers;
    if (cache.size() == capacity)
        cache.pop_front();
    cache.push_back(
        {state.kind, angle, side, label.rgba(), halo.rgba(), drawLayers(state, side, label, halo)});
    return cache.back().layers;
}

class GlyphIconEngine final : public QIconEngine {
public:
    GlyphIconEngine(MenuBarGlyph::State state, QColor label, qreal opacity, QColor halo)
        : state_(state)
        , label_(std::move(label))
        , halo_(std::move(halo))
        , opacity_(opacity)
    {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode, QIcon::State) override
    {
        // Through an image of its own: the badge's mark is cut out of what lies below it, which
        // must be the glyph's own disc, not the tray behind the icon. The glyph is round, so it
        // takes the largest centred square.
        const int side = std::min(rect.width(), rect.height());
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1;
        const QImage glyph = render(side, ratio);
        painter->drawImage(QRectF(rect.x() + (rect.width() - side) / 2.0,
                                  rect.y() + (rect.height() - side) / 2.0, side, side),
                           glyph);
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1);
    }

    QPixmap scaledPixmap(const QSize &size, QIcon::Mode, QIcon::State, qreal scale) override
    {
        QPixmap pixmap(size * scale);
        pixmap.fill(Qt::transparent);
        const int side = std::min(size.width(), size.height());
        {
            QPainter painter(&pixmap);
            painter.drawImage(QRectF((size.width() - side) * scale / 2, (size.height() - side) * scale / 2,
                                     side * scale, side * scale),
                              render(side, 1 * scale));
        }
        pixmap.setDevicePixelRatio(scale);
        return pixmap;
    }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override { return size; }

    // What a StatusNotifier host is sent: one image per size listed here, all of them again
    // with every pulse frame, so the list is kept short.
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {QSize(22, 22), QSize(44, 44)}; }

    QIconEngine *clone() const override { return new GlyphIconEngine(*this); }
    QString key() const override { return QStringLiteral("wendle.menubarglyph"); }

private:
    // The glyph on its halo in a transparent square of side logical points, in device pixels.
    QImage render(int side, qreal ratio) const
    {
        const QSize pixels = QSize(side, side) * ratio;
        const GlyphLayers &layers = layersOf(state_, pixels.width(), label_, halo_);
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            painter.setOpacity(opacity_);
            painter.drawImage(QPointF(0, 0), layers.halo);
            painter.drawImage(QPointF(0, 0), layers.glyph);
        }
        image.setDevicePixelRatio(1);
        return image;
    }

    MenuBarGlyph::State state_;
    QColor label_;
    QColor halo_;
    qreal opacity_;
};

} // namespace

QIcon MenuBarGlyph::icon(const State &state, const QColor &label, qreal opacity, const QColor &halo)
{
    return QIcon(new GlyphIconEngine(state, label, opacity, halo));
}

void MenuBarGlyph::draw(QPainter &painter, const State &state, const QRectF &rect, const QColor &label)
{
    const double unit = rect.width() / grid;
    const Look look = lookOf(state.kind);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(unit, unit);
    fillCircle(painter, centre, look.dotRadius, label);
    strokeCircle(painter, centre, innerRadius, 1.7, withAlpha(label, look.innerAlpha));
    strokeCircle(painter, centre, outerRadius, 1.5, withAlpha(label, look.outerAlpha));
    painter.restore();

    if (state.kind == State::Kind::transcribing)
        drawOrbitDot(painter, label, unit, state.satelliteAngleDegrees);
    else if (state.kind == State::Kind::error)
        drawErrorBadge(painter, label, unit);
}

void MenuBarGlyph::drawOrbitDot(QPainter &painter, const QColor &color, double unit, double angleDegrees)
{
    const double theta = angleDegrees * std::numbers::pi / 180;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(unit, unit);
    fillCircle(painter, centre + innerRadius * QPointF(std::cos(theta), std::sin(theta)), 1.2, color);
    painter.restore();
}

void MenuBarGlyph::drawErrorBadge(QPainter &painter, const QColor &color, double unit)
{
    const QPointF badge(16.5, 16.5);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(unit, unit);
    fillCircle(painter, badge, 3.8, color);
    // The mark is a hole in the disc: painted in one opaque colour on the disc it would vanish
    // wherever only the icon's shape shows, and the window colour would clash with a panel of
    // another colour. Cut out, the panel shows through it on any background.
    painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    // An exclamation mark, its dot under its bar. These coordinates grow upward, so the mark's
    // rows are mirrored about the disc's centre (16.5): drawn from y 14.2-16.1 for the bar and
    // 17.4 for the dot, as a top-down drawing would place them, it reads as an "i".
    painter.setPen(QPen(Qt::black, 1.2, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(16.5, 18.8), QPointF(16.5, 16.9));
    fillCircle(painter, QPointF(16.5, 15.6), 0.5, Qt::black);
    painter.restore();
}

} // namespace wendle
