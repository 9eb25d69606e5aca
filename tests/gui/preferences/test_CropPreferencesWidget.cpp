// The Cropping page: the overlay values, the presets file read and rewritten whole, the names
// the presets get, and what happens when the file cannot be written.

#include "PreferencePagesTestSupport.h"
#include "PreferencesTestSupport.h"

#include "CropPreferencesWidget.h"
#include "LockedFolder.h"
#include "ScriptedPrompter.h"

#include <QFile>
#include <QSettings>

namespace {

// Fixture for the Cropping page that answers the page's two static hooks itself. Reloads of the
// crop tool are counted in m_reloads, and the preset editor is replaced by names taken from
// m_edits. The tests write the presets file as raw bytes, drive a page through load, edit and
// save, then compare the bytes, the list rows and the reload count.
class CropPageTest : public preferencestest::PreferencesTest
{
protected:
    void SetUp() override
    {
        PreferencesTest::SetUp();
        CropPreferencesWidget::hooks().reloadCropTool = [this] { ++m_reloads; };
        // An empty queue plays a cancelled editor. An accepted edit replaces the name alone, so a
        // new preset keeps the values the page gave it, which is why added presets end up in the
        // file as 4;3;300;Aspect.
        CropPreferencesWidget::hooks().editPreset = [this](QWidget *, CropSettings &preset) {
            if (m_edits.isEmpty())
                return false;
            const QString name = m_edits.takeFirst();
            preset.name = name;
            return true;
        };
    }
    void TearDown() override
    {
        // The hooks are reached through a static call and their lambdas hold this fixture's
        // pointer, so they are reset before the fixture goes away.
        CropPreferencesWidget::hooks() = {};
        PreferencesTest::TearDown();
    }

    QString presetsFile() const { return m_home.filePath(QStringLiteral("locale/en/cropsize.txt")); }
    // WriteOnly truncates, so each call replaces the whole file. A failed ASSERT here returns from
    // this helper only; the calling test goes on.
    void writePresets(const QByteArray &bytes)
    {
        QFile file(presetsFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    QByteArray presetsBytes() const { return lumoratest::readBytes(presetsFile()); }
    QStringList names(const CropPreferencesWidget &page) const
    {
        QStringList shown;
        for (int row = 0; row < page.m_sizeList->count(); ++row)
            shown << page.m_sizeList->item(row)->text();
        return shown;
    }

    // The names the scripted preset editor answers with, one per accepted edit.
    QStringList m_edits;
    int m_reloads = 0;
    lumoratest::ScriptedPrompter m_prompter;
};

TEST_F(CropPageTest, ThePresetsFileIsReadAndWrittenBackWholeWithoutItsBadLines)
{
    // Of these lines only the first and the last are presets. The empty line, the one without
    // fields and the one of blanks get no row, so two names are left.
    writePresets("4 x 6;6;4;300;Aspect\n\nnot a preset\n   \nSquare;800;800;72;Size\n");
    CropPreferencesWidget page(nullptr, nullptr, {});
    page.loadSettings();
    EXPECT_EQ(names(page), (QStringList{QStringLiteral("4 x 6"), QStringLiteral("Square")}));
    EXPECT_EQ(page.m_sizeList->currentRow(), 0);
    EXPECT_TRUE(page.m_editButton->isEnabled());
    EXPECT_TRUE(page.m_deleteButton->isEnabled());

    // An apply without changes leaves the file alone and tells the crop panel nothing.
    page.saveSettings();
    EXPECT_EQ(m_reloads, 0);
    EXPECT_TRUE(presetsBytes().contains("not a preset"));

    m_edits << QStringLiteral("Wide");
    page.addNew();
    page.saveSettings();
    // The save after an edit writes the file from the list, so the bad lines that survived the
    // unchanged apply are gone now and the new preset comes last.
    EXPECT_EQ(presetsBytes(), QByteArray("4 x 6;6;4;300;Aspect\nSquare;800;800;72;Size\nWide;4;3;300;Aspect\n"));
    EXPECT_EQ(m_reloads, 1);
    EXPECT_FALSE(page.changed());
}

// Each case loads its own file into a fresh page, makes one accepted edit and compares all the
// names. In the second case "Portrait" and "Portrait_1" are both taken, so the new preset becomes
// "Portrait_2".
TEST_F(CropPageTest, NewAndRenamedPresetsTakeTheFirstFreeNumber)
{
    struct Case
    {
        const char *file;
        int editedRow; // -1: a new preset
        const char *name;
        QStringList expected;
    };
    const Case cases[] = {
            {"Portrait;2;3;300;Aspect\n", -1, "Portrait", {"Portrait", "Portrait_1"}},
            {"Portrait;2;3;300;Aspect\nPortrait_1;2;3;300;Aspect\n", -1, "Portrait",
             {"Portrait", "Portrait_1", "Portrait_2"}},
            // The edited row still counts with its old name.
            {"A;1;1;300;Aspect\nA_1;1;1;300;Aspect\n", 1, "A", {"A", "A_2"}},
            // An edit that keeps the name runs no check, even beside a row of the same name.
            {"A;1;1;300;Aspect\nA;2;1;300;Aspect\n", 1, "A", {"A", "A"}},
            {"A;1;1;300;Aspect\n", -1, "B", {"A", "B"}},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.file);
        writePresets(test.file);
        CropPreferencesWidget page(nullptr, nullptr, {});
        page.loadSettings();
        m_edits << QString::fromLatin1(test.name);
        if (test.editedRow < 0) {
            page.addNew();
        } else {
            // Loading makes row 0 current and editCurrent works on the current row, so the row to
            // rename has to be chosen first.
            page.m_sizeList->setCurrentRow(test.editedRow);
            page.editCurrent();
        }
        EXPECT_EQ(names(page), test.expected);
        // Holds for the case that keeps its name too: an accepted edit counts as a change whether
        // or not the name differs.
        EXPECT_TRUE(page.changed());
    }
}

TEST_F(CropPageTest, ACancelledEditChangesNothingAndRemovingTheLastRowDisablesItsButtons)
{
    writePresets("A;1;1;300;Aspect\n");
    CropPreferencesWidget page(nullptr, nullptr, {});
    page.loadSettings();
    // m_edits is empty, so the editor hook returns false for both calls: the edit leaves row 0
    // alone and the new preset is not added.
    page.editCurrent();
    page.addNew();
    EXPECT_FALSE(page.changed());
    page.removeCurrent();
    EXPECT_TRUE(names(page).isEmpty());
    EXPECT_TRUE(page.m_newButton->isEnabled());
    EXPECT_FALSE(page.m_editButton->isEnabled());
    EXPECT_FALSE(page.m_deleteButton->isEnabled());
    // Removing the only preset is a change like any other, so the save writes a file of zero bytes
    // and does not keep the old line.
    page.saveSettings();
    EXPECT_EQ(presetsBytes(), QByteArray());
}

TEST_F(CropPageTest, AMissingLanguageFolderIsMade)
{
    // With the folder gone, loading finds no presets and shows an empty list. The save then has to
    // make locale/en before it can write the file.
    ASSERT_TRUE(QDir(m_home.filePath(QStringLiteral("locale/en"))).removeRecursively());
    CropPreferencesWidget page(nullptr, nullptr, {});
    page.loadSettings();
    EXPECT_TRUE(names(page).isEmpty());
    m_edits << QStringLiteral("Square");
    page.addNew();
    page.saveSettings();
    EXPECT_EQ(presetsBytes(), QByteArray("Square;4;3;300;Aspect\n"));
    EXPECT_EQ(m_reloads, 1);
}

TEST_F(CropPageTest, AFileThatCannotBeWrittenTellsTheUserAndKeepsTheEdits)
{
    writePresets("A;1;1;300;Aspect\n");
    // The file stays readable, so the page still loads its preset; only writing is refused.
    ASSERT_TRUE(QFile::setPermissions(presetsFile(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    CropPreferencesWidget page(nullptr, nullptr, {});
    page.loadSettings();
    m_edits << QStringLiteral("B");
    page.addNew();
    {
        // Root writes over a read-only file, so the folder is locked too.
        lumoratest::LockedFolder locked(m_home.filePath(QStringLiteral("locale/en")));
        if (!locked.locked())
            GTEST_SKIP() << "the presets folder cannot be locked here";
        page.saveSettings();
        // Fatal on purpose: the next line takes the first warning, which must exist.
        ASSERT_EQ(m_prompter.warnings().size(), 1);
        EXPECT_TRUE(m_prompter.warnings().first().contains(presetsFile()));
        // A failed save leaves everything ready for another try: the old bytes stay on disk, the
        // crop tool is not told to reload, the page still counts as changed and the list keeps the
        // unsaved preset.
        EXPECT_EQ(presetsBytes(), QByteArray("A;1;1;300;Aspect\n"));
        EXPECT_EQ(m_reloads, 0);
        EXPECT_TRUE(page.changed());
        EXPECT_EQ(names(page), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    }
    // Once the file can be written, the next apply stores the kept edits.
    ASSERT_TRUE(QFile::setPermissions(presetsFile(), QFile::ReadOwner | QFile::WriteOwner));
    page.saveSettings();
    EXPECT_EQ(presetsBytes(), QByteArray("A;1;1;300;Aspect\nB;4;3;300;Aspect\n"));
    EXPECT_EQ(m_reloads, 1);
}

TEST_F(CropPageTest, TheOverlayValuesAreShownAndStoredAtEveryApply)
{
    QSettings &settings = *(*m_globals)->appSettings();
    (*m_globals)->preferences().cropOpacity = 37.9f;
    (*m_globals)->preferences().cropGridSize = 5;
    (*m_globals)->preferences().cropFrameOn = 2;
    (*m_globals)->preferences().cropGridOn = 1;
    (*m_globals)->preferences().cropShowSize = 2;
    CropPreferencesWidget page(nullptr, nullptr, {});
    page.loadSettings();
    // The fraction is cut off, not rounded: 37.9 shows as 37.
    EXPECT_EQ(page.m_opacitySpin->value(), 37);
    EXPECT_EQ(page.m_divSpin->value(), 5);
    EXPECT_EQ(page.m_frameCombo->currentIndex(), 2);
    EXPECT_EQ(page.m_gridCombo->currentIndex(), 1);
    EXPECT_EQ(page.m_sizeCombo->currentIndex(), 2);
    page.m_gridCombo->setCurrentIndex(0);
    page.saveSettings();
    // The opacity was never touched on the page, yet the apply stores the shown 37 over the former
    // 37.9. Only the grid choice was edited here, but all five values are written.
    EXPECT_EQ((*m_globals)->cropOpacity(), 37.0f);
    EXPECT_EQ((*m_globals)->cropGridOn(), 0);
    // Pending changes are written out before a second settings object opens the same file.
    settings.sync();
    QSettings written(settings.fileName(), QSettings::IniFormat);
    EXPECT_EQ(written.value(QStringLiteral("/Preferences/Cropping/CropOpacity")).toDouble(), 37.0);
    EXPECT_EQ(written.value(QStringLiteral("/Preferences/Cropping/cropGridSize")).toInt(), 5);
    EXPECT_EQ(written.value(QStringLiteral("/Preferences/Cropping/cropFrameOn")).toInt(), 2);
    EXPECT_EQ(written.value(QStringLiteral("/Preferences/Cropping/cropGridOn")).toInt(), 0);
    EXPECT_EQ(written.value(QStringLiteral("/Preferences/Cropping/cropShowSize")).toInt(), 2);
}

TEST_F(CropPageTest, TabVisitsTheInputsInOrder)
{
    // One preset is needed to enable Edit and Delete; they are disabled for an empty list, and
    // Qt's Tab key passes over disabled widgets.
    writePresets("A;1;1;300;Aspect\n");
    preferencestest::expectTabChainAndScreenshot(
            PreferencesDialog::eCropPane,
            {"m_opacitySpin", "m_divSpin", "m_frameCombo", "m_gridCombo", "m_sizeCombo", "m_sizeList", "m_newButton",
             "m_editButton", "m_deleteButton"},
            QStringLiteral("PreferencesCropping"));
}

} // namespace
