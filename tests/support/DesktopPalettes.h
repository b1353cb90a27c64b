#pragma once

#include <QApplication>
#include <QPalette>
#include <QStyle>

namespace wendle::test {

// The light palette of the desktop's default style, as a session without a theme of its own
// gives the program.
inline QPalette lightDesktopPalette()
{
    return QApplication::style()->standardPalette();
}

// A dark desktop theme's palette (the colours of a common dark theme of the Linux desktops),
// dimmed disabled texts included.
inline QPalette darkDesktopPalette()
{
    const QColor window(49, 54, 59), base(27, 30, 32), text(252, 252, 252), dimmed(110, 113, 117);
    QPalette palette(text, window, window.lighter(130), window.darker(160), window.darker(120), text, text,
                     base, window);
    palette.setColor(QPalette::Highlight, QColor(61, 174, 233));
    palette.setColor(QPalette::HighlightedText, text);
    palette.setColor(QPalette::PlaceholderText, dimmed);
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, dimmed);
    return palette;
}

// Puts a palette in place as the desktop's for a scope.
class ScopedDesktopPalette {
public:
    explicit ScopedDesktopPalette(const QPalette &palette)
        : saved_(QApplication::palette())
    {
        QApplication::setPalette(palette);
    }
    ~ScopedDesktopPalette() { QApplication::setPalette(saved_); }
    ScopedDesktopPalette(const ScopedDesktopPalette &) = delete;
    ScopedDesktopPalette &operator=(const ScopedDesktopPalette &) = delete;

private:
    QPalette saved_;
};

} // namespace wendle::test
