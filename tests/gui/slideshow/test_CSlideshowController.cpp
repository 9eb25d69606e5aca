// The slideshow controller over versions of a test catalog: stepping forwards and back with the
// preloaded slide moving into place, which versions a show takes (the selection or the filtered
// folder), the slide timer and its restarts, the settings file it keeps, full screen, and the page
// geometry of a turned image.

#include "SlideshowTestSupport.h"

#include "CatalogTestSupport.h"
#include "MessageCapture.h"
#include "NContainerAsset.h"
#include "SelectionList.h"
#include "SlideshowGeometry.h"
#include "ThumbFilter.h"
#include "ThumbView.h"

#include <QFile>
#include <QImage>
#include <QPainter>

namespace {

using namespace slideshowtest;

using ControllerTest = SlideshowTest;

// Checks both slots after each step. Slot A holds the shown version and slot B the one after it in
// the list, wrapped round, whichever way the step went: with three versions at index 2, slot B
// holds entry 0.
TEST_F(ControllerTest, StepsWrapBothWaysAndTheNextSlideMovesIntoPlaceWithItsViewImage)
{
    makeVersions(3);
    CSlideshowController &show = controller();
    show.setVersionList(m_versions);
    EXPECT_EQ(indexOf(show.slotA().version()), 0);
    EXPECT_EQ(indexOf(show.slotB().version()), 1);

    struct Step
    {
        bool forward;
        // The index expected after the step, then the entries expected in slots A and B; in each
        // row b is (a + 1) % 3.
        int index, a, b;
    } steps[] = {
            {true, 1, 1, 2}, {true, 2, 2, 0}, {true, 0, 0, 1}, // past the last comes entry 0
            {false, 2, 2, 0},                                  // back from 0 to the last; 0 is next
            {false, 1, 1, 2},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(testing::Message() << (step.forward ? "next" : "previous") << " to " << step.index);
        // Both pointers are read before the step, because the step moves the view images between
        // the slots. Comparing pointers tells a moved image from a newly made one of the same
        // version.
        ViewImage *preloaded = show.slotB().viewImage();
        ViewImage *shown = show.slotA().viewImage();
        step.forward ? show.nextImage() : show.prevImage();
        EXPECT_EQ(show.currentIndex(), step.index);
        EXPECT_EQ(indexOf(show.slotA().version()), step.a);
        EXPECT_EQ(indexOf(show.slotB().version()), step.b);
        // Forwards the prepared view image itself comes along; backwards the shown one becomes next.
        if (step.forward) {
            EXPECT_EQ(show.slotA().viewImage(), preloaded);
        } else {
            EXPECT_EQ(show.slotB().viewImage(), shown);
        }
        EXPECT_EQ(show.slotA().viewImage()->orientation(), 0);
    }
}

TEST_F(ControllerTest, OneSlideStaysAndAnEmptyListChangesNothing)
{
    makeVersions(2);
    CSlideshowController &show = controller();
    // With a single entry the next and the previous slide are both entry 0, so the steps below
    // have nowhere to go.
    show.setVersionList({m_versions[1]});
    const AssetPtr<VersionAsset> before = show.slotB().version();
    show.nextImage();
    show.prevImage();
    EXPECT_EQ(show.currentIndex(), 0);
    EXPECT_EQ(show.slotA().version(), m_versions[1]);
    EXPECT_EQ(show.slotB().version(), before) << "slot B keeps what it had";
    show.setVersionList({});
    // The empty list is refused as a whole: the earlier one-entry list stays and so does its
    // slide.
    EXPECT_EQ(show.versionList(), QList<AssetPtr<VersionAsset>>{m_versions[1]});
    // The timer fires and nothing visible happens.
    show.startShow();
    m_timer->fire();
    EXPECT_EQ(show.slotA().version(), m_versions[1]);
}

TEST_F(ControllerTest, TwoSelectedShowTheSelectionAndOneShowsTheFilteredFolder)
{
    makeVersions(4);
    ThumbView thumbs(nullptr, nullptr);
    thumbs.resize(600, 400);
    thumbs.show();
    // The folder as the browser lists it: a container holding the four versions.
    constexpr int kFolder = 500;
    // Writes the folder straight into the catalog's tables: one ContainerInfo row for the
    // container and one Container row for each version, with childID naming the version and
    // userOrder its place.
    QString rows = QStringLiteral("INSERT INTO ContainerInfo (id, pathID, open, topItemID, parentID, remove, description, "
                                  "reference, viewed) VALUES (%1, %2, 0, 0, 0, 0, '', 0, 0);\n")
                           .arg(kFolder)
                           .arg(folderNode()->id().id());
    for (int i = 0; i < 4; ++i)
        rows += QStringLiteral("INSERT INTO Container (hid, id, childID, userOrder, name, type, master, isStack, remove) "
                               "VALUES (%1, %2, %3, %4, '', 2, 0, 0, 0);\n")
                        .arg(600 + i)
                        .arg(kFolder)
                        .arg(m_versions[i]->getID().id())
                        .arg(i);
    // The rows must be in the database before the container with this id is initialized and handed
    // to the thumbnail view.
    lumoratest::cli(m_catalog.file("base"), rows);
    AssetPtr<NContainerAsset> folder(new NContainerAsset);
    folder->initialize(DbID(db(), kFolder));
    thumbs.setContainer(folder);
    // The view fills its filter while the event loop runs, so this waits up to five seconds. On
    // failure it prints the visible and total counts, or -1 where there is no filter yet.
    ASSERT_TRUE(QTest::qWaitFor([&] { return thumbs.filter() && thumbs.filter()->visibleCount() == 4; }, 5000))
            << (thumbs.filter() ? thumbs.filter()->visibleCount() : -1) << " " << (thumbs.filter() ? thumbs.filter()->totalCount() : -1);

    CSlideshowController &show = controller();
    show.setThumbView(&thumbs);
    SelectionList selection;
    show.setSelectionList(&selection);
    auto select = [&](const QList<int> &indexes) {
        QList<SelectionRecord> records;
        for (int i : indexes) {
            // The HIDs 100 + i differ from the 600 + i of the container rows; what the records
            // share with the folder is the version's ID, and the expected lists are compared by
            // version.
            SelectionRecord record(HID(db(), quint64(100 + i)), folderNode()->id(), m_versions[i]->getID());
            record.setFlag(SelectionRecord::Visible, true);
            records << record;
        }
        selection.beginChange();
        selection.setList(records);
        selection.endChange();
    };
    auto shown = [&] {
        QList<int> indexes;
        for (const AssetPtr<VersionAsset> &version : show.versionList())
            indexes << indexOf(version);
        return indexes;
    };

    // The order 3, 1 is neither ascending nor the whole folder, so a sorted selection or a
    // fallback to the folder would be noticed. The selection is set first, as imageViewShown() is
    // the call after which the list is checked.
    select({3, 1});
    show.imageViewShown();
    EXPECT_EQ(shown(), (QList<int>{3, 1})) << "the selection, in its order";

    select({2});
    show.imageViewShown();
    QList<int> folderOrder;
    // The expected order is read from the filter, not assumed to be 0 to 3, because the test does
    // not set how the view sorts.
    for (int i = 0; i < thumbs.filter()->visibleCount(); ++i)
        for (int v = 0; v < 4; ++v)
            if (m_versions[v]->getID() == (*thumbs.filter())[i].dbid())
                folderOrder << v;
    // Guards the next comparison, which two empty lists would also pass.
    EXPECT_EQ(folderOrder.size(), 4);
    EXPECT_EQ(shown(), folderOrder) << "the whole filtered folder, in display order";
}

TEST_F(ControllerTest, TheSlideTimeSetsTheTimerAndEveryAnnouncedChangeRestartsIt)
{
    makeVersions(3);
    CSlideshowController &show = controller();
    show.setVersionList(m_versions);
    // 2.5 seconds become the 2500 milliseconds expected below. The recorded calls are cleared
    // afterwards, so only those of startShow() are compared.
    show.settings()->setSlideTime(2.5);
    m_timer->calls.clear();
    show.startShow();
    EXPECT_TRUE(show.isPlaying());
    EXPECT_EQ(m_timer->calls, QStringList{QStringLiteral("start 2500")});

    m_timer->calls.clear();
    show.settings()->setFrameColor(Qt::red);
    // The order matters: the running timer is stopped and then started with the full slide time,
    // so a change gives the current slide its whole time again.
    EXPECT_EQ(m_timer->calls, (QStringList{QStringLiteral("stop"), QStringLiteral("start 2500")}));

    // Auto-advance alone is only stored: the running timer is left alone until the next change.
    m_timer->calls.clear();
    show.settings()->setDoAutoAdvance(false);
    EXPECT_TRUE(m_timer->calls.isEmpty());
    show.settings()->setTopPad(20);
    // This change is announced, so the timer is stopped; it now meets the stored auto-advance of
    // false, and no start follows.
    EXPECT_EQ(m_timer->calls, QStringList{QStringLiteral("stop")});

    // Each timeout of a playing show advances one slide.
    show.settings()->setDoAutoAdvance(true);
    // Switching auto-advance back on started nothing, so the recording timer is still inactive.
    // fire() emits the timeout regardless, and the slide advances because the show still counts as
    // playing.
    m_timer->fire();
    EXPECT_EQ(show.currentIndex(), 1);
    show.stopShow();
    // After stopShow() the same signal must leave the index at 1.
    m_timer->fire();
    EXPECT_EQ(show.currentIndex(), 1);
}

TEST_F(ControllerTest, AnnouncedChangesWriteTheFileAndAutoAdvanceAloneDoesNot)
{
    CSlideshowController &show = controller();
    // The user home is a new temporary folder for each test, so no settings file can be left from
    // another one.
    ASSERT_FALSE(QFile::exists(settingsFile()));
    show.settings()->setDoAutoAdvance(false);
    EXPECT_FALSE(QFile::exists(settingsFile()));
    show.settings()->setTitle(QStringLiteral("Holidays"));
    ASSERT_TRUE(QFile::exists(settingsFile()));

    // A new controller reads it back; after its load a setter reaches it again.
    m_view.reset();
    // controller() builds a new one only when none is held, so the old one has to go first, after
    // the view that paints through it.
    m_controller.reset();
    // The capture has to exist before the controller does, since the message about missing
    // settings comes while it is being made.
    lumoratest::MessageCapture log;
    CSlideshowController &again = controller();
    EXPECT_FALSE(log.contains(QStringLiteral("No custom slideshow settings found")));
    EXPECT_EQ(again.settings()->title(), QStringLiteral("Holidays"));
    // Auto-advance did not write the file itself; its value reached the disk with the title's
    // change, which stored the settings together.
    EXPECT_FALSE(again.settings()->doesAutoAdvance());
    ASSERT_TRUE(again.loadSettings(settingsFile()));
    again.settings()->setTitle(QStringLiteral("Later"));
    CSlideshowSettings read;
    // Loading again takes the title from the file, so "Later" must have been written and not
    // merely kept in memory.
    ASSERT_TRUE(again.loadSettings(settingsFile()));
    EXPECT_EQ(again.settings()->title(), QStringLiteral("Later"));
}

TEST_F(ControllerTest, WithoutAFileTheDefaultsApplyAndTheLogSaysSo)
{
    lumoratest::MessageCapture log;
    CSlideshowController &show = controller();
    EXPECT_TRUE(log.contains(QStringLiteral("No custom slideshow settings found")));
    EXPECT_EQ(show.settings()->title(), QStringLiteral("Slideshow"));
    EXPECT_EQ(show.settings()->backgroundColor(), QColor(95, 95, 95));
}

TEST_F(ControllerTest, FullScreenMeasuresInItsOwnViewAndHidingTheWindowStopsTheShow)
{
    makeVersions(2, QSize(300, 200));
    CSlideshowController &show = controller(QSize(700, 600));
    show.setVersionList(m_versions);
    // Kept from before full screen, to show further down that leaving it measures in the embedded
    // view again.
    const QRect embedded = show.imageViewRect();
    show.setFullScreen(true);
    EXPECT_TRUE(show.isFullScreen());
    EXPECT_EQ(show.activeView(), show.fullScreenView());
    EXPECT_EQ(show.fullScreenView()->windowTitle(), QStringLiteral("Lumora Pro Slideshow"));
    EXPECT_TRUE(show.fullScreenView()->windowState() & Qt::WindowFullScreen);
    show.startShow();
    show.setFullScreen(false);
    EXPECT_TRUE(show.isPlaying()) << "leaving full screen does not stop the show";
    EXPECT_FALSE(show.fullScreenView()->isVisible());
    EXPECT_EQ(show.imageViewRect(), embedded);
    // The embedded view is created unshown, and Qt sends a hide event only to a visible widget, so
    // it is shown first.
    m_view->show();
    m_view->hide();
    EXPECT_FALSE(show.isPlaying()) << "hiding the slideshow window's view does";
}

TEST_F(ControllerTest, ATurnedImageMeasuresWithItsSidesExchanged)
{
    makeVersions(1, QSize(300, 200));
    // The turn is stored before the version goes into the show, so that the slot measures it
    // turned: 300 x 200 becomes 200 x 300.
    librarytest::changeMainOptions(m_versions[0], [](OptionList &options) { options.setInt(QStringLiteral("autorotate"), 0, 1); });
    CSlideshowController &show = controller(QSize(800, 600));
    show.setVersionList(m_versions);
    EXPECT_EQ(show.slotA().rect(), QRect(0, 0, 200, 300));
    EXPECT_EQ(show.slotA().viewImage()->orientation(), 1);
    EXPECT_EQ(show.imageSize(), QSize(200, 300));
    EXPECT_EQ(show.imageSize(m_versions[0]), QSize(300, 200)) << "the version's own size is unturned";
    // The page rectangles are those of a 200 x 300 image.
    const QRect pad = slideshowgeometry::padRect(QSize(800, 600), 50, 50, 50, 50);
    // The test sets no pads or frame widths, so the 50s here and the 10s below must match the
    // controller's default settings.
    EXPECT_EQ(show.padRect(), pad);
    EXPECT_EQ(show.frameRect(), slideshowgeometry::frameRect(pad, 10, 10, QSize(200, 300)));
    // Does not lean on the geometry functions used for the expected values: the frame of an
    // upright image must be narrower than it is high.
    EXPECT_LT(show.frameRect().width(), show.frameRect().height());
    EXPECT_EQ(show.scaledImageRect().size(), show.imageViewRect().size());
}

} // namespace

namespace {

using namespace slideshowtest;

TEST_F(ControllerTest, AViewSmallerThanItsPadsShowsNoSlideAndDoesNotStop)
{
    makeVersions(2);
    // Pads of 50 on both sides need 100 pixels, more than the 60 x 40 view has either way, so no
    // room is left for a slide.
    CSlideshowController &show = controller(QSize(60, 40));
    show.setVersionList(m_versions);
    show.nextImage();
    EXPECT_TRUE(show.scaledImageRect().isEmpty());
    // A new QImage has undefined pixels, so the background colour found at its centre must come
    // from the renderer.
    QImage image(60, 40, QImage::Format_RGB32);
    QPainter painter(&image);
    show.imageRenderer()->paint(painter, image.rect());
    // Painting has to be finished before the pixels are read.
    painter.end();
    EXPECT_EQ(image.pixelColor(30, 20), show.settings()->backgroundColor());
}

} // namespace
