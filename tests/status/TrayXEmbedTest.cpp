// The tray item docked in an XEmbed tray (the test session's trayer). This executable runs
// without a session bus, so Qt takes the XEmbed path though a StatusNotifier host is running.

#include "MenuBarFixture.h"
#include "support/XPointer.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTest>

#include <gtest/gtest.h>

using namespace wendle;
using namespace wendle::test;
using namespace std::chrono_literals;

namespace {

class TrayOverXEmbed : public MenuBarFixture {
protected:
    void SetUp() override
    {
        MenuBarFixture::SetUp();
        ASSERT_TRUE(spinUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 10s))
            << "no XEmbed tray on the display";
        // Until the tray takes the icon in, it is a window of its own at the screen's corner.
        ASSERT_TRUE(spinUntil([&] { return icon().width() > 0 && icon().topLeft() != QPoint(0, 0); }, 10s))
            << "the icon never docked";
        spinFor(200ms);
    }

    QRect icon() const { return controller->statusItem()->geometry(); }
};

TEST_F(TrayOverXEmbed, IconDocksAndShowsTheGlyph)
{
    const QRect area = icon();
    EXPECT_GE(std::min(area.width(), area.height()), 16);
    // The tray paints its own background; the glyph's centre dot stands out of it.
    const QImage shot = QGuiApplication::primaryScreen()
                            ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                            .toImage();
    const QColor corner = shot.pixelColor(0, 0);
    const QColor centre = shot.pixelColor(shot.width() / 2, shot.height() / 2);
    const QColor label = MenuBarGlyph::labelColor();
    EXPECT_LE(std::abs(centre.red() - label.red()) + std::abs(centre.green() - label.green())
                  + std::abs(centre.blue() - label.blue()),
              30)
        << "centre " << qPrintable(centre.name()) << " against " << qPrintable(label.name());
    EXPECT_NE(corner, centre);
}

TEST_F(TrayOverXEmbed, ClicksOpenOurMenuWhereEscapeCancelsTheRecording)
{
    struct Case {
        const char *name;
        int button;
    };
    for (const Case &c : {Case{"left click", 1}, Case{"context click", 3}}) {
        SCOPED_TRACE(c.name);
        startRecording();
        ASSERT_EQ(manager->state(), DictationState::recording);
        XPointer::click(icon().center(), c.button);
        ASSERT_TRUE(spinUntil([&] { return controller->menu().isVisible(); }));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&controller->menu()));
        // At the pointer: a corner of the menu there, which way it opens left to the screen.
        EXPECT_TRUE(controller->menu().geometry().adjusted(-2, -2, 2, 2).contains(icon().center()));
        XPointer::key("Escape");
        EXPECT_TRUE(spinUntil([&] { return !controller->menu().isVisible(); }));
        EXPECT_TRUE(spinUntil([&] { return manager->state() == DictationState::idle; }));
        settle();
        EXPECT_EQ(controller->glyph(), MenuBarGlyph::State::idle());
    }
}

} // namespace
