// wendle-gallery OUTDIR: renders the palette, the animated views at several instants of their
// cycles, the brand views, the backdrop, the tray glyph and the pill in every state, the tray's
// menu in every engine situation, the About window and the onboarding window in each step's main
// situations to PNG files in OUTDIR, each on the kind of background it is shown on, so the look
// can be reviewed at a glance. Run under an X server (the test services), the menu pages are
// screenshots of the menu popped up on the screen.

#include "PreferencesPages.h"
#include "onboarding/ApiKeyStep.h"
#include "onboarding/OnboardingView.h"
#include "status/AboutDialog.h"
#include "status/LiquidDot.h"
#include "status/MenuBarGlyph.h"
#include "status/OrbSpinner.h"
#include "status/PillContent.h"
#include "status/PulseRingPair.h"
#include "status/Theme.h"
#include "status/TrayMenu.h"
#include "status/ViewImage.h"
#include "status/VisualEffectView.h"
#include "status/WendleGlyph.h"
#include "status/WendleWordmark.h"
#include "support/DesktopPalettes.h"

#include "core/Clock.h"
#include "linux/PulseMicrophonePermission.h"
#include "windows/LinuxServices.h"
#ifdef WENDLE_GALLERY_HOME_PAGES
#include "HomePages.h"
#endif

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTextStream>
#include <QWindow>

#include <cstdio>
#include <functional>
#include <tuple>
#include <vector>

using namespace Qt::StringLiterals;
using namespace wendle;

namespace {

// Device pixel ratio of every picture framed by save and of the pages drawn directly with
// paintedImage below. Because of it, save puts even a 1x picture into a 2x frame.
constexpr qreal ratio = 2;

// Writes each picture as OUTDIR/NAME.png and prints its path on stdout. A failed write is
// remembered rather than stopping the run, so the remaining pages are still written and main's
// exit code reports the failure.
class Gallery {
public:
    explicit Gallery(QDir dir)
        : dir_(std::move(dir))
    {}

    // Puts the picture on a background of its own, with some room around it.
    void save(const QString &name, const QImage &picture, const QColor &background, int margin = 8)
    {
        // The picture's size in logical units. A 44-pixel square at ratio 2 is 22 units; with the
        // default margin of 8 it is framed in 38 units, which is 76 pixels at this file's ratio.
        const QSizeF logical = QSizeF(picture.size()) / picture.devicePixelRatio();
        const QImage framed =
            paintedImage(logical + QSizeF(2 * margin, 2 * margin), ratio, [&](QPainter &painter) {
                // The whole frame, margins included, is filled before the picture is drawn, so the
                // picture's transparent pixels show this background.
                painter.fillRect(QRectF(QPointF(0, 0), logical + QSizeF(2 * margin, 2 * margin)), background);
                painter.drawImage(QRectF(QPointF(margin, margin), logical), picture);
            });
        write(name, framed);
    }

    void write(const QString &name, const QImage &image)
    {
        const QString path = dir_.filePath(name + u".png"_s);
        // On failure the path goes to stderr and the page is skipped. Nothing is printed on stdout
        // for it.
        if (!image.save(path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            failed_ = true;
            return;
        }
        std::printf("%s\n", qPrintable(path));
    }

    bool failed() const { return failed_; }

private:
    QDir dir_;
    bool failed_ = false;
};

QString fixed(double value, int decimals = 2)
{
    // Fixed-point text for file names: fixed(0.125, 3) gives "0.125" and fixed(1.5, 1) gives
    // "1.5".
    return QString::number(value, 'f', decimals);
}

void palette(Gallery &gallery)
{
    const std::vector<std::pair<QString, QColor>> colours{{u"background"_s, Theme::background()},
                                                          {u"surface"_s, Theme::surface()},
                                                          {u"surfaceRaised"_s, Theme::surfaceRaised()},
                                                          {u"hairline"_s, Theme::hairline()},
                                                          {u"stroke"_s, Theme::stroke()},
                                                          {u"textPrimary"_s, Theme::textPrimary()},
                                                          {u"textSecondary"_s, Theme::textSecondary()},
                                                          {u"textTertiary"_s, Theme::textTertiary()},
                                                          {u"textQuaternary"_s, Theme::textQuaternary()},
                                                          {u"accent"_s, Theme::accent()},
                                                          {u"warning"_s, Theme::warning()},
                                                          {u"green"_s, Theme::green()},
                                                          {u"red"_s, Theme::red()},
                                                          {u"violet"_s, Theme::violet()}};
    // One 26-unit row per colour. The swatch is 40 wide at x 6, inset 4 at top and bottom, and the
    // name's baseline sits 9 above the row's foot at x 56. The 14 colours make the image 364 units
    // high.
    const double row = 26;
    const QImage image =
        paintedImage(QSizeF(260, row * double(colours.size())), ratio, [&](QPainter &painter) {
            painter.fillRect(QRectF(0, 0, 260, row * double(colours.size())), Theme::surface());
            for (size_t i = 0; i < colours.size(); ++i) {
                const double y = row * double(i);
                painter.fillRect(QRectF(6, y + 4, 40, row - 8), colours[i].second);
                painter.setPen(Theme::textPrimary());
                painter.drawText(QPointF(56, y + row - 9), colours[i].first);
            }
        });
    gallery.write(u"theme-palette"_s, image);

    // Both curves over their durations, the spring passing its target before settling.
    const QImage curves = paintedImage(QSizeF(240, 200), ratio, [](QPainter &painter) {
        painter.fillRect(QRectF(0, 0, 240, 200), Theme::background());
        // A 200 by 140 plot with its top line at value 1 and its bottom line at value 0. The 40
        // units above it leave room for overshoot: a value of 1.2 lands at y 180 - 168 = 12, still
        // inside the image.
        const QRectF plot(20, 40, 200, 140);
        painter.setPen(QPen(Theme::stroke(), 1));
        painter.drawLine(QPointF(plot.left(), plot.top()), QPointF(plot.right(), plot.top()));
        painter.drawLine(plot.bottomLeft(), plot.bottomRight());
        for (const auto &[animation, colour] :
             {std::pair{&Theme::spring(), Theme::accent()}, std::pair{&Theme::ease(), Theme::violet()}}) {
            QPainterPath path(plot.bottomLeft());
            // 200 samples of progress from 0.005 to 1. The path starts at the bottom-left corner,
            // value 0 at progress 0.
            for (int i = 1; i <= 200; ++i) {
                const double x = i / 200.0;
                path.lineTo(plot.left() + x * plot.width(),
                            plot.bottom() - animation->curve.valueForProgress(x) * plot.height());
            }
            painter.setPen(QPen(colour, 2));
            painter.drawPath(path);
        }
    });
    gallery.write(u"theme-curves"_s, curves);
}

void indicators(Gallery &gallery)
{
    // Two sizes, each drawn at five phases given as fractions of LiquidDot::period, with no
    // margin. Size 81 at phase 0.25 is saved as "liquid-dot-81-p0.250", a quarter of the period
    // in. A dot built with false as its third argument is also drawn at time 0.
    for (double size : {11.0, 81.0}) {
        LiquidDot dot(Theme::accent(), size, true);
        for (double phase : {0.0, 0.125, 0.25, 0.5, 0.75})
            gallery.save(u"liquid-dot-%1-p%2"_s.arg(int(size)).arg(fixed(phase, 3)),
                         dot.frameImage(phase * LiquidDot::period, ratio), Theme::background(), 0);
        LiquidDot still(Theme::accent(), size, false);
        gallery.save(u"liquid-dot-%1-still"_s.arg(int(size)), still.frameImage(0, ratio), Theme::background(),
                     0);
    }

    struct Spinner {
        double size;
        std::optional<double> lineWidth;
        QColor colour;
    };
    for (const Spinner &s :
         {Spinner{14, std::nullopt, Theme::violet()}, Spinner{114, 9.0, Theme::violet()}}) {
        OrbSpinner spinner(s.colour, s.size, s.lineWidth);
        // Angles become times as fractions of the period: 90 degrees is a quarter of
        // OrbSpinner::period, saved as "orb-spinner-114-a90".
        for (double degrees : {0.0, 90.0, 180.0, 270.0})
            gallery.save(u"orb-spinner-%1-a%2"_s.arg(int(s.size)).arg(int(degrees)),
                         spinner.frameImage(degrees / 360 * OrbSpinner::period, ratio), Theme::background());
    }

    // Onboarding's square frame, with room for the rings' growth around it. The instants are
    // taken some cycles in, once the second ring is running too.
    PulseRingPair pair(Theme::accent(), 2, 2.0);
    pair.resize(160, 160);
    pair.setContentsMargins(20, 20, 20, 20);
    // The instants run from 20 to 21.9 on the view's own time. Names carry only the offset t, so
    // "pulse-ring-pair-t1.5" is drawn at 21.5.
    for (double t : {0.0, 0.5, 1.0, 1.5, 1.9})
        gallery.save(u"pulse-ring-pair-t%1"_s.arg(fixed(t, 1)), pair.frameImage(20 + t, ratio),
                     Theme::background(), 0);
}

void brand(Gallery &gallery)
{
    // The wordmarks get a 12-unit margin and the glyphs the default 8. Each glyph's name carries
    // its size and its last constructor argument.
    gallery.save(u"wordmark-22"_s, WendleWordmark(22, Theme::textPrimary()).image(ratio), Theme::background(),
                 12);
    gallery.save(u"wordmark-22-secondary"_s, WendleWordmark(22, Theme::textSecondary()).image(ratio),
                 Theme::background(), 12);
    gallery.save(u"glyph-24-stroke2"_s, WendleGlyph(24, Theme::textPrimary(), 2).image(ratio),
                 Theme::background());
    gallery.save(u"glyph-48-stroke2"_s, WendleGlyph(48, Theme::textPrimary(), 2).image(ratio),
                 Theme::background());
    gallery.save(u"glyph-32-stroke0.5"_s, WendleGlyph(32, Theme::textSecondary(), 0.5).image(ratio),
                 Theme::background());
}

// The pill's material on a busy background, so its translucency shows.
void backdrop(Gallery &gallery)
{
    using V = VisualEffectView;
    for (V::State state : {V::State::active, V::State::inactive}) {
        V view(V::Material::hudWindow, V::BlendingMode::behindWindow, state);
        view.resize(220, 44);
        view.setCornerRadius(22);
        const QImage image = paintedImage(QSizeF(260, 84), ratio, [&](QPainter &painter) {
            // Thirteen 20-unit stripes cover the 260-unit width exactly, odd ones in the accent
            // colour and even ones light grey. Translating by 20 centres the 220 by 44 view in the
            // 260 by 84 image, with 20 units on every side.
            for (int i = 0; i < 13; ++i)
                painter.fillRect(QRectF(i * 20, 0, 20, 84), i % 2 ? Theme::accent() : QColor(240, 240, 240));
            painter.translate(20, 20);
            // The material is painted over the stripes where the view would sit, and the label is
            // drawn in the same translated coordinates.
            view.paintBackdrop(painter);
            painter.setPen(Theme::textPrimary());
            painter.drawText(QRectF(0, 0, 220, 44), Qt::AlignCenter, u"Transcribing"_s);
        });
        gallery.write(state == V::State::active ? u"backdrop-hud-active"_s : u"backdrop-hud-inactive"_s,
                      image);
    }
}

void trayGlyph(Gallery &gallery)
{
    using S = MenuBarGlyph::State;
    const std::vector<std::pair<QString, S>> states{{u"idle"_s, S::idle()},
                                                    {u"recording"_s, S::recording()},
                                                    {u"error"_s, S::error()},
                                                    {u"transcribing-m90"_s, S::transcribing(-90)},
                                                    {u"transcribing-0"_s, S::transcribing(0)},
                                                    {u"transcribing-45"_s, S::transcribing(45)},
                                                    {u"transcribing-360"_s, S::transcribing(360)}};
    struct Panel {
        QString name;
        QColor text;
        QColor background;
    };
    const std::vector<Panel> panels{Panel{u"light"_s, QColor(30, 30, 30), QColor(236, 236, 236)},
                                    Panel{u"dark"_s, QColor(240, 240, 240), QColor(32, 33, 36)}};
    // Two panels, seven states and two scales make 28 files, each with a 2-unit margin.
    for (const Panel &panel : panels) {
        for (const auto &[name, state] : states) {
            for (qreal scale : {1.0, 2.0})
                gallery.save(u"menubar-%1-%2-%3x"_s.arg(name, panel.name).arg(int(scale)),
                             MenuBarGlyph::image(state, scale, panel.text), panel.background, 2);
        }
    }

    // Every state on both panels, the 2x pixels enlarged four times, to judge them side by side.
    constexpr int cell = 22 * 2 * 4 + 16;
    // cell is 22 * 2 * 4 + 16 = 192, so the sheet is 7 cells wide (1344 pixels) and 2 high (384).
    // Each row's band is filled before its glyphs are drawn.
    QImage sheet(cell * int(states.size()), cell * int(panels.size()), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&sheet);
    for (size_t row = 0; row < panels.size(); ++row) {
        painter.fillRect(QRect(0, int(row) * cell, sheet.width(), cell), panels[row].background);
        for (size_t column = 0; column < states.size(); ++column) {
            QImage pixels = MenuBarGlyph::image(states[column].second, 2, panels[row].text);
            // With a ratio of 1, drawImage treats the image's pixels as units and stretches them
            // into the 176-unit square, which is four times 22 at 2x, so each pixel is seen
            // enlarged.
            pixels.setDevicePixelRatio(1);
            painter.drawImage(QRect(int(column) * cell + 8, int(row) * cell + 8, cell - 16, cell - 16),
                              pixels);
        }
    }
    // The painter has to finish before the image is saved.
    painter.end();
    gallery.write(u"menubar-sheet"_s, sheet);

    // The tray's icon, halo included, as a panel that follows the theme and one that does not
    // show it: rows are light theme on a light panel, light theme on a dark panel, dark theme on
    // a dark panel, dark theme on a light panel.
    struct Pairing {
        const Panel &theme;
        const Panel &panel;
    };
    // The first panel of each pair supplies the glyph's text colour and the background passed to
    // the icon. The second supplies the colour the row is filled with.
    const Pairing pairings[] = {
        {panels[0], panels[0]}, {panels[0], panels[1]}, {panels[1], panels[1]}, {panels[1], panels[0]}};
    QImage icons(cell * int(states.size()), cell * int(std::size(pairings)),
                 QImage::Format_ARGB32_Premultiplied);
    QPainter iconPainter(&icons);
    for (size_t row = 0; row < std::size(pairings); ++row) {
        const Pairing &pairing = pairings[row];
        iconPainter.fillRect(QRect(0, int(row) * cell, icons.width(), cell), pairing.panel.background);
        for (size_t column = 0; column < states.size(); ++column) {
            // The icon is asked for at 44 pixels, which is 22 units at 2x, matching the sheet
            // above.
            QImage pixels =
                MenuBarGlyph::icon(states[column].second, pairing.theme.text, 1, pairing.theme.background)
                    .pixmap(QSize(44, 44))
                    .toImage();
            pixels.setDevicePixelRatio(1);
            iconPainter.drawImage(QRect(int(column) * cell + 8, int(row) * cell + 8, cell - 16, cell - 16),
                                  pixels);
        }
    }
    iconPainter.end();
    gallery.write(u"menubar-icon-sheet"_s, icons);
}

// The widget as it looks at 2x, drawn by its own style.
QImage renderedAt2x(QWidget &widget)
{
    // Polishing first applies the style, so sizeHint reflects it. A widget that is not visible,
    // including one that shown has already closed, is resized to its size hint; a visible one
    // keeps its size.
    widget.ensurePolished();
    if (!widget.isVisible())
        widget.resize(widget.sizeHint());
    QImage image(widget.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    widget.render(&image);
    return image;
}

// The widget as the screen shows it: under an X server a screenshot of the shown widget, else
// the widget's own rendering once shown. A widget never shown keeps a size of its own choosing
// (a menu with a long line was drawn narrower than it opens, its right side cut off).
QImage shown(QWidget &widget, const std::function<void()> &show)
{
    // Without X11, for example on the offscreen platform main picks when there is no display, the
    // widget is shown and, after one round of events, rendered through grab.
    if (QGuiApplication::platformName() != u"xcb"_s) {
        show();
        QCoreApplication::processEvents();
        QImage image = widget.grab().toImage();
        widget.close();
        return image;
    }
    show();
    // Waits up to 3 seconds for the window to be exposed. If the wait runs out, the screen is
    // grabbed anyway.
    QDeadlineTimer deadline(3000);
    while (!(widget.windowHandle() && widget.windowHandle()->isExposed()) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // A few rounds for the first paint to reach the screen.
    QDeadlineTimer settle(200);
    while (!settle.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // The frame's rectangle in screen coordinates, grabbed from the root window, so the shot takes
    // in the window manager's frame and anything lying over that area.
    const QRect area = widget.frameGeometry();
    QImage image = widget.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
    widget.close();
    return image;
}

void trayMenu(Gallery &gallery)
{
    // A fixed instant keeps the recording time the same on every run. start plus 75900 ms gives
    // 75.9 seconds of recording.
    const QDateTime start(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC);
    const ErrorPtr keyError =
        std::make_shared<GenericError>(u"Incorrect API key provided. Check the key in Preferences."_s);
    const ErrorPtr microphone = std::make_shared<GenericError>(u"Microphone access denied"_s);
    // A line break followed by 500 letters: text far wider than any menu line.
    const ErrorPtr outside = std::make_shared<GenericError>(
        u"Rate & quota\nexceeded for this organisation: "_s + QString(500, u'a'));
    using E = TrayMenu::EngineState;
    const std::vector<std::pair<QString, E>> situations{
        {u"idle"_s, E::idle()},
        {u"error-retry"_s, E::idle(keyError, true)},
        {u"error-no-recording"_s, E::idle(microphone, false)},
        {u"error-outside-text"_s, E::idle(outside, true)},
        {u"recording"_s, E::recording(start, start.addMSecs(75900))},
        {u"recording-no-time"_s, E::recording()},
        {u"transcribing"_s, E::transcribing()},
    };
    for (const auto &[name, engine] : situations) {
        // A fresh menu for each situation. shown closes it after the 1x screenshot, so
        // renderedAt2x then draws it at its size hint.
        TrayMenu menu;
        menu.apply(engine);
        // The 1x page is the menu popped up at (40, 40) as the screen shows it; the 2x page is
        // drawn by the menu's own style.
        gallery.write(u"tray-menu-%1-1x"_s.arg(name), shown(menu, [&] { menu.popup(QPoint(40, 40)); }));
        gallery.write(u"tray-menu-%1-2x"_s.arg(name), renderedAt2x(menu));
    }
}

void about(Gallery &gallery)
{
    AboutDialog dialog;
    // Like the menu: a screenshot of the shown dialog at 1x, then a style rendering at 2x.
    gallery.write(u"about-1x"_s, shown(dialog, [&] { dialog.show(); }));
    gallery.write(u"about-2x"_s, renderedAt2x(dialog));
}

// One instant for the views that follow the clock, so that two renderings of a page can be
// compared pixel by pixel.
class StillClock final : public Clock {
public:
    explicit StillClock(std::chrono::nanoseconds monotonic)
        : monotonic_(monotonic)
    {}
    // Always the same instant, whatever the real time.
    QDateTime now() const override { return QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC); }
    std::chrono::nanoseconds monotonic() const override { return monotonic_; }
    QCoro::Task<void> sleep(std::chrono::milliseconds duration, CancellationToken token) override
    {
        // Waits are handed to a real SystemClock, so they still take real time while both readings
        // stay fixed.
        return system_.sleep(duration, std::move(token));
    }

private:
    std::chrono::nanoseconds monotonic_;
    SystemClock system_;
};

// The onboarding window in each step's main situations, at 1x and 2x. The rings stand where
// both are in view, the first at a third of its growth and the second past its middle.
void onboarding(Gallery &gallery)
{
    // The override lasts to the end of this function, so every view built below reads this clock.
    StillClock still(std::chrono::milliseconds(20'660));
    Shared<Clock>::Override stillTime(still);
    using Key = OnboardingKeyValidationState;
    using Model = ModelManager::State;
    using Mic = MicrophonePermission::Status;
    // A snapshot left at its defaults except for the step.
    const auto at = [](OnboardingStep step) {
        OnboardingSnapshot s;
        s.step = step;
        return s;
    };
    // A stored key shown by its mask, with the given check state; the local model is downloading
    // at 0.42.
    const auto saved = [&](Key state) {
        OnboardingSnapshot s = at(OnboardingStep::apiKey);
        s.hasStoredKey = true;
        s.storedKeyMask = u"sk-proj•••••••"_s;
        s.storedKeyState = std::move(state);
        s.localModelState = Model::downloading(0.42);
        return s;
    };
    // Key entry open with the typed text and the draft's check state. The local model is
    // downloading at 0.42 unless another state is given.
    const auto typed = [&](QString text, Key state, Model local = Model::downloading(0.42)) {
        OnboardingSnapshot s = at(OnboardingStep::apiKey);
        s.showsKeyEntry = true;
        s.apiKeyInput = std::move(text);
        s.draftKeyState = std::move(state);
        s.localModelState = std::move(local);
        return s;
    };

    std::vector<std::pair<QString, OnboardingSnapshot>> pages;
    pages.emplace_back(u"welcome"_s, at(OnboardingStep::welcome));
    // Two undetermined situations, each carrying its own missing-source text, and one granted with
    // no text.
    for (const auto &[name, status, missing] :
         {std::tuple{u"no-source"_s, Mic::undetermined, PulseMicrophonePermission::noSourceText()},
          std::tuple{u"no-server"_s, Mic::undetermined, PulseMicrophonePermission::noServerText()},
          std::tuple{u"granted"_s, Mic::granted, QString()}}) {
        OnboardingSnapshot s = at(OnboardingStep::microphone);
        s.micStatus = status;
        s.micMissing = missing;
        pages.emplace_back(u"microphone-"_s + name, s);
    }
    // Neither permission, input monitoring alone, and both.
    for (const auto &[name, input, access] :
         {std::tuple{u"none"_s, false, false}, std::tuple{u"input-only"_s, true, false},
          std::tuple{u"both"_s, true, true}}) {
        OnboardingSnapshot s = at(OnboardingStep::permissions);
        s.inputMonitoringGranted = input;
        s.accessibilityGranted = access;
        pages.emplace_back(u"permissions-"_s + name, s);
    }
    pages.emplace_back(u"apikey-empty-downloading"_s, typed(QString(), Key::idle()));
    pages.emplace_back(u"apikey-empty-not-downloaded"_s,
                       typed(QString(), Key::idle(), Model::notDownloaded()));
    pages.emplace_back(u"apikey-empty-preparing"_s, typed(QString(), Key::idle(), Model::preparing()));
    pages.emplace_back(u"apikey-empty-ready"_s, typed(QString(), Key::idle(), Model::ready()));
    pages.emplace_back(u"apikey-empty-failed"_s,
                       typed(QString(), Key::idle(), Model::failed(u"disk full"_s)));
    pages.emplace_back(u"apikey-typed-checking"_s, typed(u"sk-proj-4fJ2kQ9xZ"_s, Key::checking()));
    pages.emplace_back(u"apikey-typed-valid"_s, typed(u"sk-proj-4fJ2kQ9xZ"_s, Key::valid()));
    // The typed key as "Show" shows it.
    const QString shownKey = u"apikey-typed-valid-shown"_s;
    // The same snapshot as "apikey-typed-valid". The loop below tells the two apart only by this
    // page's name.
    pages.emplace_back(shownKey, typed(u"sk-proj-4fJ2kQ9xZ"_s, Key::valid()));
    pages.emplace_back(
        u"apikey-typed-wrong-prefix"_s,
        typed(u"pk-4fJ2"_s, Key::invalid(u"That doesn't look like an OpenAI key. They start with 'sk-'."_s)));
    pages.emplace_back(
        u"apikey-typed-rejected"_s,
        typed(u"sk-proj-4fJ2kQ9xZ"_s,
              Key::invalid(u"OpenAI rejected this key. Copy a valid API key and try again."_s)));
    pages.emplace_back(u"apikey-saved-checking"_s, saved(Key::checking()));
    pages.emplace_back(u"apikey-saved-valid"_s, saved(Key::valid()));
    pages.emplace_back(u"apikey-saved-idle"_s, saved(Key::idle()));
    pages.emplace_back(
        u"apikey-saved-invalid"_s,
        saved(Key::invalid(u"OpenAI accepted the key, but this account can't make requests right now."_s)));
    OnboardingSnapshot reopened = saved(Key::valid());
    reopened.showsKeyEntry = true;
    pages.emplace_back(u"apikey-saved-entry-open"_s, reopened);

    for (const auto &[name, snapshot] : pages) {
        OnboardingView view(snapshot);
        // qobject_cast gives null unless the step view is an ApiKeyStep, and the name check limits
        // this to the one page.
        if (auto *step = qobject_cast<ApiKeyStep *>(view.stepView()); step != nullptr && name == shownKey)
            step->setKeyShown(true);
        // Showing with WA_DontShowOnScreen runs layout and polish without a window on screen. The
        // view is then drawn through a painter at each scale.
        view.setAttribute(Qt::WA_DontShowOnScreen);
        view.show();
        QApplication::processEvents();
        for (qreal scale : {1.0, 2.0}) {
            const QImage image =
                paintedImage(QSizeF(view.size()), scale, [&](QPainter &painter) { view.render(&painter); });
            gallery.write(u"onboarding-%1-%2x"_s.arg(name).arg(int(scale)), image);
        }
    }
}

// Every pill state, on a desktop-like background so the shadow and the glow show, at 1x and 2x.
// The long error is capped as on a 1280-pixel-wide screen.
void pill(Gallery &gallery)
{
    // onboarding's StillClock override has ended by this point, so this reads whatever
    // Clock::shared() gives outside it. Every time below is relative to it: recording for 75
    // seconds, transcribing for 2 and for 12.
    const QDateTime now = Clock::shared().now();
    // The sentence repeated eight times, far longer than the pill's width.
    const QString longError =
        u"The transcription service answered with an error that goes on and on: "_s.repeated(8);
    const std::vector<std::pair<QString, PillDisplayState>> states{
        {u"recording"_s, PillDisplayState::recording(now.addSecs(-75), true)},
        {u"recording-no-timer"_s, PillDisplayState::recording(now, false)},
        {u"transcribing-2s"_s, PillDisplayState::transcribing(now.addSecs(-2))},
        {u"transcribing-12s"_s, PillDisplayState::transcribing(now.addSecs(-12))},
        {u"delivered"_s, PillDisplayState::delivered()},
        {u"copied"_s, PillDisplayState::copied()},
        {u"error"_s, PillDisplayState::error(u"Request timed out"_s, false)},
        {u"error-retry"_s, PillDisplayState::error(u"HTTP 503"_s, true)},
        {u"error-retry-no-tray"_s,
         PillDisplayState::error(u"HTTP 503"_s, true, PillDisplayState::RetryPlace::homeWindow)},
        {u"error-long"_s, PillDisplayState::error(longError, true)},
    };
    for (const auto &[name, state] : states) {
        // 1280 - 2 * 16 = 1248: the 1280-unit screen less 16 on each side. Each pill is framed on
        // grey with a 6-unit margin.
        PillContent content(state, 1280 - 2 * 16);
        for (qreal scale : {1.0, 2.0})
            gallery.save(u"pill-%1-%2x"_s.arg(name).arg(int(scale)), content.renderedImage(scale),
                         QColor(92, 104, 124), 6);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    // With no X11 or Wayland display and no platform chosen, the offscreen platform lets the
    // gallery run headless. It must be set before the QApplication is built.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    installLinuxServices();
    const QStringList args = QApplication::arguments();
    // arguments() includes the program's name, so exactly one OUTDIR gives 2 entries. A usage
    // error exits with 2, a directory that cannot be created with 1.
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: wendle-gallery OUTDIR\n");
        return 2;
    }
    QDir dir(args.at(1));
    // Creates OUTDIR along with any missing parents; an existing directory is fine.
    if (!dir.mkpath(u"."_s)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(args.at(1)));
        return 1;
    }
    Gallery gallery(dir);
    palette(gallery);
    indicators(gallery);
    brand(gallery);
    backdrop(gallery);
    trayGlyph(gallery);
    // The preferences follow the desktop's theme: once as a light one gives them, once dark.
    for (const auto &[name, image] : preferencesGalleryPages())
        gallery.write(name, image);
    {
        // Keeps the current palette, so that after the dark pass the later pages are drawn in it
        // again.
        const QPalette light = QApplication::palette();
        QApplication::setPalette(test::darkDesktopPalette());
        // preferencesGalleryPages rebuilds all of its state, so the same pages come out in the
        // dark palette. QString(name) copies the const name before replace alters it:
        // "preferences-general-defaults-1x" becomes "preferences-dark-general-defaults-1x".
        for (const auto &[name, image] : preferencesGalleryPages())
            gallery.write(QString(name).replace(u"preferences-"_s, u"preferences-dark-"_s), image);
        QApplication::setPalette(light);
    }
    trayMenu(gallery);
    about(gallery);
    onboarding(gallery);
    pill(gallery);
#ifdef WENDLE_GALLERY_HOME_PAGES
    // Present only when the build defines WENDLE_GALLERY_HOME_PAGES. Its pictures go through write
    // unframed.
    wendle::gallery::renderHomePages(
        [&](const QString &name, const QImage &image) { gallery.write(name, image); });
#endif
    // Exits with 1 if any picture could not be written, even though every page was still
    // attempted.
    return gallery.failed() ? 1 : 0;
}
