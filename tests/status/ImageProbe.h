#pragma once

#include <QColor>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QPointF>
#include <QRect>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <map>

namespace wendle::test {

// The alpha (0-255) of the pixel under a point given in the image's logical coordinates.
inline int alphaAt(const QImage &image, QPointF logical)
{
    const QPointF device = logical * image.devicePixelRatio();
    return qAlpha(image.pixel(int(std::floor(device.x())), int(std::floor(device.y()))));
}

inline QColor colourAt(const QImage &image, QPointF logical)
{
    const QPointF device = logical * image.devicePixelRatio();
    return image.pixelColor(int(std::floor(device.x())), int(std::floor(device.y())));
}

// The largest difference of two images of one size in any channel of any pixel, 0-255.
inline int largestDifference(const QImage &a, const QImage &b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qAlpha(p) - qAlpha(q)), std::abs(qRed(p) - qRed(q)),
                                std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    return largest;
}

// WCAG's contrast ratio of two opaque colours, from 1 (the same) to 21 (black on white).
inline double contrastRatio(const QColor &a, const QColor &b)
{
    auto luminance = [](const QColor &c) {
        auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double x = luminance(a);
    const double y = luminance(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// Text or a mark as drawn on its ground, within an area of a picture: the ground is the colour
// most pixels have, the ink the pixel that differs from it most. Pixels not wholly opaque lie
// outside what was drawn (a rounded corner) and are left out. Returns their contrast ratio.
inline double inkContrast(const QImage &image, const QRect &area)
{
    std::map<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (const QRgb pixel = image.pixel(x, y); qAlpha(pixel) == 255)
                ++counts[pixel];
    if (counts.empty())
        return 1;
    const auto ground = std::max_element(counts.begin(), counts.end(),
                                         [](const auto &a, const auto &b) { return a.second < b.second; });
    double most = 1;
    for (const auto &[pixel, count] : counts)
        most = std::max(most, contrastRatio(QColor::fromRgb(pixel), QColor::fromRgb(ground->first)));
    return most;
}

// How many of a control's pixels its keyboard focus changes by the 3 : 1 a focus indicator
// needs against what it replaces, the control laid over ground (what it is drawn on). The
// control's window is shown and made active first, as focus needs; -1 when it takes no focus.
inline int pixelsChangedByFocus(QWidget *control, const QColor &ground)
{
    QWidget *window = control->window();
    window->show();
    window->activateWindow();
    QDeadlineTimer deadline(5000);
    while (!window->isActiveWindow() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const auto drawn = [&] {
        QCoreApplication::processEvents();
        QImage image(control->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(ground);
        control->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };
    control->clearFocus();
    const QImage before = drawn();
    control->setFocus(Qt::TabFocusReason);
    if (!control->hasFocus())
        return -1;
    const QImage after = drawn();
    control->clearFocus();
    int changed = 0;
    for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x)
            if (contrastRatio(before.pixelColor(x, y), after.pixelColor(x, y)) >= 3)
                ++changed;
    return changed;
}

} // namespace wendle::test
