// The Keyboard page inside the preferences frame over a window's two tables (stood in for here):
// Default, Apply, OK, Cancel and the backup, Load and Save, and the key cell's editor.

#include "PreferencesTestSupport.h"

#include "CShortcutWidget.h"
#include "PreferencesDialog.h"
#include "Screenshot.h"
#include "ScriptedPrompter.h"
#include "ShortcutSettingsDelegate.h"
#include "ShortcutSettingsModel.h"
#include "ShortcutWidget.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QSortFilterProxyModel>
#include <QTest>

namespace {

class KeyboardPageTest : public preferencestest::PreferencesTest
{
protected:
    void SetUp() override
    {
        PreferencesTest::SetUp();
        // The window's built-in table and, as the browser window makes it, the keys in force.
        preferencestest::addThreeActions(m_defaults, m_owner);
        m_live.copyFrom(m_defaults);
        m_live.setKeyforAction(QStringLiteral("Exit"), QKeySequence(QStringLiteral("F12")));
        m_live.setDirty(false);
        ShortcutModelNeighbours &window = ShortcutModelNeighbours::installed();
        window.defaultShortcuts = [this] { return &m_defaults; };
        window.liveShortcuts = [this] { return &m_live; };
        window.hotkeyInUse = [this](const QKeySequence &key, QString &holder, ShortcutSettingsModel *model) {
            holder = (model ? model : &m_live)->keyInUse(key);
            return !holder.isEmpty();
        };
    }
    void TearDown() override
    {
        ShortcutModelNeighbours::installed() = ShortcutModelNeighbours();
        PreferencesTest::TearDown();
    }

    QString key(const char *name) const
    {
        return m_defaults.getAction(QString::fromLatin1(name))->shortcut().toString(QKeySequence::PortableText);
    }
    QString home() const { return ShortcutSettingsModel::hotkeyFile(); }
    // What the file gives each name, read by a table of its own.
    QString fileKey(const QString &file, const char *name)
    {
        QObject owner;
        ShortcutSettingsModel reader;
        reader.addAction(new QAction(&owner), QString::fromLatin1(name), QString());
        reader.readKeys(file);
        return reader.getAction(QString::fromLatin1(name))->shortcut().toString(QKeySequence::PortableText);
    }
    static ShortcutWidget *keyboard(PreferencesDialog &dialog)
    {
        return qobject_cast<ShortcutWidget *>(dialog.page(PreferencesDialog::eKeyboardPane));
    }
    static QModelIndex keyCell(ShortcutWidget &page, const char *name)
    {
        ShortcutSettingsModel *model = page.model();
        return model->index(int(model->names().indexOf(QString::fromLatin1(name))), 1);
    }

    QObject m_owner;
    ShortcutSettingsModel m_defaults;
    ShortcutSettingsModel m_live;
    lumoratest::ScriptedPrompter m_prompter;
};

} // namespace

// Whether every row of the table shows the key its action has.
::testing::AssertionResult showsTheKeysInForce(const ShortcutSettingsModel &table)
{
    for (int row = 0; row < table.rowCount(); ++row) {
        const QString name = table.data(table.index(row, 0), Qt::UserRole).toString();
        const QKeySequence shown = table.data(table.index(row, 1), Qt::UserRole).value<QKeySequence>();
        const QAction *action = table.getAction(name);
        if (!action || action->shortcut() != shown)
            return ::testing::AssertionFailure()
                   << name.toStdString() << " shows " << shown.toString().toStdString() << " but has "
                   << (action ? action->shortcut().toString().toStdString() : std::string("no action"));
    }
    return ::testing::AssertionSuccess();
}

// "Default" then "OK": the file holds the built-in keys, the window's table too (dirty, for the
// quit), and the actions have them at once: the keys shown are the keys in force. "Default" then
// "Cancel" gives the actions their keys of before again.
TEST_F(KeyboardPageTest, DefaultThenOkPutsTheBuiltInKeysInForce)
{
    {
        PreferencesDialog dialog(nullptr, nullptr, false, {});
        ASSERT_NE(keyboard(dialog), nullptr);
        EXPECT_TRUE(QFile::exists(ShortcutWidget::backupFile()));
        QTest::mouseClick(keyboard(dialog)->defaultButton, Qt::LeftButton);
        EXPECT_EQ(key("Exit"), QStringLiteral("Ctrl+Q"));
        EXPECT_TRUE(showsTheKeysInForce(*keyboard(dialog)->model()));
        dialog.accept();
    }
    EXPECT_EQ(fileKey(home(), "Exit"), QStringLiteral("Ctrl+Q"));
    EXPECT_EQ(fileKey(home(), "Crop"), QStringLiteral("C"));
    EXPECT_EQ(m_live.data(m_live.index(1, 1), Qt::UserRole).value<QKeySequence>(), QKeySequence(QStringLiteral("Ctrl+Q")));
    EXPECT_TRUE(m_live.isDirty());
    EXPECT_EQ(key("Exit"), QStringLiteral("Ctrl+Q"));
    EXPECT_TRUE(showsTheKeysInForce(m_live));
    EXPECT_FALSE(QFile::exists(ShortcutWidget::backupFile()));
    // The window's table judges a clash by the key the action has: F12 is free now, Ctrl+Q not.
    EXPECT_EQ(m_live.keyInUse(QKeySequence(QStringLiteral("F12"))), QString());
    EXPECT_EQ(m_live.keyInUse(QKeySequence(QStringLiteral("Ctrl+Q"))), QStringLiteral("Exit"));

    m_live.setKeyforAction(QStringLiteral("Exit"), QKeySequence(QStringLiteral("F12")));
    {
        PreferencesDialog dialog(nullptr, nullptr, false, {});
        QTest::mouseClick(keyboard(dialog)->defaultButton, Qt::LeftButton);
        dialog.reject();
    }
    EXPECT_EQ(key("Exit"), QStringLiteral("F12"));
    EXPECT_TRUE(showsTheKeysInForce(m_live));
}

// "Apply" then "Cancel": the file keeps what Apply wrote; the actions have the keys of the
// opening again, and the window's table is clean, so that the quit does not write it.
TEST_F(KeyboardPageTest, ApplyThenCancelKeepsTheFileAndRestoresTheKeys)
{
    {
        PreferencesDialog dialog(nullptr, nullptr, false, {});
        ShortcutWidget &page = *keyboard(dialog);
        ASSERT_TRUE(page.model()->setData(keyCell(page, "Crop"), QStringLiteral("Ctrl+K")));
        EXPECT_EQ(key("Crop"), QStringLiteral("Ctrl+K"));  // in force at once
        QTest::mouseClick(dialog.m_applyButton, Qt::LeftButton);
        ASSERT_TRUE(page.model()->setData(keyCell(page, "Slideshow..."), QStringLiteral("Ctrl+L")));
        dialog.reject();
    }
    EXPECT_EQ(fileKey(home(), "Crop"), QStringLiteral("Ctrl+K"));
    EXPECT_EQ(fileKey(home(), "Slideshow..."), QStringLiteral("V"));
    EXPECT_EQ(key("Crop"), QStringLiteral("C"));
    EXPECT_EQ(key("Slideshow..."), QStringLiteral("V"));
    EXPECT_EQ(key("Exit"), QStringLiteral("F12"));
    EXPECT_FALSE(m_live.isDirty());
    EXPECT_FALSE(QFile::exists(ShortcutWidget::backupFile()));
}

// Save writes the page's table where the user chose; Load reads a file into it, in force at once;
// a chooser closed without a choice does nothing.
TEST_F(KeyboardPageTest, SaveAndLoadGoThroughTheFileChoosers)
{
    PreferencesDialog dialog(nullptr, nullptr, false, {});
    ShortcutWidget &page = *keyboard(dialog);
    const QString chosen = m_home.filePath(QStringLiteral("mine.xml"));
    m_prompter.scriptSaveFile(chosen);
    QTest::mouseClick(page.saveButton, Qt::LeftButton);
    EXPECT_EQ(fileKey(chosen, "Exit"), QStringLiteral("F12"));
    EXPECT_EQ(m_prompter.saveFileQuestions(),
              QStringList{QStringLiteral("Save Shortcuts to File: %1 [] XML files (*.xml)").arg(m_home.path())});

    lumoratest::writeBytes(chosen, "<Hotkeys><Action name=\"Crop\" keysequence=\"Alt+C\"/></Hotkeys>");
    m_prompter.scriptFiles({});
    QTest::mouseClick(page.loadButton, Qt::LeftButton);
    EXPECT_EQ(key("Crop"), QStringLiteral("C"));
    m_prompter.scriptFiles({chosen});
    QTest::mouseClick(page.loadButton, Qt::LeftButton);
    EXPECT_EQ(key("Crop"), QStringLiteral("Alt+C"));
    EXPECT_EQ(m_prompter.fileQuestions().last(), QStringLiteral("Open Shortcuts file: %1 [] XML files (*.xml)").arg(m_home.path()));
}

// The key cell's editor writes through the sorting proxy into the page's table; the key the cell
// has already changes nothing and asks nothing.
TEST_F(KeyboardPageTest, TheKeyCellsEditorCommitsThroughTheProxy)
{
    PreferencesDialog dialog(nullptr, nullptr, false, {});
    ShortcutWidget &page = *keyboard(dialog);
    QAbstractItemModel *shown = page.shortcutSettingsView->model();
    ASSERT_NE(qobject_cast<QSortFilterProxyModel *>(shown), nullptr);
    // Sorted by name: Crop, Exit, Slideshow...
    const QModelIndex crop = shown->index(0, 1);
    ASSERT_EQ(shown->index(0, 0).data().toString(), QStringLiteral("Crop"));
    auto *delegate = qobject_cast<ShortcutSettingsDelegate *>(page.shortcutSettingsView->itemDelegate());
    ASSERT_NE(delegate, nullptr);
    std::unique_ptr<QWidget> editor(delegate->createEditor(page.shortcutSettingsView->viewport(), {}, crop));
    auto *shortcut = qobject_cast<CShortcutWidget *>(editor.get());
    ASSERT_NE(shortcut, nullptr);
    delegate->setEditorData(shortcut, crop);
    EXPECT_EQ(shortcut->text(), QStringLiteral("C"));
    delegate->setModelData(shortcut, shown, crop);
    shortcut->setText(QStringLiteral("F12"));  // Exit's: asked, and refused
    m_prompter.scriptRememberedWarning(false);
    delegate->setModelData(shortcut, shown, crop);
    ASSERT_EQ(m_prompter.rememberedWarnings().size(), 1);
    EXPECT_EQ(key("Crop"), QStringLiteral("C"));
    shortcut->setText(QStringLiteral("Ctrl+Shift+C"));
    delegate->setModelData(shortcut, shown, crop);
    EXPECT_EQ(key("Crop"), QStringLiteral("Ctrl+Shift+C"));
    EXPECT_EQ(m_prompter.rememberedWarnings().size(), 1);
}

// Tab goes from the page list through the table and the page's buttons to the dialog's.
TEST_F(KeyboardPageTest, TabVisitsTheInputsInOrder)
{
    PreferencesDialog dialog(nullptr, nullptr, false, {});
    dialog.setCurrentPane(PreferencesDialog::eKeyboardPane);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    ShortcutWidget &page = *keyboard(dialog);
    const QList<QWidget *> chain{page.shortcutSettingsView, page.saveButton, page.loadButton, page.defaultButton,
                                 dialog.m_okButton, dialog.m_cancelButton, dialog.m_applyButton, dialog.m_listBox};
    ASSERT_EQ(QApplication::focusWidget(), dialog.m_listBox);
    for (QWidget *next : chain) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next) << next->objectName().toStdString();
    }
}

TEST_F(KeyboardPageTest, Screenshot)
{
    PreferencesDialog dialog(nullptr, nullptr, false, {});
    dialog.setCurrentPane(PreferencesDialog::eKeyboardPane);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_FALSE(lumoratest::saveScreenshot(&dialog, QStringLiteral("PreferencesKeyboard")).isEmpty());
}
