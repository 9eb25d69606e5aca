// The General, Display, Color Management, Import & Cache, Renaming, Sequences, Soft Proofing and
// Default Settings pages in the dialog: each page's controls in their Tab order, a screenshot of
// each, and "Cancel" writing nothing while what "Apply" stored stays.

#include "PreferencesPagesSupport.h"

#include "CachePreferencesWidget.h"
#include "ColorPreferencesWidget.h"
#include "DisplayPreferencesWidget.h"
#include "GeneralPreferencesWidget.h"
#include "PreferencesDialog.h"
#include "RenameFormatModel.h"
#include "RenamePreferencesWidget.h"
#include "Screenshot.h"
#include "SequencesModel.h"
#include "SequencesPreferencesWidget.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

namespace {

using Pane = PreferencesDialog::ePrefPane;

// Runs the dialog with its real pages over a formats file, a counters file and settings prepared
// for each test. A test edits through the pages' own controls and models, ends the dialog, then
// compares what is stored with what was there before.
class PreferencesPagesTest : public preferencestest::PagesTest
{
protected:
    void SetUp() override
    {
        PagesTest::SetUp();
        (*m_globals)->setFolders(MString(m_home.path()), MString(lumoratest::defaultSystemHome()));
        // Both files are written before startRenamer(), so the renamer starts over known content:
        // two formats, and the counters "seq" at 12 and "job:Wedding" at 3.
        lumoratest::writeBytes(formatsFile(), QByteArray("Date and number|||[date]_[4seq]\nPlain|||[name]\n"));
        lumoratest::writeBytes(sequencesFile(), QByteArray("seq|||12\njob:Wedding|||3\n"));
        startRenamer();
        startWith({});
    }
    void TearDown() override
    {
        // editEveryPage() installs an asker on the class, and it would go on answering for later
        // tests if it stayed.
        RenamePreferencesWidget::setFormatAsker(nullptr);
        PagesTest::TearDown();
    }

    // Every key but the remembered page row.
    QMap<QString, QVariant> keys() const
    {
        QMap<QString, QVariant> all = storedKeys();
        // The dialog stores this row on Cancel as well, so with it in the map a cancelled dialog
        // would seem to have written something. QSettings drops a leading slash from its keys,
        // hence the name without one.
        all.remove(QStringLiteral("Preferences/lastSelectedPrefRow"));
        return all;
    }

    // An edit on each page: the click size, a clipping level, the TIFF profile, the cache
    // limit, a new format and a removed counter.
    static void editEveryPage(PreferencesDialog &dialog)
    {
        static_cast<GeneralPreferencesWidget *>(dialog.page(PreferencesDialog::eGeneralPane))->m_clickCombo->setCurrentIndex(1);
        static_cast<DisplayPreferencesWidget *>(dialog.page(PreferencesDialog::eDisplayPane))->m_shadowWarn->setValue(30);
        static_cast<ColorPreferencesWidget *>(dialog.page(PreferencesDialog::eColorPane))
                ->m_defaultTIFFProfileEdit->setText(QStringLiteral("Adobe.icm"));
        static_cast<CachePreferencesWidget *>(dialog.page(PreferencesDialog::eCachePane))->sizeSpin->setValue(2048);
        // Answers in the user's place with a name and a template, so addRenameFormat() gets a new
        // format without waiting for input. The asker stays set until TearDown().
        RenamePreferencesWidget::setFormatAsker([](QWidget *) {
            return std::optional<std::pair<QString, QString>>(std::pair{QStringLiteral("Web"), QStringLiteral("[name]_web")});
        });
        static_cast<RenamePreferencesWidget *>(dialog.page(PreferencesDialog::eRenamePane))->addRenameFormat();
        // Row 0 is "job:Wedding": the table sorts by the shown names, and "Wedding" comes before
        // "seq" because capitals sort first.
        static_cast<SequencesPreferencesWidget *>(dialog.page(PreferencesDialog::eSequencesPane))->model()->removeRow(0);
    }
};

TEST_F(PreferencesPagesTest, CancelWritesNothingAndKeepsWhatApplyStored)
{
    // The settings and both files are recorded before a dialog exists, so a write made just by
    // opening one would show up too.
    const QMap<QString, QVariant> before = keys();
    const QByteArray formats = lumoratest::readBytes(formatsFile());
    const QByteArray counters = lumoratest::readBytes(sequencesFile());
    {
        // The dialog is destroyed at the end of this block, before the comparison, so a write from
        // a page's destructor would also be noticed.
        PreferencesDialog dialog(nullptr, nullptr, false, {});
        editEveryPage(dialog);
        dialog.reject();
    }
    EXPECT_EQ(keys(), before);
    EXPECT_EQ(lumoratest::readBytes(formatsFile()), formats);
    EXPECT_EQ(lumoratest::readBytes(sequencesFile()), counters);
    {
        // The cancelled edits are gone with the first dialog, so the same edits are made again in
        // a new one and are real changes once more.
        PreferencesDialog dialog(nullptr, nullptr, false, {});
        editEveryPage(dialog);
        // Rejecting after apply() must not roll anything back. The checks below look at one value
        // for each edited page: four settings, the new line in the formats file and the counter
        // gone from its file.
        dialog.apply();
        dialog.reject();
    }
    EXPECT_EQ(stored(QStringLiteral("/Preferences/General/clicktoolsize")).toInt(), 1);
    EXPECT_EQ(stored(QStringLiteral("/Preferences/Display/shadowWarn")).toInt(), 30);
    EXPECT_EQ(stored(QStringLiteral("/Preferences/General/defaultTIFFProfile")).toString(), QStringLiteral("Adobe.icm"));
    EXPECT_EQ(stored(QStringLiteral("/Preferences/Cache/sizeLimit")).toInt(), 2048);
    // A format is one line in the file, with the name and the template separated by "|||".
    EXPECT_TRUE(QString::fromUtf8(lumoratest::readBytes(formatsFile())).contains(QStringLiteral("Web|||[name]_web")));
    EXPECT_FALSE(QString::fromUtf8(lumoratest::readBytes(sequencesFile())).contains(QStringLiteral("job:Wedding")));
}

// Tab from the page list runs through the page's controls in the form's order, then to "OK".
TEST_F(PreferencesPagesTest, EachPagesControlsAreReachedByTabInFormOrderAndShown)
{
    // One page to walk through. The screenshot name also labels failures, and the order holds the
    // object names of the controls, which must match those set on the page.
    struct Case
    {
        Pane pane;
        const char *screenshot;
        QStringList order;
    };
    // Only controls that can take the focus in this state are listed, as Tab passes over disabled
    // ones. A change to the starting settings that enables or disables a control therefore changes
    // the expected order.
    const Case cases[] = {
            {PreferencesDialog::eGeneralPane, "PreferencesGeneral",
             {"m_languageCombo", "m_userFolder_edit", "userFolder_button", "m_catalogFolder_edit", "catalogFolder_button",
              "m_clickCombo", "m_bDoAllowCatalogXMPCreation", "m_bDoCheckForUpdatesOnStartup", "m_allowHover",
              "m_hovertime", "resetWarningBtn", "resetDefaultFilesButton"}},
            {PreferencesDialog::eDisplayPane, "PreferencesDisplay",
             {"m_imageButton", "m_shadowWarn", "m_highlightWarn", "m_maxImages", "m_exifToolIptcDataSetcomboBox",
              "m_dateFormatCombo", "m_metadataViewerUpdatesOnMouseOver", "m_magRound", "m_altRowColor", "m_smallUI",
              "m_maintainZoomWhenSwitchingImages", "m_doImageViewZoomAnimation", "m_doOnlyShowHighQualityPreviews"}},
            // The monitor row is greyed while "System Default" is ticked.
            {PreferencesDialog::eColorPane, "PreferencesColor",
             {"chkSystemDefault", "m_selectJPEGProfile", "m_btnResetJPEG", "m_selectTIFFProfile", "m_btnResetTIFF"}},
            {PreferencesDialog::eCachePane, "PreferencesCache",
             {"m_makeImportPreviews", "sessionsSpin", "timeSpin", "timeCombo", "sizeSpin"}},
            {PreferencesDialog::eRenamePane, "PreferencesRenaming", {"formatTableView", "addFormatButton", "removeFormatButton"}},
            {PreferencesDialog::eSequencesPane, "PreferencesSequences", {"sequencesTableView", "removeSeqButton"}},
            // An empty list has nothing to remove.
            {PreferencesDialog::eSoftProofingPane, "PreferencesSoftProofing", {"m_formatList", "m_addButton"}},
            {PreferencesDialog::eDefaultSettingsPane, "PreferencesDefaultSettings", {"m_formatList"}},
    };
    PreferencesDialog dialog(nullptr, nullptr, false, {});
    dialog.resize(760, 560);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    // Tab moves the focus only within an active window, so without this the walk could not start.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.screenshot);
        dialog.setCurrentPane(c.pane);
        PreferencesPage *page = dialog.page(c.pane);
        // The pane has to be switched first: controls on a hidden page of the stack cannot be
        // reached by Tab.
        ASSERT_TRUE(page->isVisible());
        // The walk for the page before ended on the OK button, so the focus is put back on the
        // page list to give each case the same start.
        dialog.m_listBox->setFocus(Qt::TabFocusReason);
        QStringList reached;
        // The limit only keeps a Tab chain that never reaches OK from looping forever. The longest
        // page here has 13 controls, so 30 steps are ample, and a chain that runs on fails the
        // comparison.
        for (int step = 0; step < 30; ++step) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            // Asked for again after the key, since the widget that received Tab is no longer the
            // one with the focus.
            QWidget *focus = QApplication::focusWidget();
            if (!focus || focus == dialog.m_okButton)
                break;
            // A combo box's or spin box's line edit stands for its box.
            while (focus && focus->parentWidget() != nullptr && !c.order.contains(focus->objectName()) &&
                   focus != page)
                focus = focus->parentWidget();
            // The climb stops at the first ancestor whose name is expected, or at the page. A
            // control missing from the order is thus recorded under another name and fails the
            // comparison instead of being passed over.
            reached << (focus ? focus->objectName() : QString());
        }
        EXPECT_EQ(reached, c.order);
        // Let the Import & Cache page's figures arrive first.
        if (auto *cache = qobject_cast<CachePreferencesWidget *>(page))
            QTRY_VERIFY(!cache->currentSizeLabel->text().contains(QStringLiteral("measuring")));
        EXPECT_FALSE(lumoratest::saveScreenshotAtRatio(&dialog, QString::fromLatin1(c.screenshot)).isEmpty());
    }
}

} // namespace
