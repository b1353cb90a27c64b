#include "status/CachedLabel.h"
#include "status/Colors.h"
#include "status/Theme.h"

#include <QCoreApplication>
#include <QImage>
#include <QLabel>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace wendle {
namespace {

QImage picture(QLabel &label, qreal ratio)
{
    QImage image(label.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    label.render(&image);
    return image;
}

// The kept picture is the label's own, and each change that shows makes it again: a picture
// kept across one would show the label as it was.
TEST(CachedLabel, PaintsAsALabelAndIsMadeAgainOnEachChange)
{
    QLabel plain;
    CachedLabel cached;
    for (QLabel *label : std::initializer_list<QLabel *>{&plain, &cached}) {
        label->setText(u"Recording…"_s);
        label->setAlignment(Qt::AlignCenter);
        label->resize(160, 28);
    }
    const struct {
        const char *name;
        std::function<void(QLabel &)> change;
        qreal ratio;
    } steps[] = {
        {"as made", [](QLabel &) {}, 1},
        {"at 2x", [](QLabel &) {}, 2},
        {"text", [](QLabel &label) { label.setText(u"Transcribing…"_s); }, 2},
        {"colour", [](QLabel &label) { Colors::setTextColor(&label, Theme::accent()); }, 2},
        {"font",
         [](QLabel &label) {
             QFont font = label.font();
             font.setPointSizeF(font.pointSizeF() * 1.5);
             label.setFont(font);
         },
         2},
        {"alignment", [](QLabel &label) { label.setAlignment(Qt::AlignRight | Qt::AlignVCenter); }, 2},
        {"size", [](QLabel &label) { label.resize(200, 36); }, 2},
        {"at 1x again", [](QLabel &) {}, 1},
    };
    QImage before;
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        step.change(plain);
        step.change(cached);
        const QImage expected = picture(plain, step.ratio);
        // The first painting after a change shows the label itself and makes the picture; the
        // second shows the picture.
        picture(cached, step.ratio);
        QCoreApplication::processEvents();
        const QImage got = picture(cached, step.ratio);
        EXPECT_EQ(got, expected);
        EXPECT_NE(expected, before);
        before = expected;
    }
}

} // namespace
} // namespace wendle
