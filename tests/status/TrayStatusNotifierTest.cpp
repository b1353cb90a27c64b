// The tray item as a StatusNotifier panel sees it: the test session's tray host reads the
// item's properties and its menu over D-Bus. Needs the host on the session bus before the
// first tray icon of the process is made (tools/test-services.sh starts it).

#include "ImageProbe.h"
#include "MenuBarFixture.h"
#include "support/TrayHostClient.h"

#include "status/MenuBarGlyph.h"
#include "status/Theme.h"

#include <QAccessible>
#include <QApplication>
#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QSystemTrayIcon>
#include <QTest>

#include <gtest/gtest.h>

using namespace wendle;
using namespace wendle::test;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

using Glyph = MenuBarGlyph::State;

class TrayOverStatusNotifier : public MenuBarFixture {
protected:
    void SetUp() override
    {
        MenuBarFixture::SetUp();
        key = host.itemOf(QCoreApplication::applicationPid());
        ASSERT_FALSE(key.isEmpty()) << "the tray host never read our item";
    }

    // Waits until the host's 22-pixel icon is the glyph of state.
    bool hostShows(const Glyph &state, double opacity = 1)
    {
        const QImage expected =
            MenuBarGlyph::icon(state, MenuBarGlyph::labelColor(), opacity).pixmap(QSize(22, 22)).toImage();
        return spinUntil([&] {
            return imageDifference(TrayHostClient::iconPixmap(host.properties(key), 22), expected) <= 2;
        });
    }

    static QStringList labels(const QJsonArray &menu)
    {
        QStringList out;
        for (const QJsonValue &value : menu) {
            const QJsonObject properties = value.toObject().value(u"properties").toObject();
            out << (properties.value(u"type").toString() == u"separator"_s
                        ? u"-"_s
                        : properties.value(u"label").toString());
        }
        return out;
    }

    static QJsonObject entry(const QJsonArray &menu, int index)
    {
        return menu.at(index).toObject().value(u"properties").toObject();
    }

    TrayHostClient host;
    QString key;
};

TEST_F(TrayOverStatusNotifier, PanelReadsNameTooltipStatusAndGlyph)
{
    EXPECT_FALSE(controller->statusItem()->geometry().isValid()
                 && controller->statusItem()->geometry().width() > 0)
        << "a StatusNotifier item has no geometry of its own";
    const QJsonObject properties = host.properties(key);
    EXPECT_EQ(properties.value(u"Id").toString(), u"Wendle"_s);
    EXPECT_EQ(properties.value(u"Title").toString(), u"Wendle"_s);
    EXPECT_EQ(properties.value(u"Status").toString(), u"Active"_s);
    EXPECT_EQ(properties.value(u"ToolTip").toObject().value(u"title").toString(), u"Wendle"_s);
    EXPECT_EQ(properties.value(u"Menu").toString(), u"/MenuBar"_s);
    QList<int> sizes;
    for (const QJsonValue &pixmap : properties.value(u"IconPixmap").toArray())
        sizes << pixmap.toObject().value(u"width").toInt();
    std::sort(sizes.begin(), sizes.end());
    EXPECT_EQ(sizes, QList<int>({22, 44}));
    EXPECT_TRUE(hostShows(Glyph::idle()));
}

TEST_F(TrayOverStatusNotifier, PanelSeesTheIconFollowTheEngine)
{
    startRecording();
    EXPECT_TRUE(hostShows(Glyph::recording()));
    // Each pulse frame reaches the panel as it is drawn.
    clock.advance(300ms);
    ASSERT_LT(controller->glyphOpacity(), 0.9);
    EXPECT_TRUE(hostShows(Glyph::recording(), controller->glyphOpacity()));

    cloud.delay = 5s;
    spawnTask([this](CancellationToken) -> QCoro::Task<void> {
        // Named (GCC 12, see Task.h).
        auto stopping = manager->stopAndTranscribe();
        (void)co_await std::move(stopping);
    });
    settle();
    EXPECT_TRUE(hostShows(Glyph::transcribing(-90)));
    clock.advance(117ms);
    EXPECT_TRUE(hostShows(Glyph::transcribing(-60)));

    cloud.failWith(GenericError(u"The service is down"_s));
    clock.advance(5s);
    settle();
    EXPECT_TRUE(hostShows(Glyph::error()));
}

// Neither the panel's colour nor whether it follows the desktop theme is known: the icon the
// panel is sent must read on a dark panel and on a light one, under a light theme and a dark.
TEST_F(TrayOverStatusNotifier, IconReadsOnDarkAndLightPanelsUnderEitherTheme)
{
    struct Theme {
        const char *name;
        QColor text;
        QColor window;
    };
    const QColor panels[] = {QColor(32, 33, 36), QColor(236, 236, 236)};
    const QPalette saved = QGuiApplication::palette();
    for (const Theme &theme : {Theme{"light theme", QColor(20, 20, 20), QColor(239, 239, 239)},
                               Theme{"dark theme", QColor(240, 240, 240), QColor(42, 42, 42)}}) {
        SCOPED_TRACE(theme.name);
        QPalette palette = saved;
        palette.setColor(QPalette::WindowText, theme.text);
        palette.setColor(QPalette::Window, theme.window);
        QGuiApplication::setPalette(palette);
        ASSERT_TRUE(hostShows(Glyph::idle())) << "the theme change reaches the panel while idle";
        const QImage sent = TrayHostClient::iconPixmap(host.properties(key), 22);
        for (const QColor &panel : panels) {
            QImage onPanel(sent.size(), QImage::Format_ARGB32);
            onPanel.fill(panel);
            QPainter(&onPanel).drawImage(0, 0, sent);
            int standing = 0;
            for (int y = 0; y < onPanel.height(); ++y)
                for (int x = 0; x < onPanel.width(); ++x)
                    standing += contrastRatio(onPanel.pixelColor(x, y), panel) >= 3.0;
            // The centre dot alone covers about 21 pixels; a glyph that reads covers more.
            EXPECT_GE(standing, 60) << "on the panel " << qPrintable(panel.name());
        }
    }
    QGuiApplication::setPalette(saved);
}

TEST_F(TrayOverStatusNotifier, PanelReadsTheMenuAfterAskingForIt)
{
    QJsonArray menu = host.openMenu(key);
    EXPECT_EQ(labels(menu),
              QStringList({u"Show Wendle"_s, u"-"_s, u"Ready"_s, u"-"_s, u"Retry last"_s, u"Cancel current"_s,
                           u"-"_s, u"Preferences…"_s, u"About Wendle"_s, u"-"_s, u"Quit Wendle"_s}));
    struct Shortcut {
        int index;
        QJsonArray keys;
    };
    for (const Shortcut &s : {Shortcut{4, QJsonArray{QJsonArray{u"Control"_s, u"R"_s}}},
                              Shortcut{5, QJsonArray{QJsonArray{u"Esc"_s}}},
                              Shortcut{7, QJsonArray{QJsonArray{u"Control"_s, u","_s}}},
                              Shortcut{10, QJsonArray{QJsonArray{u"Control"_s, u"Q"_s}}}})
        EXPECT_EQ(entry(menu, s.index).value(u"shortcut").toArray(), s.keys) << s.index;
    EXPECT_FALSE(entry(menu, 2).value(u"enabled").toBool(true));
    EXPECT_FALSE(entry(menu, 4).value(u"enabled").toBool(true));
    EXPECT_FALSE(entry(menu, 5).value(u"enabled").toBool(true));
    EXPECT_TRUE(entry(menu, 10).value(u"enabled").toBool(false));
    // The status line's dot arrives as a small picture in its state's colour.
    const QImage dot =
        QImage::fromData(QByteArray::fromBase64(entry(menu, 2).value(u"icon-data").toString().toLatin1()));
    ASSERT_FALSE(dot.isNull());
    EXPECT_EQ(dot.pixelColor(dot.width() / 2, dot.height() / 2),
              QApplication::palette().color(QPalette::Active, QPalette::PlaceholderText));
    host.closeMenu(key);

    // A panel that asks gets the moment of opening; the open menu then stands still.
    startRecording();
    clock.setNow(clock.now().addMSecs(75900));
    menu = host.openMenu(key);
    EXPECT_EQ(entry(menu, 2).value(u"label").toString(), u"Recording… 1:15"_s);
    EXPECT_TRUE(entry(menu, 5).value(u"enabled").toBool(false));
    clock.setNow(clock.now().addSecs(20));
    EXPECT_EQ(entry(host.openMenu(key, false), 2).value(u"label").toString(), u"Recording… 1:15"_s);
    host.closeMenu(key);
    EXPECT_TRUE(spinUntil(
        [&] { return entry(host.openMenu(key), 2).value(u"label").toString() == u"Recording… 1:35"_s; }));
    host.closeMenu(key);

    // A panel that shows the menu without asking gets the engine's state as of its last change.
    controller->cancelCurrent();
    settle();
    menu = host.openMenu(key, false);
    EXPECT_EQ(entry(menu, 2).value(u"label").toString(), u"Ready"_s);
    EXPECT_FALSE(entry(menu, 5).value(u"enabled").toBool(true));
    host.closeMenu(key);
}

TEST_F(TrayOverStatusNotifier, LeftClickPopsUpOurOwnMenuWhereShortcutsAct)
{
    startRecording();
    host.call(u"Activate"_s, {key, 200, 200});
    ASSERT_TRUE(spinUntil([&] { return controller->menu().isVisible(); }));
    EXPECT_EQ(controller->menu().status()->text(), u"Recording… 0:00"_s);
    QTest::keyClick(&controller->menu(), Qt::Key_Escape);
    EXPECT_TRUE(spinUntil([&] { return !controller->menu().isVisible(); }));
    EXPECT_TRUE(spinUntil([&] { return manager->state() == DictationState::idle; }));
}

TEST_F(TrayOverStatusNotifier, ChoosingRetryLastStartsTheRetry)
{
    failTranscription();
    cloud.delay = 2s;
    ASSERT_TRUE(host.click(key, u"Retry last"_s));
    EXPECT_TRUE(spinUntil([&] { return manager->state() == DictationState::transcribing; }));
    // The tray follows the engine in a queued task, which may still be waiting when the state
    // is seen to change.
    settle();
    EXPECT_TRUE(controller->isOrbiting());
    EXPECT_TRUE(hostShows(Glyph::transcribing(-90)));
    clock.advance(2s);
    EXPECT_TRUE(spinUntil([&] { return manager->state() == DictationState::idle; }));
    EXPECT_FALSE(manager->error());
    EXPECT_TRUE(hostShows(Glyph::idle()));
}

// The same menu goes to the panel over DBusMenu and to our own popup on a left click, and
// each reads its own mnemonic mark.
TEST_F(TrayOverStatusNotifier, StatusLineReadsBackExactlyInThePanelAndInOurPopup)
{
    const QString messages[] = {u"openai_whisper-base: R&D && Q&A_2"_s, u"&_x&"_s, u"tail&"_s};
    for (const QString &message : messages) {
        SCOPED_TRACE(qPrintable(message));
        startRecording();
        cloud.failWith(GenericError(message));
        clock.advance(300ms);
        EXPECT_ANY_THROW(test::await(manager->stopAndTranscribe()));
        settle();
        const QString expected = u"Error · "_s + message;
        EXPECT_EQ(TrayHostClient::shownLabel(entry(host.openMenu(key), 2).value(u"label").toString()),
                  expected);
        host.closeMenu(key);

        host.call(u"Activate"_s, {key, 200, 200});
        ASSERT_TRUE(spinUntil([&] { return controller->menu().isVisible(); }));
        QAccessibleInterface *menu = QAccessible::queryAccessibleInterface(&controller->menu());
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->child(2)->text(QAccessible::Name), expected) << "as our popup shows it";
        QTest::keyClick(&controller->menu(), Qt::Key_Escape);
        ASSERT_TRUE(spinUntil([&] { return !controller->menu().isVisible(); }));

        EXPECT_EQ(TrayHostClient::shownLabel(entry(host.openMenu(key), 2).value(u"label").toString()),
                  expected)
            << "the panel's texts are back once our popup has closed";
        host.closeMenu(key);
    }
}

TEST_F(TrayOverStatusNotifier, ServiceMessageArrivesAsOneLine)
{
    startRecording();
    cloud.failWith(GenericError(u"Rate & quota\nexceeded "_s + QString(500, u'a')));
    clock.advance(300ms);
    EXPECT_ANY_THROW(test::await(manager->stopAndTranscribe()));
    settle();
    const QString label = entry(host.openMenu(key), 2).value(u"label").toString();
    host.closeMenu(key);
    EXPECT_TRUE(label.startsWith(u"Error · Rate "_s)) << qPrintable(label);
    EXPECT_FALSE(label.contains(u'\n'));
    EXPECT_TRUE(label.endsWith(u"a…"_s));
    EXPECT_LE(label.size(), TrayMenu::menuTextLimit + 1);
    // The whole message reaches the panel in the item's tooltip.
    EXPECT_EQ(host.properties(key).value(u"ToolTip").toObject().value(u"title").toString(),
              u"Wendle\nError · Rate & quota\nexceeded "_s + QString(500, u'a'));
}

} // namespace
