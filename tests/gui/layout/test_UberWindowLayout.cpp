// The browser window over the view modes' stored layouts: which panels a layout places where,
// the size a maximized window keeps, the layout recorded once per pass of the event loop as the
// user resizes panels (and not at all while the preference holds it fixed), the panel actions,
// and the thumbnail selection with its hot record across a restart of the window.

#include "MasterTestSupport.h"

#include "BrowseTestSupport.h"
#include "Globals.h"
#include "ModeSettings.h"
#include "Screenshot.h"
#include "SelectionList.h"
#include "ThumbView.h"
#include "UberWindow.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QSettings>
#include <QSplitter>
#include <QTest>

#include <gtest/gtest.h>

using librarytest::MasterTest;

namespace {

// Counts the timer events the window gets.
class TimerCounter : public QObject
{
public:
    int count = 0;
    // The filter returns false after counting, so each timer event still reaches the window and
    // the work hanging on it is done as usual.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Timer)
            ++count;
        return false;
    }
};

class UberWindowLayoutTest : public MasterTest
{
protected:
    void SetUp() override
    {
        MasterTest::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be asked for here before the settings are touched.
        if (IsSkipped() || HasFatalFailure())
            return;
        factoryLayouts();
        store().remove(QStringLiteral("/Preferences/layout"));
        // Eight modes share four keys, picked by mode % 4: modes 1 and 5 both use alt1. Clearing 0
        // to 3 therefore covers them all.
        for (int k = 0; k < 4; ++k)
            store().remove(QStringLiteral("/UberWindow/alt%1").arg(k));
        m_window = std::make_unique<UberWindow>();
    }
    void TearDown() override
    {
        // The window goes before the clean-up, so anything it stored while being destroyed is
        // cleared too.
        m_window.reset();
        store().remove(QStringLiteral("/Preferences/layout"));
        store().remove(QStringLiteral("/UberWindow/thumbViewSelection"));
        store().remove(QStringLiteral("/UberWindow/thumbViewHotness"));
        factoryLayouts();
    }
    // The mode records are shared by the whole process, and the tests edit them in place. Without
    // this reset a size or hidden flag set by one test would reach the next.
    static void factoryLayouts()
    {
        for (int mode = 0; mode < ModeSettings::kModes; ++mode)
            ModeSettings::modes()[mode].loadDefaultConfig(mode);
    }
    static QSettings &store() { return *globals->appSettings(); }
    void showIn(int mode)
    {
        // Forced, because a test may have edited the record of the mode that is applied already.
        m_window->setView(mode, true);
        m_window->show();
        // A failed ASSERT leaves this helper only; the calling test goes on.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
        // Events queued by the showing are handled here, so that they are not mistaken for the
        // effect of what a test does next.
        QCoreApplication::processEvents();
    }
    // The panels of the inner splitter, in order, by panel number.
    QList<int> innerPanels() const
    {
        // The result follows the splitter's index order. A panel outside the inner splitter is
        // missing from it, while a hidden one inside still counts, as QSplitter keeps hidden
        // widgets.
        QList<int> panels;
        for (int i = 0; i < m_window->innerSplitter()->count(); ++i)
            for (int panel = 0; panel < 3; ++panel)
                if (m_window->innerSplitter()->widget(i) == m_window->getPanel(panel))
                    panels << panel;
        return panels;
    }

    std::unique_ptr<UberWindow> m_window;
};

struct PlacementCase
{
    const char *what;
    std::array<int, 3> positions;
    // This is the record's own number, not a view mode: 0 and 2 expect a horizontal splitter here,
    // 1 and 5 a vertical one, although mode 1 itself is horizontal in its factory layout.
    int orientation;
    std::array<bool, 3> hidden;
    QList<int> inner;
    Qt::Orientation expectedOrientation;
};

TEST_F(UberWindowLayoutTest, SetViewPlacesThePanelsOfTheModesStoredLayout)
{
    const PlacementCase cases[] = {
            {"thumbnails then image, side by side", {0, 1, 2}, 2, {false, false, false}, {1, 2}, Qt::Horizontal},
            {"image then thumbnails, stacked", {0, 2, 1}, 5, {false, false, false}, {2, 1}, Qt::Vertical},
            // The image panel at position 0 stands apart: the inner splitter holds the thumbnails.
            {"the image left out", {2, 1, 0}, 1, {true, false, true}, {1}, Qt::Vertical},
            // No panel at position 1: the image alone, and the organize panel stays left.
            {"a position no panel holds", {1, 2, 2}, 0, {false, false, false}, {1}, Qt::Horizontal},
    };
    for (const PlacementCase &c : cases) {
        SCOPED_TRACE(c.what);
        // A reference into the shared records: the assignments below are what the next setView
        // reads, with no further step to hand them over.
        ModeSettings &record = ModeSettings::modes()[2];
        record.positions = c.positions;
        record.orientation = c.orientation;
        record.hidden = c.hidden;
        showIn(2);
        EXPECT_EQ(innerPanels(), c.inner);
        EXPECT_EQ(m_window->innerSplitter()->orientation(), c.expectedOrientation);
        // The organize panel comes first in the outer splitter in every case, whatever its entry
        // in positions says.
        EXPECT_EQ(m_window->outerSplitter()->indexOf(m_window->getPanel(0)), 0);
        // isHidden tells whether the panel itself was hidden, which does not depend on its parents
        // being on screen as isVisible would.
        for (int panel = 0; panel < 3; ++panel)
            EXPECT_EQ(m_window->getPanel(panel)->isHidden(), c.hidden[panel]) << panel;
    }
    // The mode applied already is not applied again unless forced.
    ModeSettings::modes()[2].positions = {0, 1, 2};
    m_window->setView(2, false);
    // Still the panel of the last case: the edited record alone changes nothing on screen. The
    // forced call below then brings in both panels.
    EXPECT_EQ(innerPanels(), (QList<int>{1}));
    m_window->setView(2, true);
    EXPECT_EQ(innerPanels(), (QList<int>{1, 2}));
}

TEST_F(UberWindowLayoutTest, TurningMovesBetweenAModeAndItsTurnedForm)
{
    // Turning adds 4 to modes 0 to 3 and takes 4 from the others: 7 becomes 3, 0 becomes 4. The
    // second pair starts in the mode where the first ended.
    const std::pair<int, int> turns[] = {{7, 3}, {3, 7}, {1, 5}, {5, 1}, {0, 4}};
    for (const auto &[from, to] : turns) {
        SCOPED_TRACE(from);
        m_window->setView(from, false);
        m_window->toggleOrientation();
        EXPECT_EQ(m_window->viewMode(), to);
        EXPECT_EQ(m_window->innerSplitter()->orientation(), to > 3 ? Qt::Vertical : Qt::Horizontal);
    }
}

TEST_F(UberWindowLayoutTest, AWindowOfItsOwnTakesItsModesSizeUnlessMaximized)
{
    // Both sizes above the least the organize tool box lets the window take.
    ModeSettings::modes()[1].size = QSize(860, 620);
    ModeSettings::modes()[5].size = QSize(800, 600);
    showIn(1);
    EXPECT_EQ(m_window->size(), QSize(860, 620));
    m_window->setView(5, false);
    EXPECT_EQ(m_window->size(), QSize(800, 600));
    m_window->showMaximized();
    // The window system may confirm maximizing later, so the state is polled, not read once.
    QTRY_VERIFY(m_window->isMaximized());
    m_window->setView(1, false);
    // Gives a late resize time to arrive; checked at once, the size could pass before a wrong
    // change took effect.
    QTest::qWait(100);
    EXPECT_TRUE(m_window->isMaximized());
    // Whenever the platform gives the maximized size, mode 1's size is not taken.
    EXPECT_NE(m_window->size(), QSize(860, 620));
    // Recording the maximized window keeps the size the mode had.
    m_window->saveView();
    // The record keeps 860 by 620 although the window is larger now, so there is a normal size to
    // go back to. The splitter sizes are recorded all the same.
    EXPECT_EQ(ModeSettings::modes()[1].size, QSize(860, 620));
    EXPECT_EQ(ModeSettings::modes()[1].outerSizes, m_window->outerSplitter()->sizes());
}

TEST_F(UberWindowLayoutTest, ResizingPanelsRecordsTheLayoutOncePerPassAndTheTurnedFlag)
{
    // Modes 5 and 1 write the same key alt1, and 4 and 0 write alt0, so each pair shows the flag
    // as true and then as false.
    const std::pair<int, bool> cases[] = {{5, true}, {1, false}, {4, true}, {0, false}};
    for (const auto &[mode, turned] : cases) {
        SCOPED_TRACE(mode);
        showIn(mode);
        // Removed after the showing, which may have recorded the layout itself; a key found at the
        // end was written by the resizes below.
        store().remove(QStringLiteral("/UberWindow/alt%1").arg(mode % 4));
        store().remove(QStringLiteral("/UberWindow/outerGeometry"));
        TimerCounter timers;
        m_window->installEventFilter(&timers);
        QWidget *organize = m_window->getPanel(0);
        // The widths run from 150 to 249, each different from the one before, because resizing to
        // an unchanged size sends no resize event.
        for (int i = 0; i < 100; ++i)
            organize->resize(150 + i, organize->height());
        // The request is noted while the resizes happen; the saving itself waits for the event
        // loop.
        EXPECT_TRUE(m_window->layoutSavePending());
        QCoreApplication::processEvents();
        m_window->removeEventFilter(&timers);
        // A hundred resizes share one timer event. A timer for each would give 100 here and write
        // the settings as often.
        EXPECT_EQ(timers.count, 1);
        EXPECT_FALSE(m_window->layoutSavePending());
        EXPECT_EQ(ModeSettings::modes()[mode].outerSizes, m_window->outerSplitter()->sizes());
        EXPECT_EQ(ModeSettings::modes()[mode].size, m_window->size());
        // Must come before the value is read: a missing key reads as false and would pass for
        // modes 1 and 0.
        ASSERT_TRUE(store().contains(QStringLiteral("/UberWindow/alt%1").arg(mode % 4)));
        EXPECT_EQ(store().value(QStringLiteral("/UberWindow/alt%1").arg(mode % 4)).toBool(), turned);
        EXPECT_TRUE(store().contains(QStringLiteral("/UberWindow/outerGeometry")));
    }
}

TEST_F(UberWindowLayoutTest, TheLayoutPreferenceHoldsTheLayoutFixed)
{
    showIn(1);
    store().setValue(QStringLiteral("/Preferences/layout"), true);
    store().remove(QStringLiteral("/UberWindow/alt1"));
    store().remove(QStringLiteral("/UberWindow/outerGeometry"));
    // A copy, not a reference; a reference would change along with the shared record and the
    // comparison below would prove nothing.
    const ModeSettings before = ModeSettings::modes()[1];
    m_window->getPanel(0)->resize(222, m_window->getPanel(0)->height());
    m_window->resize(m_window->width() + 50, m_window->height());
    // Checked before the loop runs: with the preference on, the save is not even requested,
    // neither for the panel nor for the window's own resize.
    EXPECT_FALSE(m_window->layoutSavePending());
    QCoreApplication::processEvents();
    EXPECT_EQ(ModeSettings::modes()[1], before);
    EXPECT_FALSE(store().contains(QStringLiteral("/UberWindow/alt1")));
    EXPECT_FALSE(store().contains(QStringLiteral("/UberWindow/outerGeometry")));
}

TEST_F(UberWindowLayoutTest, ResetViewAppliesTheFactoryLayoutOfTheMode)
{
    ModeSettings::modes()[6].hidden = {true, true, false};
    showIn(6);
    // Makes sure the hidden flag took effect, so that the reset has something to undo.
    ASSERT_TRUE(m_window->getPanel(1)->isHidden());
    m_window->resetView();
    // A separate record filled from the same defaults, to compare with the shared one that
    // resetView is expected to rewrite.
    ModeSettings factory;
    factory.loadDefaultConfig(6);
    EXPECT_EQ(ModeSettings::modes()[6].hidden, factory.hidden);
    EXPECT_FALSE(m_window->getPanel(0)->isHidden());
    EXPECT_FALSE(m_window->getPanel(1)->isHidden());
}

TEST_F(UberWindowLayoutTest, PanelActionsNameTheirPanelByNumber)
{
    showIn(1);
    // "organize" is a second name for panel 0. The object name is the action's one link to a
    // panel.
    const std::pair<const char *, int> actions[] = {{"2", 2}, {"1", 1}, {"0", 0}, {"organize", 0}};
    for (const auto &[name, panel] : actions) {
        SCOPED_TRACE(name);
        QAction action;
        action.setObjectName(QString::fromLatin1(name));
        action.setCheckable(true);
        // Checked before connecting, so this does not reach the slot. Since toggled is sent on a
        // change of state, the later setChecked(false) is sure to send it.
        action.setChecked(true);
        QObject::connect(&action, &QAction::toggled, m_window.get(), &UberWindow::doPanel);
        action.setChecked(false);
        EXPECT_TRUE(m_window->getPanel(panel)->isHidden());
        action.setChecked(true);
        EXPECT_FALSE(m_window->getPanel(panel)->isHidden());
    }
}

struct ParseCase
{
    QString stored;
    QList<HID> hids;
};

TEST_F(UberWindowLayoutTest, TheStoredSelectionSkipsEntriesThatAreNotTwoNumbers)
{
    // Entries are "database,id" joined by "|". In the third case "x,3" has a letter, "4" one
    // field, "5,6,7" three and ",8" an empty one, which leaves 1,2 and 9,10. The second case holds
    // the largest unsigned 64-bit number, so a signed parse would lose it, yet "-1" is refused.
    const ParseCase cases[] = {
            {"1,2|3,4", {HID(1, 2), HID(3, 4)}},
            {"18446744073709551615,7", {HID(18446744073709551615ull, 7)}},
            {"1,2|x,3|4|5,6,7|,8|9,10", {HID(1, 2), HID(9, 10)}},
            {"||1,2||", {HID(1, 2)}},
            {"-1,2|1.5,2", {}},
            {"", {}},
    };
    for (const ParseCase &c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        EXPECT_EQ(UberWindow::parseSelection(c.stored), c.hids);
    }
    // Without a selection a stored hot record is not taken.
    store().setValue(QStringLiteral("/UberWindow/thumbViewSelection"), QString());
    // A well-formed record, so that the empty selection is the one reason for dropping it.
    store().setValue(QStringLiteral("/UberWindow/thumbViewHotness"), QStringLiteral("1,2"));
    m_window->restoreSettings();
    EXPECT_TRUE(m_window->thumbView()->pendingSelection().isEmpty());
    EXPECT_TRUE(m_window->thumbView()->pendingHot().isNull());
}

TEST_F(UberWindowLayoutTest, TheSelectionAndItsHotRecordComeBackAfterARestart)
{
    installFolderImportJobMaker();
    const QString shown = QDir(folder()).filePath(QStringLiteral("Restart"));
    ASSERT_TRUE(QDir().mkpath(shown));
    ASSERT_TRUE(layouttest::writePictures(shown, 4));
    showIn(1);
    ASSERT_TRUE(layouttest::browseAndWait(*m_window, shown, 4));
    ThumbView *view = m_window->thumbView();
    const QList<HID> &laidOut = view->hidList();
    ASSERT_GE(laidOut.size(), 4);
    // Three picked; the one added last is hot.
    view->activateThumb(laidOut[0], Qt::NoModifier);
    // Control adds to the selection, where a plain activation starts a new one. The picks go 0, 3,
    // 1, out of layout order.
    view->activateThumb(laidOut[3], Qt::ControlModifier);
    view->activateThumb(laidOut[1], Qt::ControlModifier);
    QList<HID> selected;
    HID hot;
    // The order found here is the one the stored text and the restored selection are held to
    // further down.
    for (const SelectionRecord &record : view->selected()->selected()) {
        selected << record.hid();
        if (record.isHot())
            hot = record.hid();
    }
    ASSERT_EQ(selected.size(), 3);
    m_window->saveSettings();
    const QStringList entries = store().value(QStringLiteral("/UberWindow/thumbViewSelection")).toString().split(u'|');
    ASSERT_EQ(entries.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(entries[i], QStringLiteral("%1,%2").arg(selected[i].database()).arg(selected[i].id()));
    // Without a hot record indexOf would give -1 and the lookup in entries below would run out of
    // range.
    ASSERT_TRUE(hot.isValid());
    EXPECT_EQ(store().value(QStringLiteral("/UberWindow/thumbViewHotness")).toString(),
              entries[selected.indexOf(hot)]);

    // The new window is built before the assignment deletes the old one. The pointer view belongs
    // to the old window, so the code from here on asks m_window again.
    m_window = std::make_unique<UberWindow>();
    m_window->restoreSettings();
    // Nothing is laid out yet, so the restored HIDs wait as pending until the folder's thumbnails
    // are there.
    EXPECT_EQ(m_window->thumbView()->pendingSelection(), selected);
    showIn(1);
    ASSERT_TRUE(layouttest::browseAndWait(*m_window, shown, 4));
    QTRY_COMPARE(m_window->thumbView()->selected()->selected().size(), 3);
    QList<HID> back;
    HID hotBack;
    for (const SelectionRecord &record : m_window->thumbView()->selected()->selected()) {
        back << record.hid();
        if (record.isHot())
            hotBack = record.hid();
    }
    EXPECT_EQ(back, selected);
    EXPECT_EQ(hotBack, hot);
    // The pending list is used up once applied.
    EXPECT_TRUE(m_window->thumbView()->pendingSelection().isEmpty());

    // An empty selection is stored as empty texts.
    m_window->thumbView()->activateThumb(HID(), Qt::NoModifier);
    // Activating a null HID without a modifier has just cleared the selection. The keys still held
    // the three entries, so empty text shows that this save replaced them.
    m_window->saveSettings();
    EXPECT_EQ(store().value(QStringLiteral("/UberWindow/thumbViewSelection")).toString(), QString());
    EXPECT_EQ(store().value(QStringLiteral("/UberWindow/thumbViewHotness")).toString(), QString());
}

// The browse layout in both orientations and the image beside the organize panel, over a
// folder of pictures with one selected; kept as screenshots ("@2x" at device pixel ratio 2).
TEST_F(UberWindowLayoutTest, ScreenshotsOfTheBrowseLayoutsAndTheImageLayout)
{
    installFolderImportJobMaker();
    const QString shown = QDir(folder()).filePath(QStringLiteral("Pictures"));
    ASSERT_TRUE(QDir().mkpath(shown));
    // Pictures of a camera's proportions, large enough for the image view to show them whole.
    for (int i = 0; i < 6; ++i) {
        QImage picture(900, 600, QImage::Format_RGB32);
        // Red rises along x, shifted by 40 per picture and wrapped at 256 so that the pictures
        // differ: at x = 450 picture 0 has 127, and picture 5 has 127 + 200 = 327, wrapped to 71.
        // Green stays below 256 by itself.
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                picture.setPixel(x, y, qRgb((x * 255 / 900 + 40 * i) % 256, y * 255 / 600, 140));
        ASSERT_TRUE(picture.save(QDir(shown).filePath(QStringLiteral("IMG_%1.JPG").arg(i)), "JPG"));
    }
    // One size for the three modes, so the screenshots come out alike in size.
    for (int mode : {1, 5, 0})
        ModeSettings::modes()[mode].size = QSize(1100, 700);
    showIn(1);
    ASSERT_TRUE(layouttest::browseAndWait(*m_window, shown, 6));
    m_window->thumbView()->selectNext();
    // Mode 1 is applied already and its unforced call changes nothing; modes 5 and 0 then switch
    // the same window, with the selection made above.
    for (int mode : {1, 5, 0}) {
        SCOPED_TRACE(mode);
        m_window->setView(mode, false);
        // The image view draws the picture at its new size a moment later.
        QTest::qWait(1500);
        EXPECT_EQ(m_window->getPanel(1)->isHidden(), mode == 0);
        // An empty result counts as failure. The picture's content is not compared with anything.
        EXPECT_FALSE(lumoratest::saveScreenshotAtRatio(m_window.get(), QStringLiteral("UberWindow-mode%1").arg(mode)).isEmpty());
    }
}

} // namespace
