#include "ImportKeywordsCommand.h"

#include "CommandProgress.h"
#include "Commander.h"
#include "CommanderNeighbours.h"
#include "MetaDataAsset.h"
#include "MetaDataTable.h"
#include "MetaTableItem.h"
#include "MessageCapture.h"
#include "ScriptedPrompter.h"
#include "UndoDataTestSupport.h"

#include <QTextStream>

#include <atomic>
#include <chrono>
#include <thread>

using namespace lumoratest;

namespace {

class ImportKeywordsTest : public undotest::UndoDataTest
{
protected:
    void TearDown() override
    {
        Commander::the()->clear();
        undotest::UndoDataTest::TearDown();
    }
    // The live metadata paths, as sqlite3 reads the meta file.
    QStringList paths() const
    {
        return cliLines(m_catalog.file("meta"), QStringLiteral("SELECT path FROM MetaData WHERE remove = 0 OR remove IS "
                                                               "NULL ORDER BY path;"));
    }
    // The paths the text adds under the parent, as the stack keeps (or drops) the import.
    QStringList imported(const QString &text, const DbID &parent)
    {
        const QStringList before = paths();
        QString copy = text;
        QTextStream stream(&copy);
        auto *command = new ImportKeywordsCommand(stream, parent);
        Commander::the()->push(command);
        EXPECT_EQ(Commander::the()->count(), 0) << "the stack lets the import go";
        QStringList added;
        for (const QString &path : paths()) {
            if (!before.contains(path))
                added << path;
        }
        return added;
    }
};

// The keyword list's lines as paths of the catalogue's keyword tree, the rows read back by
// sqlite3.
TEST_F(ImportKeywordsTest, LinesBecomeKeywordPaths)
{
    const QString k = QStringLiteral("Root of All Meta;Keywords;");
    struct Case
    {
        const char *what;
        QString text;
        QStringList added;
    };
    const std::vector<Case> cases{
        {"the hierarchy of places", QStringLiteral("Places\n\tEurope\n\t\tParis\n\tAsia\nPeople\n"),
         {k + "People", k + "Places", k + "Places;Asia", k + "Places;Europe", k + "Places;Europe;Paris"}},
        {"blank lines with tabs change nothing", QStringLiteral("Animals\n\t\t\n\n\tCats\n  \t \n\tDogs"),
         {k + "Animals", k + "Animals;Cats", k + "Animals;Dogs"}},
        {"a tab between two words", QStringLiteral("two\twords\n"), {k + "two words"}},
        {"spaces at the ends", QStringLiteral("   padded name  \n"), {k + "padded name"}},
        {"nothing at all", QString(), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QStringList added = imported(c.text, DbID(db(), 0));
        // The first import also makes the branch nodes themselves.
        added.removeAll(QStringLiteral("Root of All Meta"));
        added.removeAll(QStringLiteral("Root of All Meta;Keywords"));
        EXPECT_EQ(added, c.added);
    }
}

// Under a given keyword the whole list goes below it; a keyword that cannot be loaded imports
// nothing.
TEST_F(ImportKeywordsTest, UnderAGivenKeyword)
{
    imported(QStringLiteral("Places\n"), DbID(db(), 0));
    const DbID places =
            CatalogTables::instance().metaDataTable()->getIDForPath(MString("Root of All Meta;Keywords;Places"), db());
    ASSERT_TRUE(places.isValid());
    EXPECT_EQ(imported(QStringLiteral("Europe\n\tParis\nAsia\n"), places),
              (QStringList{"Root of All Meta;Keywords;Places;Asia", "Root of All Meta;Keywords;Places;Europe",
                           "Root of All Meta;Keywords;Places;Europe;Paris"}));
    MessageCapture log;
    EXPECT_EQ(imported(QStringLiteral("Lost\n"), DbID(db(), 987654)), QStringList());
    EXPECT_TRUE(log.hasLine(QStringLiteral("importKeywords() - couldn't get parent keyword with ID: %1:987654").arg(db())));
}

// A list nested absurdly deep is refused whole with a message and nothing is made, where one
// line of 30,000 levels (60 KB) overflowed the stack; the deepest list allowed (254 levels below
// "Root of All Meta;Keywords", 256 in all) goes in, and the program goes on importing.
TEST_F(ImportKeywordsTest, AbsurdlyDeepListsAreRefusedWithAMessage)
{
    // 30,000 levels in 60 KB.
    const QString chain = QStringLiteral("a;").repeated(29999) + QStringLiteral("a");
    QString tabs;
    for (int level = 0; level < 30000; ++level)
        tabs += QString(level, u'\t') + QStringLiteral("k\n");
    struct Case
    {
        const char *what;
        QString text;
        int depth;
    };
    const std::vector<Case> cases{
        {"one line of 30,000 levels", chain, 30000},
        {"30,000 lines each a tab deeper", tabs, 255},
        {"one level too many", QStringLiteral("a;").repeated(254) + QStringLiteral("b"), 255},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedPrompter prompter;
        EXPECT_EQ(imported(c.text, DbID(db(), 0)), QStringList());
        EXPECT_EQ(prompter.warnings(),
                  QStringList{QStringLiteral("Import Keywords: The keyword list nests a keyword %1 levels deep; keywords "
                                             "can be nested at most 254 levels deep here. Nothing was imported.")
                                  .arg(c.depth)});
    }
    ScriptedPrompter prompter;
    QStringList added = imported(QStringLiteral("a;").repeated(253) + QStringLiteral("b"), DbID(db(), 0));
    added.removeAll(QStringLiteral("Root of All Meta"));
    added.removeAll(QStringLiteral("Root of All Meta;Keywords"));
    EXPECT_EQ(added.size(), 254);
    EXPECT_TRUE(added.contains(QStringLiteral("Root of All Meta;Keywords;") + QStringLiteral("a;").repeated(253) + QStringLiteral("b")));
    EXPECT_EQ(prompter.warnings(), QStringList());
}

// A step count whose Cancel the user has pressed, telling when it was first asked.
class CancelledProgress : public CommandProgress
{
public:
    explicit CancelledProgress(std::atomic<bool> &asked) : m_asked(asked) {}
    bool cancelled() const override
    {
        m_asked = true;
        return true;
    }

private:
    std::atomic<bool> &m_asked;
};

// The program's nodes, each creation after the first waiting (at most 10 s) until the progress
// was asked about Cancel, so that the press lands inside the import.
class WaitingNodes : public MetaNodeStore
{
public:
    explicit WaitingNodes(std::atomic<bool> &asked) : m_asked(asked) {}
    bool load(const QString &path, DbIndex db, MetaTableItem &node) override { return m_nodes.load(path, db, node); }
    bool create(const MetaTableItem &parent, MetaTableItem &node) override
    {
        for (int wait = 0; m_created > 0 && !m_asked && wait < 1000; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ++m_created;
        return m_nodes.create(parent, node);
    }
    bool addVersions(const MetaTableItem &node, QList<BrowseTableItem> &rows) override
    {
        return m_nodes.addVersions(node, rows);
    }

private:
    std::atomic<bool> &m_asked;
    MetaDataNodes m_nodes;
    int m_created = 0;
};

// The list goes in as one transaction: a keyword whose row the catalogue refuses half way, or a
// Cancel pressed while it goes in, leaves the tree as it was (the lines before the refused one
// stayed, each committed on its own), and only the refusal is told.
TEST_F(ImportKeywordsTest, ARefusedRowOrACancelLeavesTheTreeAsItWas)
{
    imported(QStringLiteral("Existing\n"), DbID(db(), 0));
    const QString text = QStringLiteral("First\nSecond\nThird\n\tUnder\nFourth\n");
    const QStringList before = paths();

    ScriptedPrompter prompter;
    lumoratest::cli(m_catalog.file("meta"), QStringLiteral("CREATE TRIGGER injected BEFORE INSERT ON MetaData WHEN NEW.value = "
                                                           "'Third' BEGIN SELECT RAISE(ABORT, 'injected'); END;"));
    EXPECT_EQ(imported(text, DbID(db(), 0)), QStringList());
    EXPECT_EQ(paths(), before);
    EXPECT_EQ(prompter.warnings(), QStringList{QStringLiteral("Import Keywords: The keywords could not be imported, and none of "
                                                              "them was added: the keyword Third could not be stored in the "
                                                              "catalog.")});
    lumoratest::cli(m_catalog.file("meta"), QStringLiteral("DROP TRIGGER injected;"));

    std::atomic<bool> asked{false};
    auto &makeSteps = CommanderNeighbours::installed().makeStepProgress;
    const auto previous = makeSteps;
    makeSteps = [&asked](const QString &, int, bool cancellable) -> std::unique_ptr<CommandProgress> {
        EXPECT_TRUE(cancellable);
        return std::make_unique<CancelledProgress>(asked);
    };
    WaitingNodes nodes(asked);
    QString copy = text;
    QTextStream stream(&copy);
    ImportKeywordsCommand command(stream, DbID(db(), 0), &nodes);
    makeSteps = previous;
    EXPECT_TRUE(asked);
    EXPECT_EQ(command.importedCount(), 0);
    EXPECT_EQ(paths(), before);
    EXPECT_EQ(prompter.warnings().size(), 1) << "a Cancel is not told";

    // The same list goes in whole afterwards.
    const QString k = QStringLiteral("Root of All Meta;Keywords;");
    EXPECT_EQ(imported(text, DbID(db(), 0)),
              (QStringList{k + "First", k + "Fourth", k + "Second", k + "Third", k + "Third;Under"}));
}

} // namespace
