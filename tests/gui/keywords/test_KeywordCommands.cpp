// The keyword gestures and their commands on the application command stack: what each does to
// the tree, its text, and what undo and redo give back; the signals of moves and removals; a
// failing undo; shortcuts of keywords that come back.

#include "KeywordsTestSupport.h"

#include "KeywordCommands.h"

#include <QLineEdit>
#include <QSignalSpy>

using keywordtest::ControllerTest;
using keywordtest::kTree;

namespace {

// A dropped copy of a keyword, as drag data gives it: its path as internal path.
QList<QObject *> dragged(const QList<CKeyword *> &keywords)
{
    QList<QObject *> copies;
    for (const CKeyword *keyword : keywords) {
        auto *copy = new CKeyword(keyword);
        copy->setInternalPath(keyword->path());
        copies << copy;
    }
    return copies;
}

class KeywordCommandsTest : public ControllerTest
{
};

struct GestureCase
{
    const char *what;
    std::function<void(KeywordCommandsTest &)> gesture;
    // The tree after the gesture, and the command's text; an empty text: nothing was pushed.
    QString after;
    const char *text;
};

} // namespace

TEST_F(KeywordCommandsTest, GesturesUndoAndRedo)
{
    const GestureCase cases[] = {
        {"a new keyword beside the selected one",
         [](KeywordCommandsTest &t) {
             t.select({";Places;France"});
             t.controller().addKeyword();
         },
         "Places(France(Paris),Spain,New Keyword),People", "add keyword"},
        {"a new keyword at top level without a selection",
         [](KeywordCommandsTest &t) {
             t.select({});
             t.controller().addChildKeyword();
         },
         kTree + ",New Keyword", "add keyword"},
        {"a copy dropped where its name is free",
         [](KeywordCommandsTest &t) {
             EXPECT_TRUE(t.controller().addKeywords(dragged({t.keyword(";Places;France")}), t.keyword(";People"), -1));
         },
         "Places(France(Paris),Spain),People(France(Paris))", "add keyword"},
        {"two copies dropped at a row",
         [](KeywordCommandsTest &t) {
             EXPECT_TRUE(t.controller().addKeywords(dragged({t.keyword(";People"), t.keyword(";Places;France;Paris")}),
                                                    t.keyword(";Places"), 1));
         },
         "Places(France(Paris),People,Paris,Spain),People", "add keywords"},
        {"a copy dropped where the name is taken is refused",
         [](KeywordCommandsTest &t) {
             EXPECT_FALSE(t.controller().addKeywords(dragged({t.keyword(";Places;France")}), t.keyword(";Places"), -1));
         },
         kTree, ""},
        {"a move to the top level",
         [](KeywordCommandsTest &t) {
             EXPECT_TRUE(t.controller().moveKeywords(dragged({t.keyword(";Places;France")}), t.controller().getRoot(), -1));
         },
         "Places(Spain),People,France(Paris)", "move keyword"},
        {"two keywords moved to a row land in reverse order",
         [](KeywordCommandsTest &t) {
             EXPECT_TRUE(t.controller().moveKeywords(dragged({t.keyword(";Places;France"), t.keyword(";Places;Spain")}),
                                                     t.controller().getRoot(), 0));
         },
         "Spain,France(Paris),Places,People", "move keywords"},
        {"a move into its own subtree is refused",
         [](KeywordCommandsTest &t) {
             EXPECT_FALSE(t.controller().moveKeywords(dragged({t.keyword(";Places")}), t.keyword(";Places;France;Paris"), -1));
         },
         kTree, ""},
        {"a move beside itself (a reorder) is refused",
         [](KeywordCommandsTest &t) {
             EXPECT_FALSE(t.controller().moveKeywords(dragged({t.keyword(";People")}), t.controller().getRoot(), 0));
         },
         kTree, ""},
        {"a rename, normalised",
         [](KeywordCommandsTest &t) { t.controller().setKeywordName(t.keyword(";Places;France"), QStringLiteral("  Frank   reich ")); },
         "Places(Frank reich(Paris),Spain),People", "rename keyword"},
        {"the same name pushes nothing",
         [](KeywordCommandsTest &t) { t.controller().setKeywordName(t.keyword(";People"), QStringLiteral("People")); },
         kTree, ""},
        {"a parent removed with its child selected",
         [](KeywordCommandsTest &t) {
             t.select({";Places;France", ";Places"});
             t.controller().removeKeyword();
         },
         "People", "remove keywords"},
        {"two siblings selected last first",
         [](KeywordCommandsTest &t) {
             t.select({";Places;Spain", ";People", ";Places;France"});
             t.controller().removeKeyword();
         },
         "Places", "remove keywords"},
        {"nothing selected removes nothing",
         [](KeywordCommandsTest &t) {
             t.select({});
             t.controller().removeKeyword();
         },
         kTree, ""},
        {"the private flag",
         [](KeywordCommandsTest &t) { t.controller().setKeywordPrivate(QStringLiteral(";People"), true); }, kTree,
         "keyword private state"},
    };
    for (const GestureCase &test : cases) {
        SCOPED_TRACE(test.what);
        Commander::the()->clear();
        ASSERT_EQ(tree(), kTree);
        test.gesture(*this);
        EXPECT_EQ(tree(), test.after);
        if (QLatin1String(test.text).isEmpty()) {
            EXPECT_EQ(Commander::the()->count(), 0);
            continue;
        }
        ASSERT_EQ(Commander::the()->count(), 1);
        EXPECT_EQ(Commander::the()->undoText(), QLatin1String(test.text));
        const QString after = tree();
        for (int round = 0; round < 2; ++round) {
            Commander::the()->undo();
            EXPECT_EQ(Commander::the()->index(), 0);
            EXPECT_EQ(tree(), kTree);
            Commander::the()->redo();
            EXPECT_EQ(Commander::the()->index(), 1);
            EXPECT_EQ(tree(), after);
        }
        Commander::the()->undo();
        ASSERT_EQ(tree(), kTree);
        // The keywords that came back are whole: found by path, with their parent links.
        EXPECT_EQ(keyword(";Places;France;Paris")->parent(), keyword(";Places;France"));
    }
}

// The third new keyword under a parent is "New Keyword 3", and its name is opened for editing.
TEST_F(KeywordCommandsTest, ANewKeywordIsNumberedAndEdited)
{
    m_view.show();
    keywordtest::add(keyword(";People"), QStringLiteral("New Keyword"));
    keywordtest::add(keyword(";People"), QStringLiteral("New Keyword 2"));
    m_model->dataChanged(nullptr, nullptr);
    select({";People"});
    controller().addChildKeyword();
    const CKeyword *added = keyword(";People;New Keyword 3");
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(m_view.currentIndex().internalPointer(), added);
    const auto *editor = m_view.viewport()->findChild<QLineEdit *>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QStringLiteral("New Keyword 3"));
}

// Rename, then undo: the undo finds the keyword under its new path and gives the old name back;
// the internal path stays what it was read as.
TEST_F(KeywordCommandsTest, RenameUndoFindsTheNewPath)
{
    QSignalSpy renamed(&controller(), &CKeywordsController::keywordNameChanged);
    CKeyword *france = keyword(";Places;France");
    controller().setKeywordName(france, QStringLiteral("Frankreich"));
    EXPECT_EQ(keyword(";Places;Frankreich"), france);
    EXPECT_EQ(france->internalPath(), QStringLiteral(";Places;France"));
    ASSERT_EQ(renamed.size(), 1);
    EXPECT_EQ(renamed.at(0).at(1).toString(), QStringLiteral("France"));
    Commander::the()->undo();
    EXPECT_EQ(keyword(";Places;France"), france);
    EXPECT_EQ(keyword(";Places;Frankreich"), nullptr);
    EXPECT_EQ(renamed.at(1).at(1).toString(), QStringLiteral("Frankreich"));
}

// A move and a removal announce every keyword of the subtree, parents first, with the paths
// they had before.
TEST_F(KeywordCommandsTest, SignalsCarryOldPathsInPreOrder)
{
    QStringList moved;
    QStringList deleted;
    QObject::connect(&controller(), &CKeywordsController::keywordPathChanged, &controller(),
            [&](const CKeyword *keyword, const QString &oldPath) { moved << oldPath + QStringLiteral(" > ") + keyword->path(); });
    QObject::connect(&controller(), &CKeywordsController::keywordDeleted, &controller(), [&](const QString &path) {
        // Announced while the keyword is still in the tree.
        EXPECT_NE(keyword(path.toUtf8().constData()), nullptr) << path.toStdString();
        deleted << path;
    });

    ASSERT_TRUE(controller().moveKeywords(dragged({keyword(";Places")}), keyword(";People"), -1));
    EXPECT_EQ(moved, QStringList({";Places > ;People;Places", ";Places;France > ;People;Places;France",
                                  ";Places;France;Paris > ;People;Places;France;Paris", ";Places;Spain > ;People;Places;Spain"}));
    EXPECT_EQ(keyword(";People;Places;France")->internalPath(), QStringLiteral(";People;Places;France"));

    select({";People"});
    controller().removeKeyword();
    EXPECT_EQ(deleted, QStringList({";People", ";People;Places", ";People;Places;France", ";People;Places;France;Paris",
                                    ";People;Places;Spain"}));
    EXPECT_EQ(tree(), QString());
    Commander::the()->undo();
    EXPECT_EQ(tree(), QStringLiteral("People(Places(France(Paris),Spain))"));
}

// A shortcut command whose keyword went by other means fails its undo, which the stack reports
// while keeping the command.
TEST_F(KeywordCommandsTest, AFailingUndoStaysOnTheStack)
{
    qRegisterMetaType<const MUndoCommand *>();
    QSignalSpy failed(Commander::the(), &MUndoStack::undoFailed);
    controller().setKeywordHotkey(QStringLiteral(";People"), QKeySequence(QStringLiteral("Ctrl+K")));
    ASSERT_EQ(Commander::the()->count(), 1);
    controller().doRemoveKeywords({QStringLiteral(";People")});
    Commander::the()->undo();
    EXPECT_EQ(failed.size(), 1);
    EXPECT_EQ(Commander::the()->count(), 1);
    EXPECT_EQ(Commander::the()->index(), 1);
    EXPECT_TRUE(Commander::the()->canUndo());
}

// A keyword with a shortcut gets its action when it is set, loses it when it goes, and gets it
// back when its removal is undone; a copy dropped beside it does not take the key too.
TEST_F(KeywordCommandsTest, ReturningKeywordsGetTheirActions)
{
    QSignalSpy hotkeys(&controller(), &CKeywordsController::keywordHotkeyChanged);
    const QKeySequence key(QStringLiteral("Ctrl+Shift+K"));
    controller().setKeywordHotkey(QStringLiteral(";Places;France"), key);
    ASSERT_NE(keyword(";Places;France")->action(), nullptr);
    EXPECT_EQ(keyword(";Places;France")->action()->windowAction()->shortcut(), key);
    EXPECT_EQ(controller().shortcutOwner(key), QStringLiteral("KW: France"));
    controller().setKeywordHotkey(QStringLiteral(";Places;France"), key);
    EXPECT_EQ(hotkeys.size(), 1) << "the same key again changes nothing";

    ASSERT_TRUE(controller().addKeywords(dragged({keyword(";Places;France")}), keyword(";People"), -1));
    EXPECT_EQ(keyword(";People;France")->action(), nullptr);
    EXPECT_TRUE(keyword(";People;France")->hotkey().isEmpty());

    select({";Places;France"});
    controller().removeKeyword();
    EXPECT_TRUE(controller().shortcutOwner(key).isEmpty());
    Commander::the()->undo();
    ASSERT_NE(keyword(";Places;France")->action(), nullptr);
    EXPECT_EQ(controller().shortcutOwner(key), QStringLiteral("KW: France"));

    // A renamed keyword's action bears the new name.
    controller().setKeywordName(keyword(";Places;France"), QStringLiteral("Frankreich"));
    EXPECT_EQ(controller().shortcutOwner(key), QStringLiteral("KW: Frankreich"));
    Commander::the()->undo();
    EXPECT_EQ(controller().shortcutOwner(key), QStringLiteral("KW: France"));

    controller().setKeywordHotkey(QStringLiteral(";Places;France"), QKeySequence());
    EXPECT_EQ(keyword(";Places;France")->action(), nullptr);
    EXPECT_TRUE(controller().shortcutOwner(key).isEmpty());
}
