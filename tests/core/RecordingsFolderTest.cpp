/*
 * Checks that removeLeftovers empties the folder of every entry, hidden files and symbolic links
 * included, without touching what a link points to. It returns the count removed, and 0 for a
 * folder that does not exist.
 */
#include "core/RecordingsFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace wendle;

TEST(RecordingsFolder, LeftoversOfAnEarlierRunAreRemovedAndNothingBeyondIt)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("wendle-recordings"));
    // ensurePrivate creates the folder before the files go in.
    RecordingsFolder::ensurePrivate(folder);
    for (const char *name : {"6F9619FF-8B86-D011-B42D-00C04FC964FF.m4a", "2A1C.m4a", ".partial"})
        RecordingsFolder::createPrivateFile(QDir(folder).filePath(QString::fromLatin1(name)));
    // A link that points out of the folder goes, what it points to stays.
    const QString outside = dir.filePath(QStringLiteral("keep.txt"));
    RecordingsFolder::createPrivateFile(outside);
    ASSERT_TRUE(QFile::link(outside, QDir(folder).filePath(QStringLiteral("link.m4a"))));

    // Three files and the link make 4.
    EXPECT_EQ(RecordingsFolder::removeLeftovers(folder), 4);
    EXPECT_TRUE(QDir(folder)
                    .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                    .isEmpty());
    EXPECT_TRUE(QFile::exists(outside));
    EXPECT_EQ(RecordingsFolder::removeLeftovers(dir.filePath(QStringLiteral("absent"))), 0);
}
