// The Copy Sets page over the store's sets: its table under Qt's model tester, adding, editing
// and removing through a scripted settings selection, keys shared with the Keyboard page's table,
// and what Cancel and Apply leave in the folder.

#include "CopySetTestSupport.h"

#include "CopySetDataModel.h"
#include "CopySetPreferencesWidget.h"
#include "PreferencesDialog.h"
#include "Screenshot.h"
#include "ScriptedPrompter.h"
#include "Settings.h"
#include "TestSupport.h"

#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QGuiApplication>
#include <QDirIterator>
#include <QShortcut>
#include <QTest>

#include <deque>

using copysettest::CopySetTest;

namespace {

class CopySetPageTest : public CopySetTest
{
protected:
    void SetUp() override
    {
        CopySetTest::SetUp();
        if (HasFatalFailure())
            return;
        writeFiles({record("Copy Set", "Ctrl+1", {{"kelvin", 6000}}), record("Copy Set_1", "", {{"tint", 2}})});
        start();
        CopySetPreferencesWidget::setSelectionAsker([this](QWidget *, const QString &name, Settings *settings,
                                                           CopySetData::CopyLayers layers) -> std::optional<CopySetChoice> {
            m_asked << name + QStringLiteral(" layers %1 options %2").arg(int(layers)).arg(settings ? settings->mainLayer()->options()->count() : -1);
            if (m_answers.empty())
                return std::nullopt;
            auto answer = std::move(m_answers.front());
            m_answers.pop_front();
            return answer;
        });
    }
    void TearDown() override
    {
        CopySetPreferencesWidget::setSelectionAsker(nullptr);
        CopySetTest::TearDown();
    }

    void answer(const char *name, CopySetData::CopyLayers layers, const settingsselectiontest::Values &values)
    {
        CopySetChoice choice;
        choice.settings = settingsselectiontest::mainOnly(values);
        choice.name = QString::fromUtf8(name);
        choice.layers = layers;
        m_answers.push_back(std::move(choice));
    }
    std::deque<std::optional<CopySetChoice>> m_answers;
    QStringList m_asked;
    lumoratest::ScriptedPrompter m_prompter;
};

QMap<QString, QByteArray> filesOf(const QString &folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(path, lumoratest::readBytes(path));
    }
    return files;
}

QStringList namesOf(const QList<CopySetData *> &list)
{
    QStringList names;
    for (const CopySetData *data : list)
        names << data->name() + u'=' + data->hotkey().toString(QKeySequence::PortableText);
    return names;
}

} // namespace

// Adding beside "Copy Set" and "Copy Set_1" gives "Copy Set_2"; editing keeps a name that is its
// own; removing the last selected set leaves Edit and Remove disabled; the table stays sound.
TEST_F(CopySetPageTest, AddEditAndRemoveWorkOnTheCopies)
{
    CopySetPreferencesWidget page(nullptr, nullptr, {});
    QAbstractItemModelTester tester(page.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    page.loadSettings();
    EXPECT_TRUE(page.addButton->isEnabled());
    EXPECT_FALSE(page.editButton->isEnabled());
    EXPECT_EQ(page.model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Name"));
    EXPECT_EQ(page.model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Shortcut"));

    answer("Copy Set", CopySetData::CopyLayersAll, {{"exposureval", 1.0}});
    QGuiApplication::clipboard()->clear();
    QTest::mouseClick(page.addButton, Qt::LeftButton);
    // An empty clipboard starts the selection from an empty base layer.
    EXPECT_EQ(m_asked.last(), QStringLiteral("Copy Set layers 0 options 0"));
    EXPECT_EQ(namesOf(page.workingList()),
              (QStringList{QStringLiteral("Copy Set=Ctrl+1"), QStringLiteral("Copy Set_1="), QStringLiteral("Copy Set_2=")}));
    EXPECT_EQ(page.workingList().last()->copyLayers(), CopySetData::CopyLayersAll);
    m_asked.clear();
    QTest::mouseClick(page.addButton, Qt::LeftButton);  // cancelled: nothing added
    EXPECT_EQ(page.workingList().size(), 3);

    // Rows sorted by name: Copy Set, Copy Set_1, Copy Set_2.
    QItemSelectionModel *selection = page.copySetSettingsView->selectionModel();
    selection->select(page.copySetSettingsView->model()->index(0, 1), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    EXPECT_TRUE(page.editButton->isEnabled());
    answer("Copy Set", CopySetData::CopyLayersCurrent, {{"kelvin", 6100}});
    QTest::mouseClick(page.editButton, Qt::LeftButton);
    EXPECT_EQ(m_asked.last(), QStringLiteral("Copy Set layers 0 options 1"));
    EXPECT_EQ(page.workingList().first()->name(), QStringLiteral("Copy Set"));
    EXPECT_EQ(page.workingList().first()->copyLayers(), CopySetData::CopyLayersCurrent);

    for (int left = 3; left > 0; --left) {
        selection->select(page.copySetSettingsView->model()->index(0, 1), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        QTest::mouseClick(page.removeButton, Qt::LeftButton);
        EXPECT_EQ(page.workingList().size(), left - 1);
    }
    EXPECT_FALSE(page.editButton->isEnabled());
    EXPECT_FALSE(page.removeButton->isEnabled());
    // Nothing reached the store.
    EXPECT_EQ(named("Copy Set_1") != nullptr, true);
}

// A key only a working copy has counts as taken for the Keyboard page's table; the copy gives it
// up when the action takes it. Its own key entered again names the set itself.
TEST_F(CopySetPageTest, AKeyOfAWorkingCopyIsTakenForTheKeyboardPage)
{
    CopySetPreferencesWidget page(nullptr, nullptr, {});
    CopySetData *first = page.workingList().first();
    const QModelIndex firstKey = page.model()->index(0, 1);
    m_prompter.scriptRememberedWarning(true);
    EXPECT_TRUE(page.model()->setData(firstKey, QStringLiteral("Ctrl+1")));
    EXPECT_EQ(m_prompter.rememberedWarnings().last(),
              QStringLiteral("Replace existing shortcut?: This shortcut is already assigned to Copy Set [ShortcutInUse|Replace]"));
    EXPECT_EQ(first->hotkey(), QKeySequence(QStringLiteral("Ctrl+1")));

    ASSERT_TRUE(page.model()->setData(firstKey, QStringLiteral("Ctrl+9")));  // free: no question
    EXPECT_EQ(m_prompter.rememberedWarnings().size(), 1);
    // Ctrl+9 is held by the working copy only; the registered shortcut still says Ctrl+1.
    m_prompter.scriptRememberedWarning(true);
    const QModelIndex exit = m_shortcuts.index(0, 1);
    EXPECT_TRUE(m_shortcuts.setData(exit, QStringLiteral("Ctrl+9")));
    EXPECT_EQ(m_prompter.rememberedWarnings().last(),
              QStringLiteral("Replace existing shortcut?: This shortcut is already assigned to Copy Set [ShortcutInUse|Replace]"));
    EXPECT_TRUE(first->hotkey().isEmpty());
    EXPECT_EQ(m_shortcuts.getAction(QStringLiteral("Exit"))->shortcut(), QKeySequence(QStringLiteral("Ctrl+9")));
    // Ctrl+1, which only the registered set has now, is free for the table.
    EXPECT_TRUE(m_shortcuts.setData(exit, QStringLiteral("Ctrl+1")));
    EXPECT_EQ(m_prompter.rememberedWarnings().size(), 2);

    // A menu action's key: the question names the action, and Replace takes it from it.
    m_prompter.scriptRememberedWarning(true);
    EXPECT_TRUE(page.model()->setData(page.model()->index(1, 1), QStringLiteral("Ctrl+1")));
    EXPECT_EQ(m_prompter.rememberedWarnings().last(),
              QStringLiteral("Replace existing shortcut?: This shortcut is already assigned to Exit [ShortcutInUse|Replace]"));
    EXPECT_TRUE(m_shortcuts.getAction(QStringLiteral("Exit"))->shortcut().isEmpty());
}

// Cancel leaves the files as they were and the registered keys; Apply writes the working list.
TEST_F(CopySetPageTest, CancelKeepsTheFilesAndApplyCommits)
{
    const QMap<QString, QByteArray> before = filesOf(folder());
    const auto shortcuts = [this] {
        QStringList keys;
        for (QShortcut *shortcut : m_window.findChildren<QShortcut *>())
            keys << shortcut->key().toString(QKeySequence::PortableText);
        return keys;
    };
    const QStringList registered = shortcuts();
    ASSERT_EQ(registered, QStringList{QStringLiteral("Ctrl+1")});
    {
        PreferencesDialog dialog(nullptr, nullptr, false, {});
        auto *page = qobject_cast<CopySetPreferencesWidget *>(dialog.page(PreferencesDialog::eCopySetsPane));
        ASSERT_NE(page, nullptr);
        answer("Trip", CopySetData::CopyLayersNone, {{"tint", 1}});
        QTest::mouseClick(page->addButton, Qt::LeftButton);
        ASSERT_TRUE(page->model()->setData(page->model()->index(0, 1), QStringLiteral("Ctrl+5")));
        page->copySetSettingsView->selectionModel()->select(page->copySetSettingsView->model()->index(1, 1),
                                                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        QTest::mouseClick(page->removeButton, Qt::LeftButton);
        dialog.reject();
    }
    EXPECT_EQ(filesOf(folder()), before);
    EXPECT_EQ(shortcuts(), registered);
    QString holder;
    EXPECT_TRUE(m_store->hotkeyInUse(QKeySequence(QStringLiteral("Ctrl+1")), holder));

    {
        PreferencesDialog dialog(nullptr, nullptr, false, {});
        auto *page = qobject_cast<CopySetPreferencesWidget *>(dialog.page(PreferencesDialog::eCopySetsPane));
        answer("Trip", CopySetData::CopyLayersNone, {{"tint", 1}});
        QTest::mouseClick(page->addButton, Qt::LeftButton);
        ASSERT_TRUE(page->model()->setData(page->model()->index(2, 1), QStringLiteral("Ctrl+5")));
        dialog.accept();
    }
    EXPECT_TRUE(QFile::exists(folder() + QStringLiteral("/Trip.xmp")));
    EXPECT_EQ(m_store->count(), 3);
    EXPECT_EQ(shortcuts().size(), 2);
    EXPECT_FALSE(m_store->usesTemporaryCopySetList());
}

// A menu action's key given to a copy set stays the set's: the Keyboard page, saved before the
// Copy Sets page, writes the action without it, so that the next start does not give it back.
TEST_F(CopySetPageTest, AKeyTakenFromAnActionIsNotWrittenBackToIt)
{
    {
        PreferencesDialog dialog(nullptr, nullptr, false, {});
        auto *page = qobject_cast<CopySetPreferencesWidget *>(dialog.page(PreferencesDialog::eCopySetsPane));
        ASSERT_NE(page, nullptr);
        m_prompter.scriptRememberedWarning(true);
        ASSERT_TRUE(page->model()->setData(page->model()->index(1, 1), QStringLiteral("Ctrl+Q")));
        dialog.accept();
    }
    const QString hotkeys = QString::fromUtf8(lumoratest::readBytes(ShortcutSettingsModel::hotkeyFile()));
    EXPECT_TRUE(hotkeys.contains(QStringLiteral("<Action name=\"Exit\" keysequence=\"\"/>"))) << hotkeys.toStdString();
    EXPECT_TRUE(lumoratest::readBytes(folder() + QStringLiteral("/Copy Set_1.xmp")).contains("copyset:Hotkey=\"Ctrl+Q\""));
    ASSERT_NE(named("Copy Set_1"), nullptr);
    EXPECT_EQ(named("Copy Set_1")->hotkey(), QKeySequence(QStringLiteral("Ctrl+Q")));
    EXPECT_GT(named("Copy Set_1")->hotkeyID(), 0);
}

TEST_F(CopySetPageTest, Screenshot)
{
    PreferencesDialog dialog(nullptr, nullptr, false, {});
    dialog.setCurrentPane(PreferencesDialog::eCopySetsPane);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_FALSE(lumoratest::saveScreenshot(&dialog, QStringLiteral("PreferencesCopySets")).isEmpty());
}
