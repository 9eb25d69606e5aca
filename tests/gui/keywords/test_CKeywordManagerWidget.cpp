// The keyword manager window: leaving it saves both files, the export's file names, Undo and Redo
// among its actions, its size kept, the stored expanded flags applied without being written back.

#include "KeywordSetsTestSupport.h"

#include "CEHandler.h"
#include "MarletMainWindow.h"
#include "Screenshot.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QKeySequenceEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTreeView>

#include <functional>

namespace {

// Drives a keyword manager window through events, scripted file dialogs and key presses, and looks
// for the effect outside the window: in files read back by new controllers, in the stored
// settings, or in the flags of keywords and sets. The base fixture supplies the window, its
// manager and the prompter. A file dialog's answer has to be scripted before the call that asks
// for it. Tests that install something global, such as a message handler or the main window's
// command handler, put it back or clear it at their end.
class ManagerWindow : public keywordtest::ManagerTest
{
};

TEST_F(ManagerWindow, LeavingItSavesBothFiles)
{
    // With both files gone, whatever is read back below can only come from the save under test.
    QFile::remove(keywordFile());
    QFile::remove(setFile());
    QEvent deactivate(QEvent::WindowDeactivate);
    // sendEvent delivers at once, so the save has run when it returns, and no real change of the
    // active window is needed.
    QCoreApplication::sendEvent(&window(), &deactivate);
    CKeywordsController keywords(keywordFile());
    EXPECT_EQ(keywordtest::describeTree(keywords.getRoot()), QStringLiteral("Places(France(Paris),Spain),People(Anna)"));
    // The sets are read against the keywords loaded just above, so the keyword controller has to
    // come first and outlive this one.
    CKeywordSetsController sets(&keywords, setFile());
    EXPECT_EQ(keywordtest::describeSets(sets), QStringLiteral("Travel[;Places;France,;People;Anna] Family[;People]"));
}

TEST_F(ManagerWindow, ExportNamesTheFileAndCancelWritesNothing)
{
    // The ending is added unless the name already has it in any case: "keys.txt" becomes
    // "keys.txt.xml", while "keys.XML" stays as typed.
    const struct
    {
        const char *chosen;
        const char *written;
    } cases[] = {{"keys", "keys.xml"}, {"keys.txt", "keys.txt.xml"}, {"keys.XML", "keys.XML"}, {"k.Xml", "k.Xml"}};
    for (const auto &step : cases) {
        m_prompter.scriptSaveFile(m_dir.filePath(QLatin1String(step.chosen)));
        window().exportKeywords();
        CKeywordsController exported(m_dir.filePath(QLatin1String(step.written)));
        // Finding the two top keywords, Places and People, shows that the export went to exactly
        // this name.
        EXPECT_EQ(exported.getRoot()->childCount(), 2) << step.chosen;
    }
    EXPECT_EQ(m_prompter.saveFileQuestions().first(), QStringLiteral("Save Lumora Pro Keywords:  [*.xml] *.xml"));
    const QStringList before = QDir(m_dir.path()).entryList(QDir::Files);
    // An empty file name stands for a cancelled dialog, after which the folder must list the same
    // files as before.
    m_prompter.scriptSaveFile(QString());
    window().exportKeywords();
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), before);
}

TEST_F(ManagerWindow, TakesUndoAndRedoAndKeepsItsSize)
{
    auto main = std::make_unique<MarletMainWindow>();
    // The smart pointer owns the main window; if closing deleted it too, it would be destroyed
    // twice.
    main->setAttribute(Qt::WA_DeleteOnClose, false);
    window().resize(700, 450);
    window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    QStringList texts;
    for (const QAction *action : window().actions())
        texts << action->text();
    EXPECT_TRUE(texts.join(u'|').contains(QStringLiteral("Undo"))) << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts.join(u'|').contains(QStringLiteral("Redo"))) << texts.join(u'|').toStdString();
    EXPECT_FALSE(window().findButton("btnLoad")->isVisible());
    // Open beside the main window, it does not keep the program from ending.
    EXPECT_FALSE(window().testAttribute(Qt::WA_QuitOnClose));
    EXPECT_EQ(window().findButton("btnAddKeyword")->toolTip(), QStringLiteral("Add Keyword"));
    EXPECT_FALSE(qobject_cast<QPushButton *>(window().findButton("btnAddSet"))->icon().isNull());
    EXPECT_FALSE(lumoratest::saveScreenshotAtRatio(&window(), QStringLiteral("keyword-manager")).isEmpty());
    window().hide();
    // Hiding is what stores the size, so it has to come before this check and before the second
    // window is made.
    EXPECT_EQ(globals->appSettings()->value(QStringLiteral("KeywordManagerWidget/size")).toSize(), QSize(700, 450));

    // The next window comes up at that size.
    CKeywordManager again(keywordFile(), setFile());
    EXPECT_EQ(again.view()->size(), QSize(700, 450));
    // actions() returns a list by value, so removing actions does not disturb the loop. They leave
    // the window before the main window and its handler are destroyed.
    for (QAction *action : window().actions())
        window().removeAction(action);
    main.reset();
    delete globals->getCEHandler();
    // The global pointer is cleared so that later code does not reach the deleted handler.
    globals->setCEHandler(nullptr);
}

// A shortcut cell takes one chord and is done: Return or Escape after it is not recorded as a
// second chord, a new key replaces the stored one, and the view never hears from a closed editor.
TEST_F(ManagerWindow, AShortcutCellTakesOneKey)
{
    // Qt's message handler is a plain function pointer, which a lambda with captures cannot
    // become; a static list can be used without one. It outlives the test, hence the clearing.
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) {
        warnings << text;
    });
    window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    QTreeView *tree = window().keywordTreeView();
    CKeyword *places = manager().keywordsController()->findKeyword(QStringLiteral(";Places"));
    const QModelIndex cell = tree->model()->index(0, 1);
    // Makes sure that row 0, whose shortcut cell is edited, is the keyword whose stored key is
    // compared.
    ASSERT_EQ(tree->model()->index(0, 0).data().toString(), QStringLiteral("Places"));
    const auto edit = [&](auto &&press) {
        tree->setCurrentIndex(cell);
        tree->edit(cell);
        auto *editor = tree->findChild<QKeySequenceEdit *>();
        // A failed assertion here leaves only the lambda, not the test.
        ASSERT_NE(editor, nullptr);
        editor->setFocus();
        press(editor);
        QTest::qWait(1200); // past Qt's own one-second end of a sequence
        // An editor closed with deleteLater goes away only when its deferred deletion is
        // processed; this forces it, so that a search for an editor afterwards finds none.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    // The steps build on each other: the second replaces Ctrl+Alt+T with Ctrl+Q, and Escape or
    // Return alone must then leave Ctrl+Q. In the first step Return goes to whatever has the
    // focus, since the chord may already have closed the editor.
    const struct
    {
        const char *what;
        std::function<void(QWidget *)> press;
        const char *stored;
    } cases[] = {
        {"a chord, then Return", [](QWidget *e) { QTest::keyClick(e, Qt::Key_T, Qt::ControlModifier | Qt::AltModifier); QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); }, "Ctrl+Alt+T"},
        {"a new chord over it", [](QWidget *e) { QTest::keyClick(e, Qt::Key_Q, Qt::ControlModifier); }, "Ctrl+Q"},
        {"Escape", [](QWidget *e) { QTest::keyClick(e, Qt::Key_Escape); }, "Ctrl+Q"},
        {"Return alone", [](QWidget *e) { QTest::keyClick(e, Qt::Key_Return); }, "Ctrl+Q"},
    };
    for (const auto &step : cases) {
        edit(step.press);
        EXPECT_EQ(places->hotkeyText(), QLatin1String(step.stored)) << step.what;
        EXPECT_EQ(tree->findChild<QKeySequenceEdit *>(), nullptr) << step.what;
    }
    qInstallMessageHandler(previous);
    EXPECT_FALSE(warnings.join(u'|').contains(QStringLiteral("does not belong to this view"))) << warnings.join(u'|').toStdString();
    window().hide();
}

TEST_F(ManagerWindow, StoredFlagsAreAppliedWithoutBeingWrittenBack)
{
    CKeywordsController *keywords = manager().keywordsController();
    // The flags are set directly on the keyword and the set, so the views do not show them until
    // the expand calls below.
    keywords->findKeyword(QStringLiteral(";Places"))->setExpanded(true);
    manager().setsController()->getSet(1)->setExpanded(true);
    window().expandKeywords();
    window().expandSets();
    EXPECT_TRUE(window().keywordTreeView()->isExpanded(window().keywordModel()->createModelIndex(keywords->findKeyword(QStringLiteral(";Places")))));
    EXPECT_TRUE(window().setsTreeView()->isExpanded(window().setsModel()->index(1, 0)));
    // The user's expanding and collapsing reach the flags.
    window().setsTreeView()->collapse(window().setsModel()->index(1, 0));
    EXPECT_FALSE(manager().setsController()->getSet(1)->isExpanded());
    // This index is the first keyword inside the first set, so its row is 0 just like the set's
    // own. A handler that went by the row alone would mark the set as expanded.
    const QModelIndex entry = window().setsModel()->index(0, 0, window().setsModel()->index(0, 0));
    window().expandedSet(entry);
    EXPECT_FALSE(manager().setsController()->getSet(0)->isExpanded());
}

} // namespace
