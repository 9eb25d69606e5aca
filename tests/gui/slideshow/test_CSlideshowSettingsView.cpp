// The slideshow settings panel: filling its controls writes nothing back, the sliders' mapping of
// seconds (truncating), the clamping of stored values beyond a control's range, the auto-advance
// box's enabling, the slider and box of one value driving each other and the setting, adding and
// removing metadata fields, and Play with and without full screen; with a screenshot.

#include "SlideshowTestSupport.h"

#include "CSlideshowSettingsView.h"
#include "IptcDataDisplay.h"
#include "Screenshot.h"

#include <QApplication>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStringListModel>

namespace {

using namespace slideshowtest;

// A panel whose metadata chooser answers what the test gives it.
class ChoosingView : public CSlideshowSettingsView
{
public:
    using CSlideshowSettingsView::CSlideshowSettingsView;
    // addExifAction gets its field names from this answer, so a test fills chosen before it calls
    // the action. An empty list acts as a cancelled choice.
    QStringList chooseExifFields() override { return chosen; }
    QStringList chosen;
};

class SettingsViewTest : public SlideshowTest
{
protected:
    // Building the panel fills its controls from the controller's settings, so a test that checks
    // the filling sets its values before calling this. The returned pointer is the panel's owner.
    std::unique_ptr<ChoosingView> panelOf(CSlideshowController &show)
    {
        return std::make_unique<ChoosingView>(nullptr, &show);
    }
};

TEST_F(SettingsViewTest, FillingShowsTheSettingsAndWritesNothingBack)
{
    CSlideshowController &show = controller();
    CSlideshowSettings &settings = *show.settings();
    // 500 lies past the pad controls' end of 300, while the frame width of 12 below is within
    // range, so one panel shows both a clamped and an unclamped value.
    settings.setLeftPad(500);
    settings.setFrameWidth(12);
    settings.setTitle(QStringLiteral("Autumn"));
    settings.setExifPosition(CSlideshowSettings::kMidLeft);
    settings.setDoAutoAdvance(false);
    // Created after the setters so that it counts nothing but what building the panel causes. A
    // control that sent its clamped 300 back to the left pad would raise the count above 0.
    QSignalSpy changes(&settings, &CSlideshowSettings::settingsChanged);
    auto panel = panelOf(show);
    EXPECT_EQ(changes.count(), 0);
    const Ui_SlideshowLayout &layout = panel->layoutForm();
    // Beyond the controls' range the controls show their end; the setting keeps its value.
    EXPECT_EQ(layout.sldrBackgroundLeft->value(), 300);
    EXPECT_EQ(layout.txtBackgroundLeft->value(), 300);
    EXPECT_EQ(settings.leftPad(), 500);
    EXPECT_EQ(layout.txtFrameWidth->value(), 12);
    EXPECT_EQ(panel->titleForm().txtTitle->text(), QStringLiteral("Autumn"));
    EXPECT_EQ(panel->exifForm().positionGrid->position(), int(CSlideshowSettings::kMidLeft));
    // Auto-advance off: the box is unchecked and drives the label and slider, not the number box.
    const Ui_SlideshowPlayback &playback = panel->playbackForm();
    EXPECT_FALSE(playback.chkAutoAdvance->isChecked());
    EXPECT_FALSE(playback.label->isEnabled());
    EXPECT_FALSE(playback.sldrSlideDuration->isEnabled());
    EXPECT_TRUE(playback.txtSlideDuration->isEnabled());
    // The metadata list shows the fields' display names in the setting's order.
    const IptcDataDisplay display;
    // The expected names come from the setting itself, so the check does not depend on which
    // fields it holds, only on the same names in the same order.
    QStringList names;
    for (const QString &field : settings.exifProperties())
        names << display.getDisplayName(field);
    EXPECT_EQ(qobject_cast<QStringListModel *>(panel->exifForm().listView->model())->stringList(), names);
    EXPECT_EQ(panel->playButton()->text(), QStringLiteral("Play"));
    EXPECT_TRUE(panel->fullScreenBox()->isChecked());
}

TEST_F(SettingsViewTest, SlideTimesMapToSliderPositionsTruncating)
{
    struct Case
    {
        // One second is 100 slider positions and the fraction is cut off. 0.29 * 100 is
        // 28.999999999999996 in a double, which gives position 28, while the box rounds to two
        // decimals and still shows 0.29.
        double seconds;
        int position;
        const char *box;
    } cases[] = {{1.0, 100, "1.00"}, {12.34, 1234, "12.34"}, {0.29, 28, "0.29"}, {30.0, 3000, "30.00"}, {0.0, 0, "0.00"}};
    CSlideshowController &show = controller();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.seconds);
        // Set before the panel exists, because the filling is what is tested; each case gets a new
        // panel.
        show.settings()->setSlideTime(c.seconds);
        auto panel = panelOf(show);
        EXPECT_EQ(panel->playbackForm().sldrSlideDuration->value(), c.position);
        EXPECT_EQ(panel->playbackForm().txtSlideDuration->text(), QString::fromLatin1(c.box));
        // Exact equality is intended: if the slider wrote its position back, 0.29 would become 28
        // / 100 = 0.28.
        EXPECT_EQ(show.settings()->slideTime(), c.seconds) << "the setting keeps its own value";
    }
}

TEST_F(SettingsViewTest, ASliderAndItsBoxDriveEachOtherAndTheSetting)
{
    CSlideshowController &show = controller();
    auto panel = panelOf(show);
    // The panel has to be visible before a box in it can take the keyboard focus further down.
    panel->show();
    const Ui_SlideshowPlayback &playback = panel->playbackForm();
    // Position 1500 is 1500 / 100 = 15 seconds, which a double holds exactly, so the setting can
    // be compared with EXPECT_EQ.
    playback.sldrSlideDuration->setValue(1500);
    EXPECT_EQ(playback.txtSlideDuration->text(), QStringLiteral("15.00"));
    EXPECT_EQ(show.settings()->slideTime(), 15.0);

    const Ui_SlideshowLayout &layout = panel->layoutForm();
    layout.txtFrameWidth->setFocus();
    // With the old text selected, the first typed digit replaces it; otherwise the digits would be
    // added to the number already there.
    layout.txtFrameWidth->selectAll();
    QTest::keyClicks(layout.txtFrameWidth, QStringLiteral("40"));
    EXPECT_EQ(layout.sldrFrameWidth->value(), 40);
    EXPECT_EQ(show.settings()->frameWidth(), 40);
    // No value above 99 is taken.
    layout.txtFrameWidth->selectAll();
    // Typing 140 passes through 1 and 14 before the last digit would go over the limit. The checks
    // give only the upper bound, so they do not depend on which digits the box keeps.
    QTest::keyClicks(layout.txtFrameWidth, QStringLiteral("140"));
    EXPECT_LE(layout.txtFrameWidth->value(), 99);
    EXPECT_LE(show.settings()->frameWidth(), 99);

    layout.sldrBackgroundTop->setValue(77);
    EXPECT_EQ(layout.txtBackgroundTop->value(), 77);
    EXPECT_EQ(show.settings()->topPad(), 77);
    // The cells of the grid are found by object name, and click() acts as a user's click would, so
    // the whole way from cell to setting is covered.
    panel->titleForm().positionGrid->findChild<QRadioButton *>(QStringLiteral("position20"))->click();
    EXPECT_EQ(show.settings()->titlePosition(), CSlideshowSettings::kBottomCenter);
}

TEST_F(SettingsViewTest, AddingSkipsListedFieldsAndRemovingTakesTheSelectedRows)
{
    CSlideshowController &show = controller();
    // Nothing sets the fields before the first addition, so these must be the ones the settings
    // start with, in this order. A change to that default list has to be repeated here.
    const QStringList four = {QStringLiteral("TIFFTAG_ISO"), QStringLiteral("TIFFTAG_EXPOSEURETIME"),
                              QStringLiteral("TIFFTAG_FNUMBER"), QStringLiteral("TIFFTAG_FOCALLENGTH")};
    auto panel = panelOf(show);
    // TIFFTAG_ISO is already listed, so two of the three names are appended, after the existing
    // ones and in the order chosen: 4 + 2 = 6.
    panel->chosen = {QStringLiteral("filename"), QStringLiteral("TIFFTAG_ISO"), QStringLiteral("fullfilename")};
    panel->addExifAction();
    const QStringList six = four + QStringList{QStringLiteral("filename"), QStringLiteral("fullfilename")};
    EXPECT_EQ(show.settings()->exifProperties(), six);
    QSignalSpy changes(show.settings(), &CSlideshowSettings::settingsChanged);
    panel->chosen = {};
    panel->addExifAction();
    EXPECT_EQ(changes.count(), 1) << "a cancelled choice still writes the unchanged list";

    show.settings()->setExifProperties(four);
    // The list had six rows after the addition; refilling it makes the row numbers below count
    // within the four fields just set.
    panel->updateExifList();
    QListView *list = panel->exifForm().listView;
    // Rows 2 and 0 are selected in that order, and both numbers refer to the list before any
    // removal. Taking out row 0 first and then row 2 of the shortened list would wrongly leave
    // four[1] and four[2].
    list->selectionModel()->select(list->model()->index(2, 0), QItemSelectionModel::Select);
    list->selectionModel()->select(list->model()->index(0, 0), QItemSelectionModel::Select);
    panel->removeExifAction();
    EXPECT_EQ(show.settings()->exifProperties(), (QStringList{four[1], four[3]}));
    EXPECT_EQ(list->model()->rowCount(), 2);
}

TEST_F(SettingsViewTest, PlayStartsInTheWindowOrFullScreenAndStopsLeavingFullScreen)
{
    makeVersions(2);
    CSlideshowController &show = controller();
    show.setVersionList(m_versions);
    auto panel = panelOf(show);
    // The box starts checked, so playing in the window needs it cleared first.
    panel->fullScreenBox()->setChecked(false);
    panel->playButton()->click();
    EXPECT_TRUE(show.isPlaying());
    EXPECT_FALSE(show.isFullScreen());
    EXPECT_EQ(panel->playButton()->text(), QStringLiteral("Stop"));
    panel->playButton()->click();
    EXPECT_FALSE(show.isPlaying());
    EXPECT_EQ(panel->playButton()->text(), QStringLiteral("Play"));

    panel->fullScreenBox()->setChecked(true);
    panel->playButton()->click();
    EXPECT_TRUE(show.isFullScreen());
    // Stopping leaves full screen whatever the box says now.
    panel->fullScreenBox()->setChecked(false);
    panel->playButton()->click();
    EXPECT_FALSE(show.isPlaying());
    EXPECT_FALSE(show.isFullScreen());
    // A show stopped from the view resets the button too.
    panel->playButton()->click();
    // Here the controller ends the show without a click on the button, so the text can return to
    // Play only if the panel follows the controller's state.
    show.stopShow();
    EXPECT_EQ(panel->playButton()->text(), QStringLiteral("Play"));
}

TEST_F(SettingsViewTest, AStoredPlacementThatIsNoneOfTheNineChecksNoCell)
{
    CSlideshowController &show = controller();
    // The cast makes a value outside the enumeration's placements, and the setter is expected to
    // accept it as it is.
    show.settings()->setTitlePosition(CSlideshowSettings::ePosition(-1));
    auto panel = panelOf(show);
    for (QRadioButton *cell : panel->titleForm().positionGrid->findChildren<QRadioButton *>())
        EXPECT_FALSE(cell->isChecked()) << cell->objectName().toStdString();
    // A click has to work from the state with no cell checked too, and it replaces the odd value
    // with a regular placement.
    panel->titleForm().positionGrid->findChild<QRadioButton *>(QStringLiteral("position9"))->click();
    EXPECT_EQ(show.settings()->titlePosition(), CSlideshowSettings::kTopLeft);
}

TEST_F(SettingsViewTest, TabWalksTheLayoutFormInRowOrder)
{
    CSlideshowController &show = controller();
    auto panel = panelOf(show);
    panel->resize(320, 900);
    panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    // QApplication::focusWidget() is null unless a window of the application is active, so the
    // window is exposed and activated before the first control gets the focus.
    panel->activateWindow();
    panel->layoutForm().chkFrame->setFocus();
    QStringList visited;
    // The name is noted before Tab is pressed, so the first entry is chkFrame itself. The form has
    // 16 stops, and the 17th entry shows where Tab goes on leaving it.
    for (int i = 0; i < 17; ++i) {
        ASSERT_TRUE(QApplication::focusWidget());
        visited << QApplication::focusWidget()->objectName();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    // Each value's slider then its box; the colour wells on their rows; then the next panel's
    // disclosure triangle.
    EXPECT_EQ(visited, (QStringList{"chkFrame", "clrFrame", "sldrFrameWidth", "txtFrameWidth", "sldrFrameHeight",
                                    "txtFrameHeight", "clrBackground", "sldrBackgroundLeft", "txtBackgroundLeft",
                                    "sldrBackgroundRight", "txtBackgroundRight", "sldrBackgroundTop", "txtBackgroundTop",
                                    "sldrBackgroundBottom", "txtBackgroundBottom", "chkShowGuides", "dwidget_disclose"}));
}

TEST_F(SettingsViewTest, Screenshot)
{
    CSlideshowController &show = controller();
    auto panel = panelOf(show);
    panel->resize(panel->sizeHint().expandedTo(QSize(300, 900)));
    panel->show();
    // Runs the event loop briefly so that the panel is laid out and painted before it is saved.
    // The test itself checks nothing about the picture.
    QTest::qWait(20);
    lumoratest::saveScreenshotAtRatio(panel.get(), QStringLiteral("SlideshowSettingsView"));
}

} // namespace
