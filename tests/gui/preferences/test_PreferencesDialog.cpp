// The preferences frame over stand-in pages that log what the frame asks of them: the page list,
// the remembered row, the order of saving, and the keyboard.

#include "PreferencesTestSupport.h"

#include "PreferencesDialog.h"
#include "PreferencesPage.h"
#include "Screenshot.h"

#include <QLabel>
#include <QListWidget>
#include <QSettings>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

namespace {

using Pane = PreferencesDialog::ePrefPane;

QStringList s_log;

// Stands in for a real page: it touches no settings and only logs the two calls the frame can make
// on it. An entry in the log therefore proves that the frame made that call, since the page never
// loads itself.
class SpyPage : public PreferencesPage
{
public:
    SpyPage(QWidget *parent, QString name) : PreferencesPage(parent), m_name(std::move(name))
    {
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(new QLabel(m_name, this));
    }
    // The logged name comes from kPanes, not from the page list: the row titled "Color Management"
    // logs "load Color", and "Import & Cache" logs "load Cache".
    void loadSettings() override { s_log << QStringLiteral("load ") + m_name; }
    void saveSettings() override { s_log << QStringLiteral("save ") + m_name; }

private:
    QString m_name;
};

const std::pair<Pane, const char *> kPanes[] = {
        {PreferencesDialog::eGeneralPane, "General"},
        {PreferencesDialog::eDisplayPane, "Display"},
        {PreferencesDialog::eColorPane, "Color"},
        {PreferencesDialog::eCachePane, "Cache"},
        {PreferencesDialog::eRenamePane, "Rename"},
        {PreferencesDialog::eSequencesPane, "Sequences"},
        {PreferencesDialog::eKeyboardPane, "Keyboard"},
        {PreferencesDialog::eSoftProofingPane, "SoftProofing"},
        {PreferencesDialog::eCopySetsPane, "CopySets"},
        {PreferencesDialog::eDefaultSettingsPane, "DefaultSettings"},
        {PreferencesDialog::eCropPane, "Crop"},
        {PreferencesDialog::eExternalEditorPane, "ExternalEditor"},
        {PreferencesDialog::ePerformancePane, "Performance"},
        {PreferencesDialog::eHardwareAccelerationPane, "HardwareAcceleration"},
        {PreferencesDialog::eDevelopmentPane, "Development"},
};

// Puts a SpyPage behind each pane before a test builds its dialog. The page makers are set on the
// PreferencesDialog class, not on one dialog, so they last beyond a test and TearDown() has to
// take them back.
class PreferencesDialogTest : public preferencestest::PreferencesTest
{
protected:
    void SetUp() override
    {
        PreferencesTest::SetUp();
        // The log is shared by the tests of the process, so entries from an earlier test would
        // otherwise still be in it.
        s_log.clear();
        for (const auto &[pane, name] : kPanes) {
            // Copied into a string of its own because the maker runs later, when a dialog is built
            // and the loop is long over. The lambda captures this copy by value; before C++20 it
            // could not capture the structured binding itself.
            const QString title = QString::fromLatin1(name);
            PreferencesDialog::setPageMaker(pane, [title](PreferencesDialog *dialog) { return new SpyPage(dialog, title); });
        }
    }
    void TearDown() override
    {
        // The program's own pages come back for the other tests.
        for (const auto &[pane, name] : kPanes)
            PreferencesDialog::setPageMaker(pane, nullptr);
        PreferencesTest::TearDown();
    }

    // Tests store their starting values through this before they build a dialog, because the
    // constructor already acts on them: it decides there on the Development page and the row to
    // open.
    QSettings &settings() { return *(*m_globals)->appSettings(); }
    QStringList titles(const PreferencesDialog &dialog) const
    {
        QStringList shown;
        // Reads the rows as the user sees them, top to bottom, so a comparison checks the titles,
        // their order and their number at once.
        for (int row = 0; row < dialog.m_listBox->count(); ++row)
            shown << dialog.m_listBox->item(row)->text();
        return shown;
    }
};

} // namespace

// Fourteen pages, the fifteenth only for the developer value; each loaded as it is made, except
// the three that fill themselves.
TEST_F(PreferencesDialogTest, TheDevelopmentPageOnlyForTheDeveloperValue)
{
    // The position in this list is the row number: Copy Sets is the ninth title and so row 8,
    // External Editor is row 11, and Development would follow as row 14.
    const QStringList fourteen{QStringLiteral("General"), QStringLiteral("Display"), QStringLiteral("Color Management"),
                               QStringLiteral("Import & Cache"), QStringLiteral("Renaming"), QStringLiteral("Sequences"),
                               QStringLiteral("Keyboard"), QStringLiteral("Soft Proofing"), QStringLiteral("Copy Sets"),
                               QStringLiteral("Default Settings"), QStringLiteral("Cropping"), QStringLiteral("External Editor"),
                               QStringLiteral("Performance"), QStringLiteral("Hardware Acceleration")};
    // Covers the key missing, zero, one below the developer value, and the value itself. With 730
    // in the list, a test for "not zero" or "set at all" in the dialog would show the extra page
    // and fail here.
    for (const QVariant &wishes : {QVariant(), QVariant(0), QVariant(730), QVariant(731)}) {
        SCOPED_TRACE(wishes.toString().toStdString());
        // An invalid variant stands for a missing key. Storing it would still create an entry, so
        // the key is removed instead.
        if (wishes.isValid())
            settings().setValue(QStringLiteral("NoRodiveraWishes"), wishes);
        else
            settings().remove(QStringLiteral("NoRodiveraWishes"));
        // Each pass builds a new dialog that logs its loads again, so the entries of the pass
        // before have to go first.
        s_log.clear();
        PreferencesDialog dialog(nullptr, nullptr, false, {});
        const bool developer = wishes == QVariant(731);
        QStringList expected = fourteen;
        if (developer)
            expected << QStringLiteral("Development");
        EXPECT_EQ(titles(dialog), expected);
        EXPECT_EQ(dialog.m_widgetStack->count(), expected.size());
        // The list row and the index in the stack are checked against the same number, since the
        // two must run in parallel for a row to open its own page.
        EXPECT_EQ(dialog.rowOf(PreferencesDialog::eCopySetsPane), 8);
        EXPECT_EQ(dialog.m_widgetStack->indexOf(dialog.page(PreferencesDialog::eCopySetsPane)), 8);
        // A pane without a row answers -1, which callers have to tell apart from row 0.
        EXPECT_EQ(dialog.rowOf(PreferencesDialog::eDevelopmentPane), developer ? 14 : -1);
        // Follows the order of the rows, without Rename, Sequences and Keyboard: a load of one of
        // those by the frame would add an entry and fail the comparison. That leaves 11 entries,
        // or 12 with Development.
        QStringList loaded{QStringLiteral("load General"), QStringLiteral("load Display"), QStringLiteral("load Color"),
                           QStringLiteral("load Cache"), QStringLiteral("load SoftProofing"), QStringLiteral("load CopySets"),
                           QStringLiteral("load DefaultSettings"), QStringLiteral("load Crop"), QStringLiteral("load ExternalEditor"),
                           QStringLiteral("load Performance"), QStringLiteral("load HardwareAcceleration")};
        if (developer)
            loaded << QStringLiteral("load Development");
        EXPECT_EQ(s_log, loaded);
        // Development cannot be chosen without it; External Editor always can.
        dialog.setCurrentPane(PreferencesDialog::eDevelopmentPane);
        // Asking for the absent pane, whose row is -1, must leave General current and not clear
        // the selection.
        EXPECT_EQ(dialog.m_listBox->currentRow(), developer ? 14 : 0);
        dialog.setCurrentPane(PreferencesDialog::eExternalEditorPane);
        EXPECT_EQ(dialog.m_listBox->currentRow(), 11);
        EXPECT_EQ(dialog.m_widgetStack->currentWidget(), dialog.page(PreferencesDialog::eExternalEditorPane));
    }
}

// The row shown last is shown again within the run; an impossible one opens General.
TEST_F(PreferencesDialogTest, TheRowIsRememberedWithinTheRun)
{
    struct Case
    {
        // A variant, so that the last case can store an invalid value. The others are a row in
        // range (5), one past the end (99) and one before the start (-1).
        QVariant stored;
        // Chooses between reject() and accept(): the row has to be remembered either way, although
        // Cancel saves no page.
        bool cancel;
        int opened;
    };
    for (const Case &test : {Case{5, false, 5}, Case{5, true, 5}, Case{99, true, 0}, Case{-1, false, 0}, Case{QVariant(), false, 0}}) {
        SCOPED_TRACE(test.stored.toString().toStdString());
        settings().setValue(QStringLiteral("/Preferences/lastSelectedPrefRow"), test.stored);
        {
            // The dialog lives in a block of its own, so it is finished and destroyed before the
            // stored row is read back.
            PreferencesDialog dialog(nullptr, nullptr, false, {});
            EXPECT_EQ(dialog.m_listBox->currentRow(), test.opened);
            EXPECT_EQ(dialog.m_widgetStack->currentIndex(), test.opened);
            // Row 3 is neither a stored value nor an opened row in the cases above, so a 3 found
            // afterwards can only come from this move.
            dialog.m_listBox->setCurrentRow(3);
            test.cancel ? dialog.reject() : dialog.accept();
        }
        EXPECT_EQ(settings().value(QStringLiteral("/Preferences/lastSelectedPrefRow")).toInt(), 3);
    }
}

// Every page saves, in the fixed order, on Apply and on OK; Cancel saves nothing, and what an
// Apply before it saved stays saved.
TEST_F(PreferencesDialogTest, ApplyAndOkSaveEveryPageInOrder)
{
    // With the developer value the Development page exists too, so its place in the save order is
    // covered and all 15 pages take part.
    settings().setValue(QStringLiteral("NoRodiveraWishes"), 731);
    // This is not the order of the rows: Keyboard, Soft Proofing and Copy Sets save before Rename
    // and Sequences, and Performance comes last, after Development. The three pages that the frame
    // does not load are saved by it all the same.
    const QStringList order{QStringLiteral("save General"), QStringLiteral("save Display"), QStringLiteral("save Color"),
                            QStringLiteral("save Cache"), QStringLiteral("save Keyboard"), QStringLiteral("save SoftProofing"),
                            QStringLiteral("save CopySets"), QStringLiteral("save Rename"), QStringLiteral("save Sequences"),
                            QStringLiteral("save DefaultSettings"), QStringLiteral("save Crop"),
                            QStringLiteral("save ExternalEditor"), QStringLiteral("save HardwareAcceleration"),
                            QStringLiteral("save Development"), QStringLiteral("save Performance")};
    PreferencesDialog dialog(nullptr, nullptr, false, {});
    // Building the dialog has logged the loads; they must go, or the comparison with the saves
    // alone would fail.
    s_log.clear();
    QTest::mouseClick(dialog.m_applyButton, Qt::LeftButton);
    EXPECT_EQ(s_log, order);
    s_log.clear();
    QTest::mouseClick(dialog.m_cancelButton, Qt::LeftButton);
    EXPECT_EQ(s_log, QStringList());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);

    // The first dialog has already finished as rejected, so OK is tried on a new one, whose result
    // starts afresh.
    PreferencesDialog again(nullptr, nullptr, false, {});
    s_log.clear();
    QTest::mouseClick(again.m_okButton, Qt::LeftButton);
    EXPECT_EQ(s_log, order);
    EXPECT_EQ(again.result(), QDialog::Accepted);
}

// The page list has the keyboard first: the arrows go through the pages, Escape cancels.
TEST_F(PreferencesDialogTest, TheKeyboardGoesThroughThePages)
{
    PreferencesDialog dialog(nullptr, nullptr, false, {});
    dialog.show();
    // Only a widget in the active window has the keyboard focus. The wait is asserted because the
    // focus and key checks below would mean nothing without it.
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    EXPECT_EQ(QApplication::focusWidget(), dialog.m_listBox);
    QTest::keyClick(dialog.m_listBox, Qt::Key_Down);
    QTest::keyClick(dialog.m_listBox, Qt::Key_Down);
    // Two steps down from General, row 0, lead to index 2. This also shows that the stack follows
    // the list when the row is changed from the keyboard.
    EXPECT_EQ(dialog.m_widgetStack->currentIndex(), 2);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Preferences"));
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowContextHelpButtonHint);
    EXPECT_TRUE(dialog.isModal());
    QSignalSpy rejected(&dialog, &QDialog::rejected);
    // The key goes to the list and not to the dialog, so the list must leave Escape unhandled for
    // it to travel up and reject the dialog.
    QTest::keyClick(dialog.m_listBox, Qt::Key_Escape);
    EXPECT_EQ(rejected.size(), 1);
    // The log still holds the loads from the constructor, so only the "save" entries are looked
    // for.
    EXPECT_TRUE(s_log.filter(QStringLiteral("save")).isEmpty());
}

// The frame with the program's own pages: the others say they are not there yet.
TEST_F(PreferencesDialogTest, Screenshot)
{
    for (const auto &[pane, name] : kPanes)
        PreferencesDialog::setPageMaker(pane, nullptr);
    PreferencesDialog dialog(nullptr, nullptr, false, {});
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_FALSE(lumoratest::saveScreenshot(&dialog, QStringLiteral("PreferencesDialog")).isEmpty());
}
