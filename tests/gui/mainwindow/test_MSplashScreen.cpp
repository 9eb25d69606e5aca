/*
 * Paints MSplashScreen over a plain black picture and finds its text by looking for coloured
 * pixels. columnsOfColour() reduces a band of rows to the columns where a colour occurs, so the
 * first and last entries are the left and right edges of the text. The tests compare those edges
 * with the expected box after message(), and check that a band is empty after clear(). Others
 * cover clicking, a null picture and the real artwork.
 */
#include "MSplashScreen.h"

#include "Screenshot.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QSignalSpy>
#include <QTest>

namespace {

QPixmap blackPicture()
{
    QPixmap picture(720, 320);
    picture.fill(Qt::black);
    return picture;
}

// The columns that hold a pixel of the colour in the rows of the message line.
QList<int> columnsOfColour(const QImage &image, int top, int bottom, QColor colour)
{
    QList<int> columns;
    for (int x = 0; x < image.width(); ++x) {
        // The bottom row is excluded: 283 and 298 scan rows 283 to 297.
        for (int y = top; y < bottom; ++y) {
            const QColor pixel = image.pixelColor(x, y);
            // Each channel may be off by up to 39, which lets in part of the smoothed glyph edges.
            // For 0xcc, or 204, that is 165 to 243, so pure white does not count as light grey.
            if (qAbs(pixel.red() - colour.red()) < 40 && qAbs(pixel.green() - colour.green()) < 40
                && qAbs(pixel.blue() - colour.blue()) < 40 && pixel.value() > 60) {
                columns << x;
                // One match is enough; each column is listed once, in ascending order.
                break;
            }
        }
    }
    return columns;
}

TEST(MSplashScreen, TakesThePictureSizeAndPaintsTheMessageLeftInLightGrey)
{
    MSplashScreen splash(blackPicture());
    EXPECT_EQ(splash.size(), QSize(720, 320));
    // The spy must exist before message() is called, or the signal would be missed.
    QSignalSpy changed(&splash, &MSplashScreen::messageChanged);
    splash.message(QStringLiteral("Loading tools"));
    EXPECT_EQ(changed.size(), 1);
    const QImage painted = splash.paintedPixmap().toImage();
    // The message line spans y 283 to 298 from x 207 on.
    const QList<int> columns = columnsOfColour(painted, 283, 298, QColor(0xcc, 0xcc, 0xcc));
    ASSERT_FALSE(columns.isEmpty());
    EXPECT_GE(columns.first(), 207);
    EXPECT_LT(columns.first(), 230);
}

TEST(MSplashScreen, AlignmentAndColourApplyToEveryLine)
{
    MSplashScreen splash(blackPicture());
    splash.message(QStringLiteral("Loading tools"), Qt::AlignRight, Qt::white);
    const QImage painted = splash.paintedPixmap().toImage();
    // The test sets only the line at 283, yet the one at 248 must take the same alignment and
    // colour.
    for (int top : {248, 283}) {
        SCOPED_TRACE(top);
        const QList<int> columns = columnsOfColour(painted, top, top + 15, Qt::white);
        ASSERT_FALSE(columns.isEmpty());
        // Right-aligned in the 500-pixel box that ends at x 707.
        EXPECT_GT(columns.last(), 680);
        EXPECT_LE(columns.last(), 707);
    }
}

TEST(MSplashScreen, ClearAndAboutEmptyOnlyTheMessageLine)
{
    MSplashScreen splash(blackPicture());
    splash.message(QStringLiteral("Loading tools"));
    splash.clear();
    EXPECT_TRUE(splash.messageText().isEmpty());
    const QImage painted = splash.paintedPixmap().toImage();
    EXPECT_TRUE(columnsOfColour(painted, 283, 298, QColor(0xcc, 0xcc, 0xcc)).isEmpty());
    // The line at 248 keeps its text, so clear() does not wipe the whole picture.
    EXPECT_FALSE(columnsOfColour(painted, 248, 263, QColor(0xcc, 0xcc, 0xcc)).isEmpty());

    splash.message(QStringLiteral("Starting"));
    splash.showAbout();
    EXPECT_TRUE(splash.messageText().isEmpty());
    EXPECT_TRUE(splash.isVisible());
    splash.hide();
}

TEST(MSplashScreen, AClickHidesIt)
{
    MSplashScreen splash(blackPicture());
    splash.show();
    // Waits until the window is really shown, so that the false below is due to the click.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&splash));
    QTest::mouseClick(&splash, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_FALSE(splash.isVisible());
}

TEST(MSplashScreen, ANullPictureGivesAnEmptyWindow)
{
    // Braces are needed: with parentheses this would declare a function.
    MSplashScreen splash{QPixmap()};
    EXPECT_EQ(splash.size(), QSize(0, 0));
}

TEST(MSplashScreen, Screenshot)
{
    const QImage artwork(QStringLiteral(LUMORA_SPLASH_PICTURE));
    ASSERT_FALSE(artwork.isNull());
    // The artwork must reach the right end of the text box, x 707, and the bottom of the message
    // line, y 298, or text would be cut off.
    EXPECT_GE(artwork.width(), 707);
    EXPECT_GE(artwork.height(), 298);
    MSplashScreen splash(QPixmap::fromImage(artwork));
    splash.message(QStringLiteral("Starting Catalog Manager"));
    splash.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&splash));
    EXPECT_FALSE(lumoratest::saveScreenshot(&splash, QStringLiteral("splash")).isEmpty());
}

} // namespace
