// The file status panel following the hot version of a test catalog: its name, its folder with
// the canonical paths as tooltips, a rename, and the empty state; on a narrowing status bar, the
// count whole and the folder and name elided or given up, never clipped.

#include "FileStatusWidget.h"

#include "AssetHub.h"
#include "CImageCountWidget.h"
#include "Commander.h"
#include "ElidingLabel.h"
#include "HudTestSupport.h"
#include "Screenshot.h"
#include "VersionTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QStatusBar>
#include <QTest>

namespace {

// Catalog-backed fixture for the three status panel tests; it adds a guarded set-up and a bounded
// wait to what the version fixture provides.
class FileStatusTest : public librarytest::VersionTest
{
protected:
    void SetUp() override
    {
        VersionTest::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it is
        // checked again here before the hub is touched.
        if (IsSkipped() || HasFatalFailure())
            return;
        AssetHub::instance();
    }
    // Polls up to 1000 times with 5 ms of event loop between tries, so about five seconds at least
    // before it gives up. The condition is tested before the first wait, so one that already holds
    // costs nothing, and once more at the end, so the answer describes the final state. Queued
    // notices and deferred layout only get through because qWait runs events; a plain sleep would
    // not do.
    static bool waitFor(const std::function<bool()> &done)
    {
        for (int i = 0; i < 1000 && !done(); ++i)
            QTest::qWait(5);
        return done();
    }
};

TEST_F(FileStatusTest, FollowsTheHotVersionItsFolderAndItsRename)
{
    FileStatusWidget status;
    // Read straight after construction with no wait: the empty state has to be there from the
    // start, not arrive with a first notice.
    EXPECT_TRUE(status.name()->text().isEmpty()) << "no hot version";
    EXPECT_TRUE(status.folder()->text().isEmpty());
    EXPECT_TRUE(status.folderIcon()->isHidden());

    const AssetPtr<VersionAsset> version = madeVersion(QStringLiteral("Harbour.jpg"));
    ASSERT_FALSE(version.isNull());
    status.hotnessChanged(version);
    // Name and folder are waited for together, since the checks below read both; the message
    // prints whichever one stayed empty.
    ASSERT_TRUE(waitFor([&] { return !status.name()->text().isEmpty() && !status.folder()->text().isEmpty(); }))
            << status.name()->text().toStdString() << " in " << status.folder()->text().toStdString();
    EXPECT_EQ(status.name()->text(), version->getName().qstring());
    const QFileInfo file(pathOf(QStringLiteral("Harbour.jpg")));
    // Only the last part of the path is shown: for a file /a/b/Harbour.jpg the label reads "b",
    // and the tooltip carries the rest.
    EXPECT_EQ(status.folder()->text(), QFileInfo(file.absolutePath()).fileName());
    // The canonical form resolves symbolic links, so it can differ from absolutePath() where the
    // temporary folder is reached through a link.
    EXPECT_EQ(status.folder()->toolTip(), QFileInfo(file.absolutePath()).canonicalFilePath());
    EXPECT_EQ(status.folderIcon()->toolTip(), status.folder()->toolTip());
    EXPECT_EQ(status.name()->toolTip(), file.canonicalFilePath());
    EXPECT_FALSE(status.folderIcon()->isHidden());

    // A rename stores the name, and the catalogue's change notice tells the version's requestors.
    ASSERT_EQ(version->rename(MString(QStringLiteral("Harbour at dusk")), true), 0);
    version->sendAssetChanged();
    // The new name has no extension, so the label must follow the stored name and not the file on
    // disk.
    EXPECT_TRUE(waitFor([&] { return status.name()->text() == QStringLiteral("Harbour at dusk"); }))
            << status.name()->text().toStdString();

    // A null version clears the panel within the call itself; the checks below run without any
    // event loop in between.
    status.hotnessChanged(AssetPtr<VersionAsset>());
    EXPECT_TRUE(status.name()->text().isEmpty());
    EXPECT_TRUE(status.folder()->text().isEmpty());
    EXPECT_TRUE(status.folderIcon()->isHidden());
}

TEST_F(FileStatusTest, TheCommandStacksHotVersionReachesItAndScreenshot)
{
    QStatusBar bar;
    bar.setFixedHeight(23);
    bar.resize(520, 23);
    // The source is static to the class and outlives this bar, so the test takes it away again at
    // its end, before another test can count with it.
    CImageCountWidget::setCountSource([] { return CImageCountWidget::Counts{12, 9, 2}; });
    // The bar is the parent and deletes the widget when it leaves scope; hence the plain new.
    auto *status = new FileStatusWidget(&bar);
    bar.addWidget(status);
    const AssetPtr<VersionAsset> version = madeVersion(QStringLiteral("Lighthouse.jpg"));
    ASSERT_FALSE(version.isNull());
    // The version goes through the Commander and not through hotnessChanged, so this passes only
    // if the widget has hooked itself up to the hot version.
    Commander::the()->setHotness(version);
    EXPECT_TRUE(waitFor([&] { return !status->name()->text().isEmpty(); }));
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    // The name depends on the pixel ratio, so that a run on a dense screen does not overwrite the
    // picture of a plain one.
    const QString name = bar.devicePixelRatioF() > 1.0 ? QStringLiteral("StatusBar@2x") : QStringLiteral("StatusBar");
    EXPECT_FALSE(lumoratest::saveScreenshot(&bar, name).isEmpty());
    // The Commander outlives the test, so the hot version is put down here and not left pointing
    // into this test's catalog.
    Commander::the()->setHotness(AssetPtr<VersionAsset>());
    CImageCountWidget::setCountSource({});
}

// Over a table of the bar's widths, from a wide window's to less than the count alone: the count
// keeps its whole text; the folder (with its icon) and the name each show their whole text, or a
// head and tail of it around "…" that fits inside the bar, or are hidden; nothing overlaps.
TEST_F(FileStatusTest, OnANarrowingBarTheCountStaysWholeAndTheLabelsElideOrGiveWay)
{
    QStatusBar bar;
    bar.setFixedHeight(23);
    CImageCountWidget::setCountSource([] { return CImageCountWidget::Counts{12, 9, 2}; });
    auto *status = new FileStatusWidget(&bar);
    bar.addWidget(status);
    ASSERT_TRUE(QDir(folder()).mkpath(QStringLiteral("camera")));
    // A long name in a short folder: at middling widths the name has to elide while "camera" may
    // still fit whole.
    const AssetPtr<VersionAsset> version = madeVersion(QStringLiteral("camera/Apple_iPhone_13_Pro_IMG_8568.JPG"));
    ASSERT_FALSE(version.isNull());
    status->hotnessChanged(version);
    // Waits on fullText() and not text(): the bar has no settled size yet, so the shown text could
    // already be elided.
    ASSERT_TRUE(waitFor([&] { return !status->name()->fullText().isEmpty() && !status->folder()->fullText().isEmpty(); }));
    EXPECT_EQ(status->folder()->fullText(), QStringLiteral("camera"));
    bar.resize(1200, 23);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    // Counts{12, 9, 2} reads as 12 in all, 9 shown and 2 selected; the hidden number is the
    // difference, 12 - 9 = 3.
    const QString count = QStringLiteral("2 selected of 9 image(s) (3 hidden)");
    const int countWidth = status->imageCount()->sizeHint().width();
    // The labels must add nothing to the minimum width, or the bar could not shrink far enough to
    // make them give way.
    EXPECT_EQ(status->minimumSizeHint().width(), countWidth) << "only the count holds the bar open";
    EXPECT_LE(bar.minimumSizeHint().width(), countWidth + 40) << "the bar asks little more than the count";

    QSet<QString> outcomes;
    // The steps are closest from 340 down to 230, where the labels change from whole to elided to
    // hidden.
    for (int width : {1200, 700, 480, 420, 380, 340, 320, 300, 290, 280, 270, 260, 250, 240, 230, 200, 150}) {
        SCOPED_TRACE(width);
        bar.resize(width, 23);
        // The layout runs from posted events, so geometry and elided texts are read only after the
        // loop has turned.
        QTest::qWait(20);
        EXPECT_TRUE(status->imageCount()->isVisible());
        EXPECT_EQ(status->imageCount()->text(), count);
        EXPECT_GE(status->imageCount()->width(), countWidth) << "the count is cut";
        const QRect inside = bar.contentsRect();
        // The right edge of whatever was placed last, in the bar's coordinates; it starts at the
        // count and moves on with each visible label, so a hidden label leaves no gap in the
        // check.
        int right = status->mapTo(&bar, status->imageCount()->geometry().topRight()).x();
        for (ElidingLabel *label : {status->folder(), status->name()}) {
            SCOPED_TRACE(label->objectName().toStdString());
            const QString full = label->fullText();
            const QString shown = label->text();
            if (label == status->folder()) {
                EXPECT_EQ(status->folderIcon()->isVisible(), label->isVisible()) << "the icon goes with its folder";
            }
            if (!label->isVisible()) {
                outcomes << QStringLiteral("hidden");
                continue;
            }
            const QRect at(label->mapTo(&bar, QPoint(0, 0)), label->size());
            // QRect::right() is the last pixel inside, so "greater than" lets two neighbours touch
            // but not share a column.
            EXPECT_GT(at.left(), right) << "overlaps what is left of it";
            right = at.right();
            EXPECT_LE(at.right(), inside.right()) << "runs past the bar";
            // An elided text can still be painted cut if it was shortened for another width, so
            // its real advance is measured against the room inside the label.
            EXPECT_LE(label->fontMetrics().horizontalAdvance(shown), label->contentsRect().width()) << "drawn cut: " << shown.toStdString();
            if (shown == full) {
                outcomes << QStringLiteral("whole");
                continue;
            }
            outcomes << QStringLiteral("elided");
            // U+2026 is the single ellipsis character. In "Apple_…568.JPG" it stands at index 6,
            // so left(6) gives the head "Apple_" and mid(7) the tail "568.JPG", and both must
            // match the full name.
            const qsizetype ellipsis = shown.indexOf(QChar(0x2026));
            ASSERT_GE(ellipsis, 0) << "cut without an ellipsis: " << shown.toStdString();
            EXPECT_TRUE(full.startsWith(shown.left(ellipsis))) << shown.toStdString();
            EXPECT_TRUE(full.endsWith(shown.mid(ellipsis + 1))) << shown.toStdString();
            // The one character taken off is the ellipsis, so only characters of the real text
            // count towards the least number.
            EXPECT_GE(shown.size() - 1, ElidingLabel::kLeastCharacters) << shown.toStdString();
            EXPECT_FALSE(label->toolTip().isEmpty()) << "the whole of it is one hover away";
        }
        if (width == 1200) {
            EXPECT_EQ(status->folder()->text(), QStringLiteral("camera")) << "a wide bar shows all as it is";
            EXPECT_EQ(status->name()->text(), version->getName().qstring());
        }
        // 40 pixels is the same allowance as in the minimum width check above: with no more than
        // that beside the count, both labels must be gone.
        if (width <= countWidth + 40) {
            EXPECT_FALSE(status->folder()->isVisible()) << "no room for a readable folder";
            EXPECT_FALSE(status->name()->isVisible()) << "no room for a readable name";
        }
        if (width == 320) {
            EXPECT_FALSE(lumoratest::saveScreenshotAtRatio(&bar, QStringLiteral("StatusBar-Narrow")).isEmpty());
        }
    }
    // Guards the loop itself: if no width led to an elided label, for instance, the checks on it
    // would have passed without ever running.
    EXPECT_EQ(outcomes, (QSet<QString>{QStringLiteral("whole"), QStringLiteral("elided"), QStringLiteral("hidden")}))
            << "the table walks past every outcome";
    // A longer count, as a larger selection brings: it widens and the labels move over for it.
    bar.resize(420, 23);
    CImageCountWidget::setCountSource([] { return CImageCountWidget::Counts{123456, 120000, 4567}; });
    // Changing the source alone tells the widget nothing; this call makes it read the counts
    // again. The hidden number is now 123456 - 120000 = 3456.
    status->imageCount()->imageCountChanged();
    EXPECT_EQ(status->imageCount()->text(), QStringLiteral("4567 selected of 120000 image(s) (3456 hidden)"));
    // The text changes at once but the width follows with the next layout pass, so only the width
    // is waited for.
    EXPECT_TRUE(waitFor([&] { return status->imageCount()->width() >= status->imageCount()->sizeHint().width(); })) << "the count is cut";
    EXPECT_GT(status->imageCount()->sizeHint().width(), countWidth);
    for (ElidingLabel *label : {status->folder(), status->name()})
        if (label->isVisible()) {
            EXPECT_GE(label->x(), status->imageCount()->geometry().right()) << label->objectName().toStdString() << " over the count";
        }
    status->hotnessChanged(AssetPtr<VersionAsset>());
    CImageCountWidget::setCountSource({});
}

} // namespace
