/*
 * Runs the gallery program named by WENDLE_GALLERY with a temporary directory as its argument and
 * checks what it writes there. The program must exit normally with code 0 within 240 seconds, and
 * every expected PNG name must be present. Every PNG in the directory must load and contain more
 * than one pixel value. Three tray menus must also be exactly twice as large at 2x as at 1x. The
 * expected names are cross products of views, states, themes and scales, and the home and recents
 * pages are expected only when WENDLE_GALLERY_HOME_PAGES is defined.
 */
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// An image counts as blank when every pixel equals the top-left one, so a uniform image of any
// colour fails.
bool isBlank(const QImage &image)
{
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != first)
                return false;
    return true;
}

} // namespace

// The documented review command: every view in every state, as PNG files that show something.
TEST(Gallery, RendersEveryViewToNonBlankImages)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcess gallery;
    // The gallery's error output is forwarded to the test's own, so its messages show when it
    // fails.
    gallery.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    gallery.start(QString::fromUtf8(WENDLE_GALLERY), {dir.path()});
    // waitForFinished returns false on the timeout of 240000 ms, four minutes, or when the program
    // never started.
    ASSERT_TRUE(gallery.waitForFinished(240000));
    ASSERT_EQ(gallery.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(gallery.exitCode(), 0);

    // Only .png files are listed; any beyond the expected names are still loaded and checked for
    // blankness below.
    const QStringList files = QDir(dir.path()).entryList({u"*.png"_s}, QDir::Files);
    QStringList expected{u"theme-palette"_s,       u"theme-curves"_s,         u"wordmark-22"_s,
                         u"glyph-48-stroke2"_s,    u"backdrop-hud-active"_s,  u"backdrop-hud-inactive"_s,
                         u"liquid-dot-81-still"_s, u"pulse-ring-pair-t1.0"_s, u"menubar-sheet"_s};
    // Two sizes times five phases give ten liquid-dot images.
    for (const QString &size : {u"11"_s, u"81"_s})
        for (const QString &phase : {u"0.000"_s, u"0.125"_s, u"0.250"_s, u"0.500"_s, u"0.750"_s})
            expected << u"liquid-dot-%1-p%2"_s.arg(size, phase);
    for (const QString &size : {u"14"_s, u"114"_s})
        for (const QString &angle : {u"0"_s, u"90"_s, u"180"_s, u"270"_s})
            expected << u"orb-spinner-%1-a%2"_s.arg(size, angle);
    // Five states × two panels × two scales give twenty menubar images.
    for (const QString &state :
         {u"idle"_s, u"recording"_s, u"error"_s, u"transcribing-m90"_s, u"transcribing-0"_s})
        for (const QString &panel : {u"light"_s, u"dark"_s})
            for (const QString &scale : {u"1x"_s, u"2x"_s})
                expected << u"menubar-%1-%2-%3"_s.arg(state, panel, scale);
    for (const QString &situation :
         {u"idle"_s, u"error-retry"_s, u"error-no-recording"_s, u"error-outside-text"_s, u"recording"_s,
          u"recording-no-time"_s, u"transcribing"_s})
        for (const QString &scale : {u"1x"_s, u"2x"_s})
            expected << u"tray-menu-%1-%2"_s.arg(situation, scale);
    expected << u"about-1x"_s << u"about-2x"_s;
    for (const QString &page :
         {u"welcome"_s, u"microphone-no-source"_s, u"permissions-both"_s, u"apikey-saved-checking"_s,
          u"apikey-typed-rejected"_s, u"apikey-empty-failed"_s})
        for (const QString &scale : {u"1x"_s, u"2x"_s})
            expected << u"onboarding-%1-%2"_s.arg(page, scale);
    for (const QString &state : {u"recording"_s, u"transcribing-12s"_s, u"delivered"_s, u"copied"_s,
                                 u"error-retry"_s, u"error-long"_s})
        for (const QString &scale : {u"1x"_s, u"2x"_s})
            expected << u"pill-%1-%2"_s.arg(state, scale);
#ifdef WENDLE_GALLERY_HOME_PAGES
    for (const QString &page :
         {u"home-ready"_s, u"home-recording"_s, u"home-transcribing"_s, u"home-error-retry"_s,
          u"home-error"_s, u"home-copied"_s, u"home-delivered"_s, u"home-empty"_s, u"home-history-off"_s,
          u"recents-list"_s, u"recents-empty"_s, u"recents-history-off"_s})
        for (const QString &scale : {u"1x"_s, u"2x"_s})
            expected << page + u'-' + scale;
#endif
    // Each missing name fails on its own line, so every absent image is named in the output.
    for (const QString &name : expected)
        EXPECT_TRUE(files.contains(name + u".png"_s)) << qPrintable(name);

    for (const QString &file : files) {
        SCOPED_TRACE(qPrintable(file));
        const QImage image(dir.filePath(file));
        ASSERT_FALSE(image.isNull());
        // Every listed file is checked, expected or not.
        EXPECT_FALSE(isBlank(image));
    }

    // Without a display (the test's platform, as the README's command runs it) the menus are
    // drawn as they open, as wide at 1x as at 2x: a menu with a long line was drawn at a width
    // of its own, its right side cut off.
    for (const QString &situation : {u"idle"_s, u"error-outside-text"_s, u"recording"_s}) {
        SCOPED_TRACE(qPrintable(situation));
        const QImage one(dir.filePath(u"tray-menu-%1-1x.png"_s.arg(situation)));
        const QImage two(dir.filePath(u"tray-menu-%1-2x.png"_s.arg(situation)));
        ASSERT_FALSE(one.isNull() || two.isNull());
        // For example, a menu 240 × 300 at 1x must be exactly 480 × 600 at 2x.
        EXPECT_EQ(one.size() * 2, two.size());
    }
}
