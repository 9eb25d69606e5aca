// The catalogue chooser: its buttons follow and run the main window's "Open Catalog..." and "New
// Catalog...", its tree neither renames nor offers a menu, a catalogue mounted meanwhile appears,
// and the folder chosen comes back; its screenshot.

#include "CatalogTreeTestSupport.h"

#include "CatalogueTreeHooks.h"
#include "DBDialog.h"
#include "ModalAnswer.h"
#include "Screenshot.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTest>

using namespace cattreetest;

namespace {

class DBDialogTest : public CatalogTreeTest
{
protected:
    void SetUp() override
    {
        CatalogTreeTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_new.setProperty("Action", 1);
        m_open.setProperty("Action", 2);
        connect(&m_new, &QAction::triggered, [this] { m_ran << QStringLiteral("new"); });
        connect(&m_open, &QAction::triggered, [this] { m_ran << QStringLiteral("open"); });
        CatalogueTreeHooks::installed().mainWindowAction = [this](int number) -> QAction * {
            return number == 1 ? &m_new : number == 2 ? &m_open : nullptr;
        };
    }
    void TearDown() override
    {
        CatalogueTreeHooks::installed() = CatalogueTreeHooks();
        CatalogTreeTest::TearDown();
    }
    static void connect(QAction *action, void (QAction::*signal)(bool), std::function<void()> slot)
    {
        QObject::connect(action, signal, [slot](bool) { slot(); });
    }

    QAction m_new{QStringLiteral("New Catalog...")};
    QAction m_open{QStringLiteral("Open Catalog...")};
    QStringList m_ran;
};

// Each button mirrors its action's state, runs it only while it is enabled, and takes the state
// again afterwards (an action may grey itself as it runs).
TEST_F(DBDialogTest, TheButtonsMirrorTheCatalogueActions)
{
    struct Case
    {
        bool newEnabled, openEnabled;
        QStringList ran;
    };
    const Case cases[] = {
            {true, true, {QStringLiteral("new"), QStringLiteral("open")}},
            {false, true, {QStringLiteral("open")}},
            {true, false, {QStringLiteral("new")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ran.join(u',').toStdString());
        m_ran.clear();
        m_new.setEnabled(c.newEnabled);
        m_open.setEnabled(c.openEnabled);
        DBDialog dialog;
        EXPECT_EQ(dialog.newButton()->isEnabled(), c.newEnabled);
        EXPECT_EQ(dialog.openButton()->isEnabled(), c.openEnabled);
        EXPECT_FALSE(dialog.newButton()->autoDefault());
        EXPECT_FALSE(dialog.openButton()->autoDefault());
        // A disabled button cannot be clicked, so its slot is called as a click would.
        dialog.newCatalogTriggered();
        dialog.openCatalogTriggered();
        EXPECT_EQ(m_ran, c.ran);
    }
    // The action greys itself as it runs: the button follows.
    m_open.setEnabled(true);
    DBDialog dialog;
    QObject::connect(&m_open, &QAction::triggered, &m_open, [this] { m_open.setEnabled(false); });
    dialog.openButton()->click();
    EXPECT_FALSE(dialog.openButton()->isEnabled());
}

// The chooser's tree renames nothing and offers no menu; a catalogue mounted while it is open
// gets its row.
TEST_F(DBDialogTest, AChooserTreeThatFollowsTheMounts)
{
    DBDialog dialog;
    DBView *view = dialog.view();
    EXPECT_EQ(view->objectName(), QStringLiteral("databaseview"));
    EXPECT_EQ(view->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(view->contextMenuPolicy(), Qt::NoContextMenu);
    const int before = view->model()->rowCount();
    MountedCatalog later(QStringLiteral("Later"));
    settle();
    EXPECT_EQ(view->model()->rowCount(), before + 1);
}

// The chooser as the import dialog and the prompter run it: opened at the folder given, it
// answers the folder chosen and its path, or nothing when cancelled.
TEST_F(DBDialogTest, ChooseAnswersTheFolderChosen)
{
    const DbID shoots = m_main->folder(m_main->root(), QStringLiteral("Shoots"));
    const DbID beach = m_main->folder(shoots, QStringLiteral("Shoots/Beach"));
    for (const bool accept : {true, false}) {
        SCOPED_TRACE(accept ? "OK" : "Cancel");
        QString title;
        const lumoratest::ModalAnswer<DBDialog> answer([&](DBDialog *dialog) {
            title = dialog->windowTitle();
            EXPECT_EQ(dialog->lastSelectedID(), beach);
            accept ? dialog->accept() : dialog->reject();
        });
        const std::optional<DBDialog::Choice> choice = DBDialog::choose(nullptr, QStringLiteral("Choose a folder"), beach);
        EXPECT_EQ(title, QStringLiteral("Choose a folder"));
        ASSERT_EQ(choice.has_value(), accept);
        if (accept) {
            EXPECT_EQ(choice->folder, beach);
            EXPECT_EQ(choice->path, QStringLiteral("/Main/Shoots/Beach"));
        }
    }
    // An invalid start opens nothing and selects nothing.
    DBDialog dialog;
    dialog.select(DbID());
    EXPECT_TRUE(dialog.lastSelectedID().isNull());
}

TEST_F(DBDialogTest, Screenshots)
{
    m_main->folder(m_main->root(), QStringLiteral("Shoots"));
    DBDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Choose Library import location"));
    dialog.resize(360, 320);
    dialog.select(m_main->root());
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    settle();
    EXPECT_FALSE(lumoratest::saveScreenshotAtRatio(&dialog, QStringLiteral("DBDialog")).isEmpty());
}

} // namespace
