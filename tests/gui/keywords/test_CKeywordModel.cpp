// The keyword model under Qt's model tester while the commands change the tree: its columns and
// flags, the shortcut column against a batch queue's key, drags and drops, and the completer.

#include "KeywordsTestSupport.h"

#include "BatchQueue.h"
#include "CEHandler.h"
#include "CKeywordSet.h"
#include "HostileXml.h"
#include "MarletMainWindow.h"
#include "Screenshot.h"
#include "ShortcutSettingsModel.h"

#include <QAbstractItemModelTester>
#include <QLineEdit>
#include <QMimeData>
#include <QScopeGuard>
#include <QSignalSpy>

#include <memory>

using keywordtest::ControllerTest;
using keywordtest::kTree;

namespace {

// A batch queue that counts its saves instead of writing a file.
class KeyedBatchQueue : public BatchQueue
{
public:
    KeyedBatchQueue(const char *name, const QKeySequence &key) : BatchQueue(MString(name)) { m_hotkey = key; }
    bool saveQueue() override
    {
        ++saves;
        return true;
    }
    bool isOnHeap() const override { return false; }
    int saves = 0;
};

class KeywordModelTest : public ControllerTest
{
public:
    void SetUp() override
    {
        ControllerTest::SetUp();
        m_tester = std::make_unique<QAbstractItemModelTester>(&*m_model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    }
    void TearDown() override
    {
        m_tester.reset();
        ControllerTest::TearDown();
    }
    QModelIndex indexOf(const char *path, int column = 0)
    {
        const QModelIndex first = m_model->createModelIndex(keyword(path));
        return first.sibling(first.row(), column);
    }
    // The drag data of the keywords' rows, every column of each.
    std::unique_ptr<QMimeData> dragOf(const QList<const char *> &paths)
    {
        QModelIndexList indexes;
        for (const char *path : paths)
            for (int column = 0; column < CKeywordModel::kColumns; ++column)
                indexes << indexOf(path, column);
        return std::unique_ptr<QMimeData>(m_model->mimeData(indexes));
    }

    std::unique_ptr<QAbstractItemModelTester> m_tester;
};

} // namespace

TEST_F(KeywordModelTest, ColumnsFlagsAndHeaders)
{
    CKeywordModel &model = *m_model;
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.columnCount(), 4);
    EXPECT_EQ(model.rowCount(indexOf(";Places", 1)), 0);
    EXPECT_EQ(model.rowCount(indexOf(";Places")), 2);
    EXPECT_EQ(model.parent(indexOf(";Places")), QModelIndex());
    EXPECT_EQ(model.parent(indexOf(";Places;France;Paris")), indexOf(";Places;France"));

    QStringList headers;
    for (int section = 0; section < 5; ++section)
        headers << model.headerData(section, Qt::Horizontal).toString();
    EXPECT_EQ(headers, QStringList({"Keywords", "Shortcut", "Private", "Sets", ""}));
    EXPECT_FALSE(model.headerData(0, Qt::Vertical).isValid());
    EXPECT_FALSE(model.headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());

    keyword(";Places")->setPrivate(true);
    keyword(";Places")->setHotkeyText(QStringLiteral("Ctrl+P"));
    // A set counts once however often it is added.
    CKeywordSet first(QStringLiteral("A"));
    CKeywordSet second(QStringLiteral("B"));
    keyword(";Places")->addSet(&first);
    keyword(";Places")->addSet(&second);
    keyword(";Places")->addSet(&first);
    EXPECT_EQ(model.data(indexOf(";Places", 0)).toString(), QStringLiteral("Places"));
    EXPECT_EQ(model.data(indexOf(";Places", 1), Qt::EditRole).value<QKeySequence>(), QKeySequence(QStringLiteral("Ctrl+P")));
    EXPECT_EQ(model.data(indexOf(";Places", 2), Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_EQ(model.data(indexOf(";People", 2), Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_FALSE(model.data(indexOf(";Places", 2)).isValid());
    EXPECT_EQ(model.data(indexOf(";Places", 3)).toInt(), 2);
    EXPECT_EQ(model.data(indexOf(";People", 3)).toString(), QString());
    EXPECT_FALSE(model.data(indexOf(";Places", 0), Qt::ToolTipRole).isValid());

    EXPECT_EQ(model.flags(QModelIndex()), Qt::ItemIsDropEnabled);
    const Qt::ItemFlags common = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
    EXPECT_EQ(model.flags(indexOf(";Places", 0)), common | Qt::ItemIsEditable);
    EXPECT_EQ(model.flags(indexOf(";Places", 1)), common | Qt::ItemIsEditable);
    EXPECT_EQ(model.flags(indexOf(";Places", 2)), common | Qt::ItemIsUserCheckable);
    EXPECT_EQ(model.flags(indexOf(";Places", 3)), common);
}

// Edits become commands: a rename, the private flag (the same flag again is refused), and the
// commands' undo and redo keep the tester content.
TEST_F(KeywordModelTest, EditsPushCommands)
{
    EXPECT_TRUE(m_model->setData(indexOf(";Places;France"), QStringLiteral("Frankreich")));
    EXPECT_EQ(Commander::the()->undoText(), QStringLiteral("rename keyword"));
    EXPECT_TRUE(m_model->setData(indexOf(";People", 2), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(Commander::the()->undoText(), QStringLiteral("keyword private state"));
    EXPECT_FALSE(m_model->setData(indexOf(";People", 2), Qt::Checked, Qt::CheckStateRole));
    EXPECT_FALSE(m_model->setData(indexOf(";People", 3), 5));
    EXPECT_EQ(Commander::the()->count(), 2);
    select({";Places"});
    controller().removeKeyword();
    select({});
    controller().addKeyword();
    while (Commander::the()->canUndo())
        Commander::the()->undo();
    EXPECT_EQ(keywordtest::describeTree(controller().getRoot()), kTree);
    EXPECT_FALSE(keyword(";People")->isPrivate());
    while (Commander::the()->canRedo())
        Commander::the()->redo();
    EXPECT_EQ(keywordtest::describeTree(controller().getRoot()), QStringLiteral("People,New Keyword"));
}

// A shortcut a batch queue holds names the queue in the question; No leaves everything, Yes
// takes the queue's key away and gives it to the keyword in one undoable step.
TEST_F(KeywordModelTest, AShortcutInUseByABatchQueueIsAsked)
{
    const QKeySequence key(QStringLiteral("Ctrl+1"));
    KeyedBatchQueue web("Web", key);
    MarletMainWindow::setQueueLoading([&] { globals->addBatchQueue(&web); });
    auto window = std::make_unique<MarletMainWindow>();
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    // The shortcut tables free a queue's key through the window, as the program's start-up has it.
    ShortcutModelNeighbours &neighbours = ShortcutModelNeighbours::installed();
    const auto saved = neighbours.setHotkeyForQueue;
    neighbours.setHotkeyForQueue = [&window](const QString &kind, const QString &name, const QKeySequence &k) {
        window->setHotkeyForQueue(kind, name, k);
    };
    const auto restore = qScopeGuard([&] { neighbours.setHotkeyForQueue = saved; });
    ASSERT_EQ(controller().shortcutOwner(key), QStringLiteral("Batch|Web"));

    const QString question =
            QStringLiteral("Replace existing shortcut?: This shortcut is already assigned to Web [ShortcutInUse|Replace]");
    struct Case
    {
        std::optional<bool> answer;
        bool set;
    };
    for (const Case &test : {Case{false, false}, Case{std::nullopt, false}, Case{true, true}}) {
        SCOPED_TRACE(test.answer ? int(*test.answer) : -1);
        m_prompter.scriptRememberedWarning(test.answer);
        const int asked = int(m_prompter.rememberedWarnings().size());
        EXPECT_EQ(m_model->setData(indexOf(";People", 1), QStringLiteral("Ctrl+1")), test.set);
        ASSERT_EQ(m_prompter.rememberedWarnings().size(), asked + 1);
        EXPECT_EQ(m_prompter.rememberedWarnings().last(), question);
        EXPECT_EQ(keyword(";People")->hotkey() == key, test.set);
        EXPECT_EQ(web.m_hotkey.isEmpty(), test.set);
        EXPECT_EQ(Commander::the()->count(), test.set ? 1 : 0);
    }
    EXPECT_EQ(Commander::the()->undoText(), QStringLiteral("keyword shortcut"));
    EXPECT_EQ(controller().shortcutOwner(key), QStringLiteral("KW: People"));
    // The keyword's window action holds the key in the window.
    ASSERT_NE(keyword(";People")->action(), nullptr);
    EXPECT_TRUE(window->actions().contains(keyword(";People")->action()->windowAction()));

    // A key of nobody is given without a question.
    const int asked = int(m_prompter.rememberedWarnings().size());
    EXPECT_TRUE(m_model->setData(indexOf(";Places", 1), QStringLiteral("Ctrl+Alt+Q")));
    EXPECT_EQ(m_prompter.rememberedWarnings().size(), asked);
    EXPECT_EQ(keyword(";Places")->hotkeyText(), QStringLiteral("Ctrl+Alt+Q"));

    globals->removeBatchQueue(&web);
    MarletMainWindow::setQueueLoading({});
    controller().getRoot()->child(0)->setAction(nullptr);
    controller().getRoot()->child(1)->setAction(nullptr);
    window.reset();
    delete globals->getCEHandler();
    globals->setCEHandler(nullptr);
}

// Drags carry the keywords with their subtrees; a copy drop adds the whole subtree (from the
// keyword list or from plain text), a drop of a taken name fails, and a move drop leaves each
// keyword once at its target, whatever the view's removal of the dragged rows asks.
TEST_F(KeywordModelTest, DragsAndDrops)
{
    EXPECT_EQ(m_model->mimeData({}), nullptr);
    const std::unique_ptr<QMimeData> drag = dragOf({";Places;France"});
    ASSERT_NE(drag, nullptr);
    EXPECT_EQ(m_model->mimeTypes(), QStringList({"application/marlet-keyword-list", "text/plain"}));
    EXPECT_TRUE(drag->hasFormat(QStringLiteral("application/marlet-keyword-list")));
    const QString text = drag->text();
    EXPECT_EQ(text.count(QStringLiteral("<CKeyword ")), 2) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("path=\";Places;France\""))) << text.toStdString();

    EXPECT_TRUE(m_model->dropMimeData(drag.get(), Qt::CopyAction, -1, 0, indexOf(";People")));
    EXPECT_EQ(keywordtest::describeTree(controller().getRoot()), QStringLiteral("Places(France(Paris),Spain),People(France(Paris))"));
    EXPECT_FALSE(m_model->dropMimeData(drag.get(), Qt::CopyAction, -1, 0, indexOf(";People")));

    QMimeData plain;
    plain.setText(text);
    EXPECT_TRUE(m_model->dropMimeData(&plain, Qt::CopyAction, 0, 0, QModelIndex()));
    EXPECT_EQ(keywordtest::describeTree(controller().getRoot()),
              QStringLiteral("France(Paris),Places(France(Paris),Spain),People(France(Paris))"));
    QMimeData junk;
    junk.setText(QStringLiteral("France"));
    EXPECT_FALSE(m_model->dropMimeData(&junk, Qt::CopyAction, 0, 0, QModelIndex()));
    EXPECT_FALSE(m_model->dropMimeData(drag.get(), Qt::LinkAction, 0, 0, QModelIndex()));
    Commander::the()->undo();
    Commander::the()->undo();
    ASSERT_EQ(keywordtest::describeTree(controller().getRoot()), kTree);

    const std::unique_ptr<QMimeData> spain = dragOf({";Places;Spain"});
    EXPECT_TRUE(m_model->dropMimeData(spain.get(), Qt::MoveAction, -1, 0, indexOf(";Places;France")));
    EXPECT_TRUE(m_model->removeRows(1, 1, indexOf(";Places")));
    EXPECT_EQ(keywordtest::describeTree(controller().getRoot()), QStringLiteral("Places(France(Paris,Spain)),People"));
    EXPECT_EQ(Commander::the()->undoText(), QStringLiteral("move keyword"));
    const std::unique_ptr<QMimeData> places = dragOf({";Places"});
    EXPECT_FALSE(m_model->dropMimeData(places.get(), Qt::MoveAction, -1, 0, indexOf(";Places;France;Spain")));
    Commander::the()->undo();
    EXPECT_EQ(keywordtest::describeTree(controller().getRoot()), kTree);
}

// Text dropped on the tree from anywhere is read as a keyword document: hostile ones are
// refused, as text and in the keywords' own format, leaving the tree and the undo stack alone.
TEST_F(KeywordModelTest, HostileDropsDoNothing)
{
    const int steps = Commander::the()->count();
    for (const lumoratest::HostileXml &hostile : lumoratest::hostileXmlTexts("CKeyword")) {
        SCOPED_TRACE(hostile.what);
        // Bad UTF-8 cannot come as text: the drag's source has decoded it already.
        if (QString::fromUtf8(hostile.bytes).toUtf8() == hostile.bytes) {
            QMimeData text;
            text.setText(QString::fromUtf8(hostile.bytes));
            EXPECT_FALSE(m_model->dropMimeData(&text, Qt::CopyAction, 0, 0, QModelIndex()));
        }
        QMimeData own;
        own.setData(QStringLiteral("application/marlet-keyword-list"), hostile.bytes);
        EXPECT_FALSE(m_model->dropMimeData(&own, Qt::CopyAction, 0, 0, indexOf(";People")));
        EXPECT_EQ(keywordtest::describeTree(controller().getRoot()), kTree);
    }
    EXPECT_EQ(Commander::the()->count(), steps);
}

// "places;fr" completes level by level to ";Places;France".
TEST_F(KeywordModelTest, TheCompleterCompletesPaths)
{
    std::unique_ptr<QCompleter> completer(controller().createCompleter(nullptr));
    ASSERT_NE(completer, nullptr);
    EXPECT_EQ(completer->splitPath(QStringLiteral(";Places;France")), QStringList({"Places", "France"}));
    EXPECT_EQ(completer->splitPath(QStringLiteral("a;;b")), QStringList({"a", "", "b"}));
    completer->setCompletionPrefix(QStringLiteral("places;fr"));
    ASSERT_EQ(completer->completionCount(), 1);
    EXPECT_EQ(completer->currentCompletion(), QStringLiteral(";Places;France"));
    completer->setCompletionPrefix(QStringLiteral(";Pl"));
    EXPECT_EQ(completer->currentCompletion(), QStringLiteral(";Places"));
    completer->setCompletionPrefix(QStringLiteral("Places;X"));
    EXPECT_EQ(completer->completionCount(), 0);
    EXPECT_TRUE(static_cast<CKeywordCompleter *>(completer.get())->pathFromIndex(QModelIndex()).isEmpty());
}

// A change notice covers every column of the rows from the first keyword to the last; the root,
// which has no row, changes nothing, and a notice without both keywords resets the model.
TEST_F(KeywordModelTest, ChangeNoticesCoverEveryColumn)
{
    QSignalSpy changes(&*m_model, &QAbstractItemModel::dataChanged);
    QSignalSpy resets(&*m_model, &QAbstractItemModel::modelReset);
    m_model->dataChanged(keyword(";Places"), keyword(";People"));
    ASSERT_EQ(changes.size(), CKeywordModel::kColumns);
    for (int column = 0; column < CKeywordModel::kColumns; ++column) {
        SCOPED_TRACE(column);
        const auto from = changes.at(column).at(0).value<QModelIndex>();
        const auto to = changes.at(column).at(1).value<QModelIndex>();
        EXPECT_EQ(from, m_model->index(0, column));
        EXPECT_EQ(to, m_model->index(1, column));
    }
    changes.clear();
    m_model->dataChanged(keyword(";Places;France;Paris"), keyword(";Places;France;Paris"));
    ASSERT_EQ(changes.size(), CKeywordModel::kColumns);
    EXPECT_EQ(changes.at(3).at(0).value<QModelIndex>(), indexOf(";Places;France;Paris", 3));
    changes.clear();
    m_model->dataChanged(controller().getRoot(), controller().getRoot());
    EXPECT_EQ(changes.size(), 0);
    EXPECT_EQ(resets.size(), 0);
    m_model->dataChanged(nullptr, keyword(";People"));
    EXPECT_EQ(changes.size(), 0);
    EXPECT_EQ(resets.size(), 1);
}

// The plain tree view over the model, as the manager window will show it.
TEST_F(KeywordModelTest, Screenshot)
{
    keyword(";Places")->setHotkeyText(QStringLiteral("Ctrl+Shift+P"));
    keyword(";People")->setPrivate(true);
    keyword(";Places")->addSet(nullptr);
    m_model->dataChanged(nullptr, nullptr);
    m_view.expandAll();
    m_view.resize(420, 200);
    m_view.show();
    EXPECT_FALSE(lumoratest::saveScreenshot(&m_view, QStringLiteral("keyword-tree")).isEmpty());
}
