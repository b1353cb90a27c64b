/*
 * Builds the content of a floating status capsule: a leading mark (a recording dot, a spinner or a
 * drawn symbol) followed by text labels, all chosen by the display state's kind in the
 * constructor. layoutRow places the items left to right and derives the capsule's width and the
 * widget's fixed size from them. applyShownCapsule sizes the backdrop and the mask to the width
 * actually drawn, which animateChangeFrom moves with a spring. The shadow and glow are rendered
 * once into shared images by renderDecorations; paintEvent draws the shadow under the children and
 * the raised Overlay draws the glow over them. For recording and transcribing, a coroutine task
 * updates the clock label through setClockText, which lays the row out again and emits
 * idealSizeChanged when the capsule's width changes.
 */
#include "PillContent.h"

#include "Colors.h"
#include "LiquidDot.h"
#include "OrbSpinner.h"
#include "ShapeBlur.h"
#include "Theme.h"
#include "VisualEffectView.h"

#include "core/Clock.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace wendle {

namespace {

constexpr double textSize = 11.5;
constexpr double hairlineWidth = 0.5;
// Blur radii and opacities handed to paintBlurredShape; shadowDrop moves the shadow's capsule 4
// points down.
constexpr double glowBlur = 10;
constexpr double glowOpacity = 0.22;
constexpr double shadowBlur = 12;
constexpr double shadowOpacity = 0.4;
constexpr double shadowDrop = 4;

// White at the given opacity, e.g. 0.6 for the dimmed elapsed seconds and 0.4 for the separator
// dot.
QColor white(double opacity)
{
    QColor color(255, 255, 255);
    color.setAlphaF(float(opacity));
    return color;
}

// Sizes are in points, which are logical pixels here; Qt takes font sizes in typographic
// points, so the size is converted through the screen's logical resolution.
QFont pillFont(double size, const QWidget &widget, bool monospaced)
{
    QFont font = monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QApplication::font();
    // For example, at a logical resolution of 96 dpi, 11.5 × 72 / 96 gives 8.625 typographic
    // points, which is 11.5 logical pixels.
    font.setPointSizeF(size * 72.0 / widget.logicalDpiY());
    font.setWeight(QFont::DemiBold);
    return font;
}

QPainterPath capsulePath(const QRectF &rect)
{
    QPainterPath path;
    // A radius of half the height gives the capsule fully round ends.
    const double radius = rect.height() / 2;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// The two symbols of the row, drawn as paths so they stay crisp at any scale. size is the
// symbol's font size; the bold weight shows in the stroke width.
class PillSymbol final : public QWidget {
public:
    enum class Kind {
        checkmark,
        exclamationCircle
    };

    PillSymbol(Kind kind, double size, const QColor &color, QWidget *parent)
        : QWidget(parent)
        , kind_(kind)
        , size_(size)
        , color_(color)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // The box is rounded up to whole pixels: a size-11 checkmark gets 12 × 11 (1.05 × 11 =
        // 11.55), an exclamation circle 13 × 13 (1.15 × 11 = 12.65).
        if (kind == Kind::checkmark)
            setFixedSize(int(std::ceil(1.05 * size)), int(std::ceil(size)));
        else
            setFixedSize(int(std::ceil(1.15 * size)), int(std::ceil(1.15 * size)));
        setAccessibleName(kind == Kind::checkmark ? u"checkmark"_s : u"exclamationmark.circle.fill"_s);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double w = width();
        const double h = height();
        if (kind_ == Kind::checkmark) {
            // The tick's three points are fractions of the widget's box, and its pen width is 0.17
            // × size, e.g. 1.87 at size 11.
            QPainterPath tick(QPointF(0.12 * w, 0.54 * h));
            tick.lineTo(0.40 * w, 0.84 * h);
            tick.lineTo(0.90 * w, 0.14 * h);
            painter.setPen(QPen(color_, 0.17 * size_, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.drawPath(tick);
            return;
        }
        // A filled disc with the exclamation mark cut out, so the backdrop shows through it.
        const double d = std::min(w, h);
        const QRectF disc((w - d) / 2, (h - d) / 2, d, d);
        QPainterPath shape;
        shape.addEllipse(disc);
        const double bar = 0.13 * d;
        const double cx = disc.center().x();
        QPainterPath mark;
        // The bar runs from 0.2 d to 0.58 d below the disc's top and the dot is centred at 0.74 d
        // with radius 0.085 d, leaving a gap between them.
        mark.addRoundedRect(QRectF(cx - bar / 2, disc.top() + 0.2 * d, bar, 0.38 * d), bar / 2, bar / 2);
        mark.addEllipse(QPointF(cx, disc.top() + 0.74 * d), 0.085 * d, 0.085 * d);
        painter.fillPath(shape.subtracted(mark), color_);
    }

private:
    Kind kind_;
    double size_;
    QColor color_;
};

} // namespace

// The hairline and the glow lie over the row; they are painted from an image made once per
// size, so the dot's and the spinner's frames repaint them cheaply.
class PillContent::Overlay final : public QWidget {
public:
    explicit Overlay(PillContent *content)
        : QWidget(content)
        , content_(content)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The glow may have been cleared by a resize, so it is rebuilt before use; the overlay is
        // raised above the row so the glow lies over the items.
        content_->renderDecorations();
        QPainter painter(this);
        painter.drawImage(QPointF(0, 0), content_->glow_);
    }

private:
    PillContent *content_;
};

PillContent::PillContent(PillDisplayState state, std::optional<int> maxCapsuleWidth, QWidget *parent)
    : QWidget(parent)
    , state_(std::move(state))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setObjectName(u"pillContent"_s);
    backdrop_ = new VisualEffectView(VisualEffectView::Material::hudWindow,
                                     VisualEffectView::BlendingMode::behindWindow,
                                     VisualEffectView::State::active, this);
    // Half the capsule height, matching the rounded ends of capsulePath.
    backdrop_->setCornerRadius(capsuleHeight / 2.0);

    const QFont text = pillFont(textSize, *this, false);
    const QFont clockFont = pillFont(textSize, *this, true);
    const QColor colour = stateColor(state_.kind());
    // Each symbol is appended to items_ first, so it leads the row and shares the state's colour.
    auto symbol = [&](PillSymbol::Kind kind, double size) {
        auto *mark = new PillSymbol(kind, size, colour, this);
        items_ << mark;
    };

    switch (state_.kind()) {
    case PillDisplayState::Case::recording: {
        const auto &recording = *state_.as<PillDisplayState::Recording>();
        spacing_ = 7;
        // The row holds the dot's 11-point box; its squash and glow spread over the row's insets.
        auto *dot = new LiquidDot(colour, 11, true, this);
        dot->setAccessibleName(u"recording"_s);
        items_ << dot;
        addText(tr("Rec"), text, white(1));
        if (recording.showTimer) {
            // The label starts with the current reading so the row is laid out at its true width
            // before the first tick.
            clock_ = addText(recordingTimerText(recording.startedAt, Clock::shared().now()), clockFont,
                             white(0.95));
            startClock(recordingTick, recording.startedAt, &PillContent::recordingTimerText);
        }
        break;
    }
    case PillDisplayState::Case::transcribing: {
        const auto &transcribing = *state_.as<PillDisplayState::Transcribing>();
        spacing_ = 8;
        auto *spinner = new OrbSpinner(colour, 14, std::nullopt, this);
        spinner->setAccessibleName(u"transcribing"_s);
        items_ << spinner;
        addText(tr("Transcribing"), text, white(1));
        // This text is empty for the first three seconds, so layoutRow hides the label until the
        // seconds appear.
        clock_ = addText(transcribingElapsedText(transcribing.startedAt, Clock::shared().now()), clockFont,
                         white(0.6));
        startClock(transcribingTick, transcribing.startedAt, &PillContent::transcribingElapsedText);
        break;
    }
    case PillDisplayState::Case::delivered:
        spacing_ = 7;
        symbol(PillSymbol::Kind::checkmark, 10);
        addText(tr("Delivered"), text, white(1));
        break;
    case PillDisplayState::Case::copied:
        spacing_ = 8;
        symbol(PillSymbol::Kind::checkmark, 11);
        addText(tr("Copied"), text, white(1));
        addText(tr("— paste where you want it."), text, white(0.7));
        break;
    case PillDisplayState::Case::error: {
        const auto &error = *state_.as<PillDisplayState::Error>();
        spacing_ = 7;
        symbol(PillSymbol::Kind::exclamationCircle, 11);
        // One line: line breaks of a service's message read as spaces.
        QString message = error.message;
        // CRLF is replaced before lone CR and LF, so a Windows line break becomes one space, not
        // two.
        message.replace(u"\r\n"_s, u" "_s).replace(u'\n', u' ').replace(u'\r', u' ');
        QLabel *title = addText(message, text, white(1));
        title->setObjectName(u"pillMessage"_s);
        // The accessible name keeps the full message even when the shown text is elided.
        title->setAccessibleName(error.message);
        // trailing collects the spacing and width of every label after the message, so the
        // message's room leaves space for them.
        int trailing = 0;
        if (error.canRetry) {
            trailing += spacing_ + addText(u"·"_s, text, white(0.4))->width();
            const QString hint = error.retryPlace == PillDisplayState::RetryPlace::trayMenu
                ? tr("Retry Ctrl+R")
                : tr("Retry in the Wendle window");
            trailing += spacing_ + addText(hint, text, white(0.7))->width();
        }
        if (maxCapsuleWidth) {
            // Nothing limits a message's length, and the capsule must stay on the screen.
            const int room = *maxCapsuleWidth - leadingInset - trailingInset - items_.first()->width()
                - spacing_ - trailing;
            const QString elided =
                QFontMetricsF(text).elidedText(message, Qt::ElideRight, std::max(room, 24));
            // addText sized the label to the full message, so the width is narrowed only when the
            // text was actually shortened.
            if (elided != message) {
                title->setText(elided);
                title->setFixedWidth(std::max(room, 24));
            }
        }
        break;
    }
    }
    if (!items_.isEmpty())
        items_.first()->setObjectName(u"pillMark"_s);
    // Created after every item and raised so the glow paints above them; layoutRow below uses
    // overlay_, so it must exist first.
    overlay_ = new Overlay(this);
    overlay_->raise();
    layoutRow();
}

PillContent::~PillContent() = default;

void PillContent::stopClock()
{
    // Cancelling the task stops further setClockText calls; the task checks its token after each
    // sleep.
    clockTask_.cancel();
}

QLabel *PillContent::addText(const QString &text, const QFont &font, const QColor &color)
{
    auto *label = new QLabel(this);
    // Messages come from outside (a service's answer): never read as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    Colors::setTextColor(label, color);
    label->setText(text);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Width is the text's advance rounded up; height is the full capsule height, so vertical
    // centring comes from the alignment below.
    label->setFixedSize(int(std::ceil(QFontMetricsF(font).horizontalAdvance(text))), capsuleHeight);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    items_ << label;
    return label;
}

QRect PillContent::capsuleRect() const
{
    return QRect(margin, margin, capsuleWidth_, capsuleHeight);
}

QRectF PillContent::shownCapsuleRect() const
{
    const QRectF laid = capsuleRect();
    if (!shownWidth_)
        return laid;
    // Centred on the laid capsule: with a laid capsule at x 10, 200 wide (centre 110), a shown
    // width of 150 starts at 35.
    return QRectF(laid.center().x() - *shownWidth_ / 2, laid.top(), *shownWidth_, laid.height());
}

void PillContent::animateChangeFrom(int previousCapsuleWidth, std::chrono::milliseconds alreadyRun)
{
    // A running change is stopped before the new animation replaces it in change_.
    if (change_)
        change_->stop();
    const ThemeAnimation &spring = Theme::spring();
    auto *animation = new QVariantAnimation(this);
    animation->setDuration(int(spring.duration.count()));
    animation->setEasingCurve(spring.curve);
    animation->setStartValue(double(previousCapsuleWidth));
    animation->setEndValue(double(capsuleWidth_));
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        shownWidth_ = value.toDouble();
        applyShownCapsule();
    });
    // On finishing, shownWidth_ is cleared so the capsule falls back to exactly the laid width
    // rather than the last interpolated value.
    connect(animation, &QVariantAnimation::finished, this, [this] {
        shownWidth_.reset();
        applyShownCapsule();
    });
    change_ = animation;
    springFrom_ = previousCapsuleWidth;
    // Set before start so the backdrop and mask show the previous width already on the first
    // paint.
    shownWidth_ = double(previousCapsuleWidth);
    applyShownCapsule();
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    // Lets a spring already under way continue from its elapsed time, clamped to the animation's
    // duration.
    if (alreadyRun.count() > 0)
        animation->setCurrentTime(int(std::min<qint64>(alreadyRun.count(), animation->duration())));
}

std::optional<PillContent::ChangeSpring> PillContent::changeSpring() const
{
    if (!isAnimatingChange())
        return std::nullopt;
    // The start width and elapsed time, which can be passed back to animateChangeFrom to resume
    // the same spring.
    return ChangeSpring{springFrom_, std::chrono::milliseconds(change_->currentTime())};
}

bool PillContent::isAnimatingChange() const
{
    return change_ && change_->state() == QAbstractAnimation::Running;
}

// The backdrop follows the drawn capsule; while it is narrower than the row, the row is cut
// at its ends so that no text stands outside it.
void PillContent::applyShownCapsule()
{
    const QRectF shown = shownCapsuleRect();
    backdrop_->setGeometry(shown.toAlignedRect());
    const QRect laid = capsuleRect();
    if (shown.width() < laid.width()) {
        // For example, laid 200 and shown 151 gives cut = floor(24.5) = 24 pixels on each side;
        // laid.right() + 1 is the first column past the capsule.
        const int cut = int(std::floor((laid.width() - shown.width()) / 2));
        QRegion visible(rect());
        visible -= QRect(laid.left(), laid.top(), cut, laid.height());
        visible -= QRect(laid.right() + 1 - cut, laid.top(), cut, laid.height());
        setMask(visible);
    } else {
        clearMask();
    }
    update();
    // The overlay is updated too, since the glow depends on the shown width.
    overlay_->update();
}

QList<QWidget *> PillContent::rowItems() const
{
    // Items are hidden only by layoutRow, for labels with empty text.
    QList<QWidget *> shown;
    for (QWidget *item : items_)
        if (!item->isHidden())
            shown << item;
    return shown;
}

int PillContent::rowSpacing() const
{
    return spacing_;
}

QSize PillContent::sizeHint() const
{
    return QSize(capsuleWidth_ + 2 * margin, capsuleHeight + 2 * margin);
}

QImage PillContent::renderedImage(qreal devicePixelRatio)
{
    QImage image(size() * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    // DrawChildren renders the backdrop, items and overlay into the image along with this widget's
    // shadow.
    render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

QColor PillContent::stateColor(PillDisplayState::Case kind)
{
    switch (kind) {
    case PillDisplayState::Case::recording:
        return Theme::accent();
    case PillDisplayState::Case::transcribing:
        return Theme::violet();
    case PillDisplayState::Case::delivered:
    case PillDisplayState::Case::copied:
        return Theme::green();
    case PillDisplayState::Case::error:
        return Theme::red();
    }
    // Reached only for a value outside the enumerated cases.
    return Theme::red();
}

QString PillContent::formatElapsed(qint64 seconds)
{
    // Minutes are not capped at 59: 125 s gives "2:05", 3725 s gives "62:05".
    return QString::asprintf("%lld:%02lld", seconds / 60, seconds % 60);
}

QString PillContent::recordingTimerText(const QDateTime &startedAt, const QDateTime &now)
{
    // A start in the future reads 0:00; the division truncates, so 1999 ms still shows 0:00.
    return formatElapsed(std::max<qint64>(0, startedAt.msecsTo(now)) / 1000);
}

QString PillContent::transcribingElapsedText(const QDateTime &startedAt, const QDateTime &now)
{
    const double elapsed = double(startedAt.msecsTo(now)) / 1000.0;
    // Empty at three seconds or less, which layoutRow turns into a hidden label.
    if (!(elapsed > 3.0))
        return {};
    // C's rounding, not Qt's: printf rounds a tie to even (4.5 s reads 4s).
    char text[32];
    // For example, 7.6 s reads "8s".
    std::snprintf(text, sizeof text, "%.0fs", elapsed);
    return QString::fromLatin1(text);
}

// Ticks on the state's own schedule, anchored at its start: a tick falls on every whole
// interval after startedAt, as a clock reading whole seconds expects.
void PillContent::startClock(std::chrono::milliseconds interval, QDateTime startedAt,
                             QString (*text)(const QDateTime &, const QDateTime &))
{
    clockTask_ = spawnTask([this, interval, startedAt, text](CancellationToken token) -> QCoro::Task<void> {
        const qint64 step = interval.count();
        for (;;) {
            const qint64 since = startedAt.msecsTo(Clock::shared().now());
            // The next whole multiple of the interval strictly after since: with a 1000 ms step,
            // since 2350 gives 3000 and a 650 ms sleep, since 2000 gives 3000, and since -2350
            // gives -2000 and a 350 ms sleep; the sleep is at least 1 ms.
            const qint64 next = (since >= 0 ? since / step + 1 : -((-since) / step)) * step;
            // Named (GCC 12, see Task.h).
            auto sleeping =
                Clock::shared().sleep(std::chrono::milliseconds(std::max<qint64>(1, next - since)), token);
            co_await std::move(sleeping);
            // After waking, a cancelled task stops here instead of touching the label.
            token.checkCancelled();
            setClockText(text(startedAt, Clock::shared().now()));
        }
    });
}

void PillContent::setClockText(const QString &text)
{
    if (clock_->text() == text)
        return;
    clock_->setText(text);
    const int width = int(std::ceil(QFontMetricsF(clock_->font()).horizontalAdvance(text)));
    // The row is laid out again only when the width changes or the label must switch between
    // hidden and shown.
    if (width == clock_->width() && clock_->isHidden() == text.isEmpty())
        return;
    clock_->setFixedWidth(width);
    const int before = capsuleWidth_;
    layoutRow();
    // Listeners hear only of real width changes, not of every tick.
    if (capsuleWidth_ != before)
        Q_EMIT idealSizeChanged();
}

void PillContent::layoutRow()
{
    // x is in widget coordinates: the capsule starts at margin, and the row after the leading
    // inset.
    int x = margin + leadingInset;
    bool first = true;
    for (QWidget *item : items_) {
        // An empty text takes no room and no spacing: the transcribing row is the spinner and
        // its title until the seconds appear.
        const auto *label = qobject_cast<QLabel *>(item);
        const bool empty = label && label->text().isEmpty();
        item->setHidden(empty);
        if (empty)
            continue;
        if (!first)
            x += spacing_;
        first = false;
        // Each item is centred vertically within the capsule's height.
        item->move(x, margin + (capsuleHeight - item->height()) / 2);
        x += item->width();
    }
    // The capsule spans from margin to the last item's right edge plus the trailing inset; the
    // widget adds margin on every side through sizeHint.
    capsuleWidth_ = x + trailingInset - margin;
    setFixedSize(sizeHint());
    overlay_->setGeometry(rect());
    applyShownCapsule();
    // The stacking order is backdrop at the bottom, then the items, then the overlay on top.
    backdrop_->lower();
    overlay_->raise();
}

void PillContent::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Null images force renderDecorations to redraw at the new size.
    shadow_ = QImage();
    glow_ = QImage();
}

// Made again only when the drawn capsule, the size or the screen's pixel ratio changes.
void PillContent::renderDecorations()
{
    const qreal dpr = devicePixelRatioF();
    const QSize pixels(int(std::ceil(width() * dpr)), int(std::ceil(height() * dpr)));
    const QRectF capsule = shownCapsuleRect();
    // Cached on the pixel size and the drawn capsule width; a null shadow also forces a redraw,
    // and the glow is always made with it.
    if (!shadow_.isNull() && shadow_.size() == pixels && decoratedWidth_ == capsule.width())
        return;
    decoratedWidth_ = capsule.width();
    const QPainterPath shape = capsulePath(capsule);
    auto image = [&] {
        QImage made(pixels, QImage::Format_ARGB32_Premultiplied);
        made.setDevicePixelRatio(dpr);
        made.fill(Qt::transparent);
        return made;
    };

    shadow_ = image();
    {
        QPainter painter(&shadow_);
        painter.setRenderHint(QPainter::Antialiasing);
        // The shadow is the capsule shifted down by shadowDrop, blurred in black.
        paintBlurredShape(painter, shape.translated(0, shadowDrop), Qt::black, shadowBlur, shadowOpacity);
    }

    glow_ = image();
    {
        QPainter painter(&glow_);
        painter.setRenderHint(QPainter::Antialiasing);
        // The hairline is inset by half its width so the whole stroke lies inside the capsule's
        // edge.
        const double inset = hairlineWidth / 2;
        painter.setPen(QPen(white(0.12), hairlineWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(capsulePath(capsule.adjusted(inset, inset, -inset, -inset)));
        paintBlurredShape(painter, shape, stateColor(state_.kind()), glowBlur, glowOpacity);
    }
}

void PillContent::paintEvent(QPaintEvent *)
{
    renderDecorations();
    QPainter painter(this);
    // Only the shadow is drawn here, beneath every child; the glow comes from the overlay above
    // them.
    painter.drawImage(QPointF(0, 0), shadow_);
}

} // namespace wendle
