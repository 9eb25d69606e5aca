// The keyword-set file as xmllint reads it and as it loads again, a file that cannot be read, the
// synchronisation with the tree, the entries following renames, moves and deletions of tree
// keywords, and the tree keywords' count of sets.

#include "KeywordSetsTestSupport.h"
#include "FullDisk.h"
#include "HostileXml.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>

namespace {

using keywordtest::makeSet;

// What xmllint prints for an XPath expression on the file, trimmed.
QString xpath(const QString &file, const QString &expression)
{
    // The trim removes the line end xmllint prints, so an empty result compares equal to an empty
    // QString.
    return QString::fromUtf8(lumoratest::runTool(QStringLiteral("xmllint"), {QStringLiteral("--xpath"), expression, file}))
            .trimmed();
}

// The position counts from 1 over all sets in document order. An attribute that is absent and one
// that is empty both come back as an empty string, so this cannot tell them apart.
QString setAttribute(const QString &file, int position, const char *attribute)
{
    // The elements sit in the file's default namespace, where a plain CKeywordSet step would match
    // nothing, hence local-name(). The parentheses make the index apply to the whole result and
    // not to the children of each parent.
    return xpath(file, QStringLiteral("string((//*[local-name()='CKeywordSet'])[%1]/@%2)").arg(position).arg(QLatin1String(attribute)));
}

// Leaves the root element open: a text built on it has to end with the closing PropertyScribe tag
// to be well formed.
const QByteArray kHeader = QByteArrayLiteral("<!DOCTYPE PropertyScribe>\n<PropertyScribe xmlns=\"http://ns.lumora-pro.org//PropertyScribe/\" version=\"1\">\n");

class KeywordSetFile : public keywordtest::SetsTest
{
};

TEST_F(KeywordSetFile, SavesWhatXmllintReadsAndLoadsItBack)
{
    CKeywordSet *travel = makeSet(QStringLiteral("Travel"), {QStringLiteral(";Places;France"), QStringLiteral(";People")});
    travel->setExpanded(true);
    travel->setHotkey(QKeySequence(QStringLiteral("Ctrl+Alt+1")));
    // The second set keeps its initial state, which gives the "false" and the empty hotkey
    // expected of it below.
    addSets({travel, makeSet(QStringLiteral("Empty"))});
    ASSERT_TRUE(sets().saveSets());

    const QString file = setFile();
    EXPECT_EQ(xpath(file, QStringLiteral("string(/*/@version)")), QStringLiteral("1"));
    EXPECT_EQ(xpath(file, QStringLiteral("count(/*/*[local-name()='CKeywordSet'])")), QStringLiteral("2"));
    const QStringList expected[] = {{QStringLiteral("Travel"), QStringLiteral("true"), QStringLiteral("Ctrl+Alt+1")},
                                    {QStringLiteral("Empty"), QStringLiteral("false"), QString()}};
    // XPath positions start at 1 and the array at 0, hence the position - 1.
    for (int position = 1; position <= 2; ++position) {
        const QStringList &want = expected[position - 1];
        EXPECT_EQ(setAttribute(file, position, "name"), want[0]);
        EXPECT_EQ(setAttribute(file, position, "isExpanded"), want[1]);
        EXPECT_EQ(setAttribute(file, position, "hotkey"), want[2]);
    }
    EXPECT_EQ(xpath(file, QStringLiteral("string((//*[local-name()='CKeywordSet'])[1]/*[local-name()='StringList']/@name)")),
              QStringLiteral("keywordList"));
    // The text nodes come out one to a line in document order, so this checks the order of the
    // entries as well as their paths.
    EXPECT_EQ(xpath(file, QStringLiteral("(//*[local-name()='CKeywordSet'])[1]//*[local-name()='li']/text()")),
              QStringLiteral(";Places;France\n;People"));
    // A set without entries has no list at all.
    EXPECT_EQ(xpath(file, QStringLiteral("count((//*[local-name()='CKeywordSet'])[2]/*)")), QStringLiteral("0"));

    // A second controller over the same keyword tree has only the file to read the sets from, so
    // what it describes went through the save.
    CKeywordSetsController again(&controller(), file);
    EXPECT_EQ(keywordtest::describeSets(again), QStringLiteral("Travel[;Places;France,;People] Empty[]"));
    EXPECT_TRUE(again.getSet(0)->isExpanded());
    EXPECT_EQ(again.getSet(0)->hotkey(), QKeySequence(QStringLiteral("Ctrl+Alt+1")));
}

TEST_F(KeywordSetFile, ASetElementWithoutAnAttributeReadsItsInitialValue)
{
    const QString file = m_dir.filePath(QStringLiteral("partial.xml"));
    // The first element lacks the name, the second the other two attributes, so between them each
    // attribute is missing once.
    lumoratest::writeBytes(file, kHeader + "    <CKeywordSet isExpanded=\"true\" hotkey=\"Ctrl+K\"/>\n"
                              "    <CKeywordSet name=\"Named\"/>\n</PropertyScribe>\n");
    CKeywordSetsController loaded(&controller(), file);
    ASSERT_EQ(loaded.setCount(), 2);
    EXPECT_EQ(loaded.getSet(0)->name(), QString());
    EXPECT_TRUE(loaded.getSet(0)->isExpanded());
    EXPECT_EQ(loaded.getSet(0)->hotkey(), QKeySequence(QStringLiteral("Ctrl+K")));
    EXPECT_EQ(loaded.getSet(1)->name(), QStringLiteral("Named"));
    EXPECT_FALSE(loaded.getSet(1)->isExpanded());
    EXPECT_TRUE(loaded.getSet(1)->hotkey().isEmpty());
    // A missing attribute does not make the file unreadable: it loads without a word to the user.
    EXPECT_TRUE(m_prompter.warnings().isEmpty());
}

TEST_F(KeywordSetFile, SynchronisationDropsThePathsTheTreeLacks)
{
    const QString file = m_dir.filePath(QStringLiteral("stale.xml"));
    // Of the five paths only the first and the last are keywords of the tree. ";Places;" goes
    // although ";Places" exists, because the separator at its end makes it another path, and the
    // empty path goes too.
    lumoratest::writeBytes(file, kHeader + "    <CKeywordSet name=\"S\" isExpanded=\"false\" hotkey=\"\">\n"
                              "        <StringList name=\"keywordList\"><li>;Places;France</li><li>;Nowhere</li>"
                              "<li>;Places;</li><li></li><li>;People</li></StringList>\n"
                              "    </CKeywordSet>\n</PropertyScribe>\n");
    // Loading alone brings the entries in line with the tree; no further call is made before they
    // are compared.
    CKeywordSetsController loaded(&controller(), file);
    EXPECT_EQ(keywordtest::describeSets(loaded), QStringLiteral("S[;Places;France,;People]"));
    // The entries stand for the tree's keywords: their computed paths are the tree's.
    EXPECT_EQ(loaded.getSet(0)->keyword(0)->path(), QStringLiteral(";Places;France"));
    // The tree keyword counts a set that was loaded from a file, not just one added through a
    // controller.
    EXPECT_EQ(keyword(";Places;France")->setCount(), 1);
}

TEST_F(KeywordSetFile, AFileThatCannotBeReadIsKeptAsideAndTheUserTold)
{
    const QString file = m_dir.filePath(QStringLiteral("broken.xml"));
    // The text stops inside a tag, so no parser can take it as a complete document.
    lumoratest::writeBytes(file, QByteArrayLiteral("<PropertyScribe><CKeywordSet"));
    {
        CKeywordSetsController loaded(&controller(), file);
        EXPECT_EQ(loaded.setCount(), 0);
        loaded.doAddSet(makeSet(QStringLiteral("New")), -1);
        // This writes a new file under the old name. The bytes set aside at loading must outlive
        // it, which is checked after the controller is gone.
        ASSERT_TRUE(loaded.saveSets());
    }
    EXPECT_EQ(lumoratest::readBytes(file + QStringLiteral(".unreadable")), QByteArrayLiteral("<PropertyScribe><CKeywordSet"));
    // One warning in all: loading gives it, and the save that follows adds none.
    ASSERT_EQ(m_prompter.warnings().size(), 1);
    EXPECT_TRUE(m_prompter.warnings().first().contains(QStringLiteral("broken.xml.unreadable")));
    EXPECT_EQ(setAttribute(file, 1, "name"), QStringLiteral("New"));
}

// Hostile files are refused like broken ones: each is kept aside beside the file, with a word.
TEST_F(KeywordSetFile, HostileFilesAreKeptAside)
{
    const QString file = m_dir.filePath(QStringLiteral("keywordSets.xml"));
    int kept = 0;
    for (const lumoratest::HostileXml &hostile : lumoratest::hostileXmlTexts("CKeywordSet")) {
        SCOPED_TRACE(hostile.what);
        lumoratest::writeBytes(file, hostile.bytes);
        CKeywordSetsController loaded(&controller(), file);
        EXPECT_EQ(loaded.setCount(), 0);
        // The first round finds kept at 0 and expects ".unreadable"; kept is 1 afterwards. The
        // second finds 1, raises it to 2 before the argument is read, and expects ".unreadable-2".
        // Earlier copies are thus never overwritten.
        const QString aside = file + (kept++ ? QStringLiteral(".unreadable-%1").arg(kept) : QStringLiteral(".unreadable"));
        // The file is moved and not copied, so the next round writes to a free name.
        EXPECT_FALSE(QFileInfo::exists(file));
        EXPECT_EQ(lumoratest::readBytes(aside), hostile.bytes);
        // The prompter gathers the warnings of all rounds, so their number has to keep step with
        // the files set aside.
        ASSERT_EQ(m_prompter.warnings().size(), kept);
        EXPECT_TRUE(m_prompter.warnings().last().contains(QDir::toNativeSeparators(aside)));
    }
}

// A save of the sets that fails (a full disk) is told once in the sets' own words, naming the file,
// keeps the changes and is tried again at the next change; at the end of the run the user is
// asked, in the same words, whether to try again, and changes let go there stay unwritten.
TEST_F(KeywordSetFile, AFailedSaveIsToldKeptAndTriedAgain)
{
    lumoratest::FullDisk disk(64);
    if (!disk.mounted())
        GTEST_SKIP() << "no small file system can be mounted here";
    const QString file = disk.filePath(QStringLiteral("keywordSets.xml"));
    CKeywordSetsController sets(&controller(), file);
    // The undo stack is shared by the whole program and its commands act on the local controller.
    // Declared after it, the guard runs before it is destroyed, also when a failed ASSERT leaves
    // the test early.
    const auto clear = qScopeGuard([] { Commander::the()->clear(); });
    // Counts the sets in the file, not those in memory; the two differ while a save is
    // outstanding.
    const auto count = [&] { return xpath(file, QStringLiteral("count(/*/*[local-name()='CKeywordSet'])")); };
    const QString told = QStringLiteral("Keyword Sets: The keyword sets could not be saved to %1. ").arg(QDir::toNativeSeparators(file));

    disk.fill();
    ASSERT_TRUE(sets.addSets({makeSet(QStringLiteral("Travel"))}, -1));
    EXPECT_FALSE(sets.saveChanges());
    ASSERT_EQ(m_prompter.warnings().size(), 1);
    EXPECT_TRUE(m_prompter.warnings().first().startsWith(told)) << m_prompter.warnings().first().toStdString();
    EXPECT_TRUE(sets.isDirty());
    // The next change tries again, without a second word while the disk stays full.
    ASSERT_TRUE(sets.addSets({makeSet(QStringLiteral("Family"))}, -1));
    EXPECT_EQ(m_prompter.warnings().size(), 1);
    // The failed attempts leave no partial file under the real name.
    EXPECT_FALSE(QFile::exists(file));
    disk.empty();
    // Adding a set writes by itself, with no saveChanges call here. The file then has all three
    // sets, including the two whose own saves failed.
    ASSERT_TRUE(sets.addSets({makeSet(QStringLiteral("Work"))}, -1));
    EXPECT_FALSE(sets.isDirty());
    EXPECT_EQ(count(), QStringLiteral("3"));

    // The undo takes Work away in memory while the disk is full, so there are two sets in memory
    // against three in the file.
    disk.fill();
    Commander::the()->undo();
    // Scripts the answer that lets the changes go.
    m_prompter.scriptTwoButtons(false);
    EXPECT_FALSE(sets.saveChangesAtExit());
    ASSERT_EQ(m_prompter.twoButtonQuestions().size(), 1);
    EXPECT_TRUE(m_prompter.twoButtonQuestions().first().startsWith(
            QStringLiteral("Keyword Sets Not Saved: The keyword sets could not be saved to %1. ").arg(QDir::toNativeSeparators(file))))
        << m_prompter.twoButtonQuestions().first().toStdString();
    EXPECT_EQ(count(), QStringLiteral("3"));
    // The manager window, which goes after that question, neither says the changes are kept nor
    // writes what the user let go, whether or not there is room.
    EXPECT_FALSE(sets.saveChanges());
    // Still the one warning from the first failure: the question at the exit is recorded apart
    // from the warnings.
    EXPECT_EQ(m_prompter.warnings().size(), 1);
    disk.empty();
    EXPECT_FALSE(sets.saveChanges());
    EXPECT_EQ(count(), QStringLiteral("3"));
    // Letting go holds back saveChanges only. Asked again at the exit with room on the disk, the
    // controller writes the two sets left after the undo.
    EXPECT_TRUE(sets.saveChangesAtExit());
    EXPECT_EQ(count(), QStringLiteral("2"));
}

// The build copies the shipped defaults into the system home, from where a new user home gets them.
TEST_F(KeywordSetFile, TheShippedDefaultLoads)
{
    const QString shipped = lumoratest::defaultSystemHome() + QStringLiteral("/defaults/locale/en/keywordSets.xml");
    ASSERT_TRUE(QFileInfo::exists(shipped));
    CKeywordSetsController loaded(&controller(), shipped);
    EXPECT_EQ(loaded.setCount(), 1);
    EXPECT_TRUE(m_prompter.warnings().isEmpty());
}

// A change of the tree and the sets it leaves, the sets given and expected as text.
struct Reaction
{
    // Becomes part of the test's name, so it must be unique and made of letters and digits only.
    const char *name;
    QStringList entries;
    // Gets the controller as an argument because the cases are built before any fixture exists;
    // keywords can be looked up only once it runs.
    std::function<void(CKeywordsController &)> change;
    const char *expected;
    // Computed paths of the entries afterwards (their links into the tree).
    const char *computed;
};

class EntriesFollowTheTree : public keywordtest::SetsTest, public ::testing::WithParamInterface<Reaction>
{
};

TEST_P(EntriesFollowTheTree, AsTheTreeChanges)
{
    const Reaction &reaction = GetParam();
    // T is the control: no case touches ";People", so its entry must come through each change as
    // it was.
    addSets({makeSet(QStringLiteral("S"), reaction.entries), makeSet(QStringLiteral("T"), {QStringLiteral(";People")})});
    reaction.change(controller());
    EXPECT_EQ(described(), QString::fromLatin1(reaction.expected));
    QStringList computed;
    // Only the entries of S are checked by their computed paths; T is compared in the text alone.
    for (const CKeyword *entry : sets().getSet(0)->keywords())
        computed << entry->name() + u'=' + entry->path();
    EXPECT_EQ(computed.join(u' '), QString::fromLatin1(reaction.computed));
}

CKeyword *find(CKeywordsController &keywords, const char *path)
{
    return keywords.findKeyword(QLatin1String(path));
}

INSTANTIATE_TEST_SUITE_P(
        Reactions, EntriesFollowTheTree,
        ::testing::Values(
                Reaction{"RenameOfAnAncestor",
                         {QStringLiteral(";Places"), QStringLiteral(";Places;France"), QStringLiteral(";Places;France;Paris")},
                         [](CKeywordsController &k) { k.setItemName(find(k, ";Places"), QStringLiteral("Locations")); },
                         "S[;Locations,;Locations;France,;Locations;France;Paris] T[;People]",
                         "Locations=;Locations France=;Locations;France Paris=;Locations;France;Paris"},
                Reaction{"MoveToAnotherParent",
                         {QStringLiteral(";Places"), QStringLiteral(";Places;France;Paris")},
                         [](CKeywordsController &k) {
                             CKeyword *europe = keywordtest::add(k.getRoot(), QStringLiteral("Europe"));
                             // France takes Paris along, so the entry for Paris gets a new path
                             // although France itself is no entry of the set. A failed ASSERT here
                             // leaves only the lambda, and the test goes on to its comparisons.
                             ASSERT_TRUE(k.doMoveKeyword(europe, find(k, ";Places;France"), -1));
                         },
                         "S[;Places,;Europe;France;Paris] T[;People]", "Places=;Places Paris=;Europe;France;Paris"},
                Reaction{"DeletionTakesTheSubtree",
                         {QStringLiteral(";Places"), QStringLiteral(";Places;France"), QStringLiteral(";People")},
                         [](CKeywordsController &k) { k.doRemoveKeywords({QStringLiteral(";Places")}); },
                         "S[;People] T[;People]", "People=;People"},
                Reaction{"RenamedThenDeleted",
                         {QStringLiteral(";Places;France"), QStringLiteral(";People")},
                         [](CKeywordsController &k) {
                             k.setItemName(find(k, ";Places"), QStringLiteral("Locations"));
                             // The deletion names the new path. The entry given as
                             // ";Places;France" is by then ";Locations;France" and has to go with
                             // its renamed ancestor.
                             k.doRemoveKeywords({QStringLiteral(";Locations")});
                         },
                         "S[;People] T[;People]", "People=;People"},
                Reaction{"APathHeldTwiceFollowsTwice",
                         {QStringLiteral(";Places;France"), QStringLiteral(";Places;France")},
                         [](CKeywordsController &k) { k.setItemName(find(k, ";Places;France"), QStringLiteral("Francia")); },
                         "S[;Places;Francia,;Places;Francia] T[;People]",
                         "Francia=;Places;Francia Francia=;Places;Francia"}),
        [](const ::testing::TestParamInfo<Reaction> &info) { return std::string(info.param.name); });

TEST_F(KeywordSetFile, TheCountOfSetsFollowsSetsAndEntries)
{
    addSets({makeSet(QStringLiteral("A"), {QStringLiteral(";People"), QStringLiteral(";Places")}),
             makeSet(QStringLiteral("B"), {QStringLiteral(";People")})});
    EXPECT_EQ(keyword(";People")->setCount(), 2);
    // Column 3 of the keyword tree shows the same count.
    EXPECT_EQ(m_model->data(m_model->createModelIndex(keyword(";People")).siblingAtColumn(3)).toInt(), 2);
    // Takes the entry from A only. B still holds ";People", so its count falls from 2 to 1, and
    // ";Places" stays at 1.
    ASSERT_TRUE(sets().doRemoveKeyword(QStringLiteral("A"), QStringLiteral(";People")));
    EXPECT_EQ(keyword(";People")->setCount(), 1);
    EXPECT_EQ(keyword(";Places")->setCount(), 1);
    ASSERT_TRUE(sets().doRemoveSet(sets().findSet(QStringLiteral("A"))));
    // Removing a set releases the entries it still had: ";Places" falls from 1 to 0, while
    // ";People" keeps the 1 that B gives it.
    EXPECT_EQ(keyword(";Places")->setCount(), 0);
    EXPECT_EQ(keyword(";People")->setCount(), 1);
}

} // namespace
