#include "Colors.h"

#include <QApplication>
#include <QEvent>
#include <QPalette>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

using namespace Qt::StringLiterals;

namespace wendle::Colors {

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

QColor withOpacity(QColor color, double opacity)
{
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

QString css(const QColor &color)
{
    return u"rgba(%1, %2, %3, %4)"_s.arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alphaF(), 0, 'f', 3);
}

QColor mix(const QColor &a, const QColor &b, double share)
{
    return QColor::fromRgbF(float(a.redF() * (1 - share) + b.redF() * share),
                            float(a.greenF() * (1 - share) + b.greenF() * share),
                            float(a.blueF() * (1 - share) + b.blueF() * share));
}

namespace {

double luminance(const QColor &color)
{
    const auto linear = [](double c) {
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) + 0.0722 * linear(color.blueF());
}

// The backgrounds a small text of the forms sits on: the window, the base colour and the faint
// cards.
std::array<QColor, 3> formBackgrounds(const QPalette &palette)
{
    const QColor text = palette.color(QPalette::Active, QPalette::WindowText);
    const QColor window = palette.color(QPalette::Active, QPalette::Window);
    // Cards are filled with the secondary colour at 7 % at most; 10 % of the text colour is
    // darker (on light themes) or lighter (on dark ones) than any of them.
    return {window, palette.color(QPalette::Active, QPalette::Base), mix(window, text, 0.10)};
}

bool standsOutOn(const QColor &color, const std::array<QColor, 3> &backgrounds, double needed)
{
    return std::all_of(backgrounds.begin(), backgrounds.end(),
                       [&](const QColor &back) { return contrastRatio(color, back) >= needed; });
}

bool readsOn(const QColor &color, const std::array<QColor, 3> &backgrounds)
{
    return standsOutOn(color, backgrounds, readableContrast);
}

// The colour with its hue and saturation kept, moved away from the palette's window colour in
// lightness until it stands out at the needed contrast on the form's backgrounds.
QColor contrastingColor(const QColor &color, const QPalette &palette, double needed)
{
    const std::array<QColor, 3> backgrounds = formBackgrounds(palette);
    if (standsOutOn(color, backgrounds, needed))
        return color;
    const QColor text = palette.color(QPalette::Active, QPalette::WindowText);
    const QColor window = palette.color(QPalette::Active, QPalette::Window);
    const bool lightTheme = contrastRatio(text, Qt::black) < contrastRatio(window, Qt::black);
    float hue = 0, saturation = 0, lightness = 0, alpha = 1;
    color.getHslF(&hue, &saturation, &lightness, &alpha);
    const float step = lightTheme ? -0.01f : 0.01f;
    for (float l = lightness + step; l >= 0 && l <= 1; l += step) {
        const QColor candidate = QColor::fromHslF(hue, saturation, l, alpha);
        if (standsOutOn(candidate, backgrounds, needed))
            return candidate;
    }
    return text;
}

} // namespace

double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor secondaryColor(const QPalette &palette)
{
    // The disabled text colour that themes offer reads at about 1.6 : 1 on a light window: far
    // too faint for the captions.
    const QColor text = palette.color(QPalette::Active, QPalette::WindowText);
    const QColor window = palette.color(QPalette::Active, QPalette::Window);
    const std::array<QColor, 3> backgrounds = formBackgrounds(palette);
    for (double fade = 0.5; fade > 0; fade -= 0.02) {
        const QColor candidate = mix(text, window, fade);
        if (readsOn(candidate, backgrounds))
            return candidate;
    }
    return text;
}

QColor secondaryColor(const QWidget *widget)
{
    return secondaryColor(widget->palette());
}

QColor readableColor(const QColor &color, const QPalette &palette)
{
    return contrastingColor(color, palette, readableContrast);
}

QColor visibleColor(const QColor &color, const QPalette &palette)
{
    return contrastingColor(color, palette, visibleContrast);
}

QColor fillUnderWhiteText(const QColor &color)
{
    // Darker in value at the same hue and saturation, as QColor::darker makes it, in steps of
    // 1 %.
    QColor fill = color;
    for (int factor = 101; contrastRatio(Qt::white, fill) < readableContrast && factor < 400; ++factor)
        fill = color.darker(factor);
    return fill;
}

QColor linkColor(const QPalette &palette)
{
    return readableColor(palette.color(QPalette::Active, QPalette::Link), palette);
}

namespace {

constexpr std::array textRoles{QPalette::WindowText, QPalette::Text, QPalette::ButtonText};

// Keeps a widget's derived roles in step with the palette it inherits. Qt resolves a widget's
// palette again when its parent's or the application's changes, but a role the widget set
// itself stays as it was: without this, a caption made grey for a light theme stays dark grey
// on a dark one.
class PaletteFollower : public QObject {
public:
    explicit PaletteFollower(QWidget *widget)
        : QObject(widget)
        , widget_(widget)
    {
        widget->installEventFilter(this);
    }

    static PaletteFollower *of(QWidget *widget, bool create)
    {
        for (QObject *child : widget->children()) {
            if (auto *follower = dynamic_cast<PaletteFollower *>(child))
                return follower;
        }
        return create ? new PaletteFollower(widget) : nullptr;
    }

    void set(QPalette::ColorRole role, PaletteRule rule) { rules_[role] = std::move(rule); }
    void drop(QPalette::ColorRole role) { rules_.erase(role); }

    void apply()
    {
        const QPalette inherited = widget_->isWindow() || widget_->parentWidget() == nullptr
            ? QApplication::palette(widget_)
            : widget_->parentWidget()->palette();
        QPalette palette = widget_->palette();
        for (const auto &[role, rule] : rules_)
            palette.setColor(role, rule(inherited));
        // Setting the palette sends another PaletteChange, which finds nothing left to change.
        if (palette != widget_->palette())
            widget_->setPalette(palette);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == widget_) {
            switch (event->type()) {
            case QEvent::PaletteChange:
            case QEvent::ApplicationPaletteChange:
            case QEvent::ParentChange:
                apply();
                break;
            default:
                break;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget *widget_;
    std::map<QPalette::ColorRole, PaletteRule> rules_;
};

} // namespace

void setTextColor(QWidget *widget, const QColor &color)
{
    if (PaletteFollower *follower = PaletteFollower::of(widget, false)) {
        for (const QPalette::ColorRole role : textRoles)
            follower->drop(role);
    }
    QPalette palette = widget->palette();
    for (const QPalette::ColorRole role : textRoles)
        palette.setColor(role, color);
    widget->setPalette(palette);
}

void followPalette(QWidget *widget, QPalette::ColorRole role, PaletteRule rule)
{
    PaletteFollower *follower = PaletteFollower::of(widget, true);
    follower->set(role, std::move(rule));
    follower->apply();
}

void setTextColor(QWidget *widget, const PaletteRule &rule)
{
    PaletteFollower *follower = PaletteFollower::of(widget, true);
    for (const QPalette::ColorRole role : textRoles)
        follower->set(role, rule);
    follower->apply();
}

} // namespace wendle::Colors
