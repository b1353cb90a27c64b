#include "support/LogCapture.h"
#include "core/Logging.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace wendle;
using namespace wendle::test;

namespace {

QStringList passedOn;

void keep(QtMsgType, const QMessageLogContext &, const QString &message)
{
    passedOn.append(message);
}

} // namespace

// Two captures at once, each of its own category and levels; what neither takes reaches the
// handler that was there before, and when they end the handler and the category's levels are
// as they were (the timing log's debug level is off by default).
TEST(LogCaptureTest, NestedCapturesTakeTheirOwnAndPassTheRestOn)
{
    passedOn.clear();
    const QtMessageHandler before = qInstallMessageHandler(&keep);
    ASSERT_FALSE(lcTiming().isDebugEnabled());
    QStringList timing, settingsWarnings;
    int seen = 0;
    {
        LogCapture all(lcTiming());
        all.onLine = [&](const QString &) { ++seen; };
        LogCapture warnings(lcSettings(), LogCapture::Levels::warnings);
        EXPECT_TRUE(lcTiming().isDebugEnabled());
        qCDebug(lcTiming, "milestone");
        qCInfo(lcSettings, "settings info");
        qCWarning(lcSettings, "settings warning");
        qCWarning(lcPlatform, "platform warning");
        timing = all.lines();
        settingsWarnings = warnings.lines();
    }
    qCWarning(lcSettings, "after");
    EXPECT_EQ(qInstallMessageHandler(before), &keep);
    EXPECT_FALSE(lcTiming().isDebugEnabled());

    EXPECT_EQ(timing, QStringList{QStringLiteral("milestone")});
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(settingsWarnings, QStringList{QStringLiteral("settings warning")});
    EXPECT_EQ(passedOn,
              (QStringList{QStringLiteral("settings info"), QStringLiteral("platform warning"),
                           QStringLiteral("after")}));
}
