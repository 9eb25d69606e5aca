// The metadata and keyword steps of the bulk settings command over two catalogues: the Browse,
// NewSettingsMulti, MetaData and ID rows an apply writes, and the undo and redo that give back
// exactly the catalogue of before and of after, as sqlite3 dumps them.

#include "BulkSettingsTestSupport.h"

#include "MetaDataPathCache.h"
#include "MetaTreeTestSupport.h"
#include "NContainerAsset.h"
#include "RefinementStrings.h"
#include "SettingsAsset.h"
#include "SettingsHistoryRecord.h"
#include "VersionAsset.h"

#include <QRegularExpression>

using bulktest::BulkSettingsTest;
using bulktest::Row;
using bulktest::RowVersion;
using bulktest::kMainRows;

namespace {

// A change of text options of the main layer (the list options take elements, "-" removes).
Settings textChange(const QList<std::pair<const char *, const char *>> &options)
{
    Settings change(true);
    change.setCurrentLayer(-1);
    for (const auto &[name, value] : options)
        change.mainLayer()->options()->setString(QLatin1String(name), 0, QString::fromUtf8(value));
    return change;
}

struct StepCase
{
    const char *what;
    // What the first version holds before: applied (and its undo step dropped) first.
    Settings before;
    // The change for the three versions.
    Settings change;
    // The Browse rows after, "version|node path|value|implied", for the versions named.
    QStringList browse;
    // The list rows after, "version|name|value".
    QStringList lists;
    // Every version holds the value before, not only the first.
    bool allBefore = false;
    // The options a metadata reload replaces.
    QStringList purge = {};
};

class BulkStepsTest : public BulkSettingsTest
{
public:
    // The two catalogues are the mounted ones, so that a counting asset of every version counts
    // theirs alone.
    void SetUp() override
    {
        BulkSettingsTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_mountedBefore = metatest::mountAlone({db(), second()});
    }
    void TearDown() override
    {
        metatest::deliver();
        metatest::mountAlone(m_mountedBefore);
        BulkSettingsTest::TearDown();
    }

    // Fresh versions: a1 and a2 in the first catalogue, b1 in the second.
    void makeVersions()
    {
        m_a1 = rowVersion(db(), kMainRows);
        m_a2 = rowVersion(db(), kMainRows);
        m_b1 = rowVersion(second(), kMainRows);
    }

    QList<DbID> all() const { return {m_a1.version, m_a2.version, m_b1.version}; }

    // The version's name for a row id of its catalogue.
    QString nameOf(DbIndex db, const QString &id) const
    {
        for (const auto &[name, v] : {std::pair{"a1", m_a1}, std::pair{"a2", m_a2}, std::pair{"b1", m_b1}})
            if (v.version.database() == db && QString::number(v.version.id()) == id)
                return QLatin1String(name);
        return QString();
    }
    // Browse rows of both catalogues, as sqlite3 reads them; a removed-flagged row ends in "|removed".
    QStringList browseRows()
    {
        QStringList rows;
        for (DbIndex db : {db(), second()})
            for (const QString &line : sortedLines(db, "meta",
                                                   QStringLiteral("SELECT b.childID || '|' || m.path || '|' || b.value || '|' || "
                                                                  "b.implied || CASE WHEN b.remove = 0 THEN '' ELSE '|removed' "
                                                                  "END FROM Browse b JOIN MetaData m ON m.id = b.id")))
                if (const QString name = nameOf(db, line.section(u'|', 0, 0)); name.startsWith(u'a') || name.startsWith(u'b'))
                    rows << name + u'|' + line.section(u'|', 1);
        rows.sort();
        return rows;
    }
    QStringList listRows()
    {
        QStringList rows;
        for (const RowVersion &v : {m_a1, m_a2, m_b1})
            for (const QString &line :
                 sortedLines(v.version.database(), "settings",
                             QStringLiteral("SELECT name || '|' || value FROM NewSettingsMulti WHERE settingsID = %1 AND remove = 0")
                                 .arg(v.settings.id())))
                rows << nameOf(v.version.database(), QString::number(v.version.id())) + u'|' + line;
        rows.sort();
        return rows;
    }
    // Every node of the metadata tree has its ID row.
    void expectNodesHaveIds()
    {
        for (DbIndex db : {db(), second()}) {
            const QString meta = catalogue(db).file("meta");
            const QString base = catalogue(db).file("base");
            const QStringList nodes = lumoratest::cliLines(meta, QStringLiteral("SELECT id FROM MetaData WHERE parent != 0"));
            for (const QString &node : nodes) {
                if (node.isEmpty())
                    continue;
                EXPECT_EQ(lumoratest::cli(base, QStringLiteral("SELECT count(*) FROM ID WHERE id = %1;").arg(node)).trimmed(),
                          QStringLiteral("1"))
                    << "node " << node.toStdString();
            }
        }
    }
    // What an undo gives back, as sqlite3 dumps it: the settings, list, Browse, filed marks' and
    // Version rows (the revision, its History rows, the nodes made and the dates stay).
    QString rowsState(DbIndex db)
    {
        static const QRegularExpression kept(
            QStringLiteral("^INSERT INTO (NewSettings|NewSettingsMulti|Browse|BrowseFiled|Version) VALUES"));
        QStringList lines = state(db).split(u'\n');
        lines = lines.filter(kept);
        return lines.join(u'\n');
    }
    // Applies the change to the versions as one step on the stack.
    void apply(const QList<DbID> &versions, const Settings &change, const QStringList &purge = {})
    {
        ASSERT_TRUE(Commander::the()->push(new BulkSettingsChangedCmd(versions, &change, QStringLiteral("Change"), purge)));
    }

    // A counting asset over every version of both catalogues, on the test's clock, with the keys
    // expanded whose nodes the cases make within a step (the others are expanded as they come):
    // the steps' uncount and recount alone keep it current.
    AssetPtr<MetaCountingAsset> countingAsset()
    {
        AssetPtr<NContainerAsset> world(new NContainerAsset);
        world->initialize(RefinementStrings(), QList<quint64>());
        AssetPtr<MetaCountingAsset> asset(new MetaCountingAsset);
        asset->setClock([this] { return m_now; });
        asset->setContainer(world);
        for (const char *key : {"", ";Keywords", ";Keywords;Places", ";Keywords;Places;Europe", ";EXIF;Date/Time;2011",
                                ";EXIF;Date/Time;2011;05", ";EXIF;Date/Time;2011;05;06"})
            expand(asset, QString::fromLatin1(key));
        metatest::settle(asset, m_now);
        return asset;
    }
    // Every node's values as the asset counts them are sqlite3's, counted from the Browse rows;
    // nodes not expanded yet are expanded first (counted from nothing, then followed).
    void expectCountsAreSqlites(const AssetPtr<MetaCountingAsset> &asset)
    {
        const QList<DbIndex> mounted = DbManager::instance()->mountedDbs();
        ASSERT_EQ(QSet<DbIndex>(mounted.cbegin(), mounted.cend()), (QSet<DbIndex>{db(), second()}));
        const QMap<DbIndex, QString> files = {{db(), catalogue(db()).file("meta")},
                                              {second(), catalogue(second()).file("meta")}};
        for (const QString &file : files) {
            for (const QString &path : lumoratest::cliLines(file, QStringLiteral("SELECT path FROM MetaData WHERE remove = 0 "
                                                                                 "AND parent != 0;"))) {
                if (!path.isEmpty())
                    expand(asset, MetaDataPathCache::keyOf(path));
            }
        }
        metatest::settle(asset, m_now);
        const QMap<QString, int> counts = asset->results().counts;
        for (const QString &key : std::as_const(m_expanded)) {
            SCOPED_TRACE(key.toStdString());
            if (!key.isEmpty()) {
                EXPECT_EQ(metatest::countsUnder(counts, key), metatest::counted(files, key));
            }
        }
    }
    void expand(const AssetPtr<MetaCountingAsset> &asset, const QString &key)
    {
        if (m_expanded.contains(key))
            return;
        m_expanded << key;
        asset->addPath(key);
    }

    RowVersion m_a1, m_a2, m_b1;
    QList<DbIndex> m_mountedBefore;
    qint64 m_now = 0;
    QStringList m_expanded;
};

// Each change applied to a1, a2 and b1, then undone and redone twice: the rows it writes, the
// catalogues of before and after given back exactly, and after every step a counting asset's
// counts (kept current only by the steps) equal to what sqlite3 counts from the Browse rows.
TEST_F(BulkStepsTest, ChangesAndTheirUndoAndRedo)
{
    const QString kw = QStringLiteral("Root of All Meta;Keywords");
    const QString date = QStringLiteral("Root of All Meta;EXIF;Date/Time");
    const QString rights = QStringLiteral("Root of All Meta;IPTC;Status;rights");
    auto rowsFor = [](const QStringList &versions, const QStringList &rows) {
        QStringList all;
        for (const QString &v : versions)
            for (const QString &row : rows)
                all << v + u'|' + row;
        all.sort();
        return all;
    };
    // The implied rows (Europe under Places, Places under the keywords) are not stored.
    const QStringList paris = {kw + ";Places;Europe|Paris|0"};
    const QStringList everyone = {"a1", "a2", "b1"};

    const QList<StepCase> cases = {
        {"a keyword added to three versions, one of which has it",
         textChange({{"keywordlist", "Places;Europe;Paris"}}),
         textChange({{"keywordlist", "Places;Europe;Paris"}}),
         rowsFor(everyone, paris),
         rowsFor(everyone, {"keywordlist|Places;Europe;Paris"})},
        {"a keyword removed from three versions, one of which has it",
         textChange({{"keywordlist", "Places;Europe;Paris"}}),
         textChange({{"keywordlist", "-Places;Europe;Paris"}}),
         {},
         {}},
        {"a language field with and without an old value",
         textChange({{"rights", "x-default|Old"}}),
         textChange({{"rights", "x-default|New"}}),
         rowsFor(everyone, {rights + "|New|0"}),
         {}},
        {"a date changed",
         textChange({{"Date", "2010-01-02T03:04:05"}}),
         textChange({{"Date", "2011-05-06T12:34:56"}}),
         rowsFor(everyone, {date + ";2011;05;06|12|0"}),
         {},
         // The sort date of a version without a date stays when the date is undone.
         true},
        {"an IPTC field emptied", textChange({{"City", "Lyon"}}), textChange({{"City", ""}}), {}, {}},
        // Undo replays the versions' empty rating, which takes the Browse row away.
        {"a rating where there was none", mainChange({{"rating", 1}}), mainChange({{"rating", 3}}),
         rowsFor(everyone, {"Root of All Meta;Rating|3|0"}), {}},
        // A rating of 0 is no row, its version filed by its mark: a1's 0 goes to 3 with the others,
        // which the change files; the undo gives a1 its 0 again and leaves a2 and b1 unfiled, in
        // the counts of 0 as in the rows.
        {"a rating of 0 set to 3 where only one version was filed", mainChange({{"rating", 0}}),
         mainChange({{"rating", 3}}), rowsFor(everyone, {"Root of All Meta;Rating|3|0"}), {}},
        // A colour label and a flag of 0 are no rows: the change takes theirs away, its undo
        // brings them back, and the counts read the versions as holding 0.
        {"a colour label and a flag set to 0", mainChange({{"rating", 2}, {"label", 3}, {"tag", 1}}),
         mainChange({{"label", 0}, {"tag", 0}}), rowsFor(everyone, {"Root of All Meta;Rating|2|0"}), {}, true},
        {"a colour label and a flag of 0 set to others", mainChange({{"rating", 2}, {"label", 0}, {"tag", 0}}),
         mainChange({{"label", 1}, {"tag", -1}}),
         rowsFor(everyone, {"Root of All Meta;Rating|2|0", "Root of All Meta;Color Label|1|0", "Root of All Meta;Tag|-1|0"}),
         {}, true},
        // One node's element added and another removed: its other elements stay.
        {"one element added and another removed under one node",
         textChange({{"keywordlist", "Places;K2,Places;K3"}}),
         textChange({{"keywordlist", "Places;K1,-Places;K2"}}),
         rowsFor(everyone, {kw + ";Places|K1|0"}) + rowsFor({"a1"}, {kw + ";Places|K3|0"}),
         rowsFor(everyone, {"keywordlist|Places;K1"}) + rowsFor({"a1"}, {"keywordlist|Places;K3"})},
        // A category removal beside a keyword addition; categories have no Browse rows.
        {"a category removed while a keyword is added",
         textChange({{"SupplementalCategory", "Cat1,Cat2"}}),
         textChange({{"keywordlist", "New"}, {"SupplementalCategory", "-Cat1"}}),
         rowsFor(everyone, {kw + "|New|0"}),
         rowsFor(everyone, {"keywordlist|New"}) + rowsFor({"a1"}, {"SupplementalCategory|Cat2"})},
        // ";+" adds a name beginning with "-" as the name it is: "20 \u00B0C" stays.
        {"a keyword whose name begins with \"-\"",
         textChange({{"keywordlist", "20 \u00B0C"}}),
         textChange({{"keywordlist", ";+-20 \u00B0C"}}),
         rowsFor(everyone, {kw + "|-20 \u00B0C|0"}) + rowsFor({"a1"}, {kw + "|20 \u00B0C|0"}),
         rowsFor(everyone, {"keywordlist|-20 \u00B0C"}) + rowsFor({"a1"}, {"keywordlist|20 \u00B0C"})},
        // ";--" removes the keyword named "-" alone: the others stay, through the apply and
        // through the undo and redo replaying it.
        {"the keyword named \"-\" removed from versions that hold others too",
         textChange({{"keywordlist", ";+-,Alps,Snow"}}),
         textChange({{"keywordlist", ";--"}}),
         rowsFor(everyone, {kw + "|Alps|0", kw + "|Snow|0"}),
         rowsFor(everyone, {"keywordlist|Alps", "keywordlist|Snow"}),
         true},
        // The undo takes off the keyword named "-" alone.
        {"the keyword named \"-\" added",
         textChange({{"keywordlist", "Alps"}}),
         textChange({{"keywordlist", ";+-"}}),
         rowsFor(everyone, {kw + "|-|0"}) + rowsFor({"a1"}, {kw + "|Alps|0"}),
         rowsFor(everyone, {"keywordlist|-"}) + rowsFor({"a1"}, {"keywordlist|Alps"})},
        // A list replaced whole removes "-" among its elements, and the redo does so again.
        {"a metadata reload replacing a list that holds the keyword named \"-\"",
         textChange({{"keywordlist", ";+-,A"}}),
         textChange({{"keywordlist", "B"}}),
         rowsFor(everyone, {kw + "|B|0"}),
         rowsFor(everyone, {"keywordlist|B"}),
         true,
         {QStringLiteral("keywordlist")}},
        {"hostile keywords added",
         textChange({}),
         textChange({{"keywordlist", "O'Brien,100%,a_b,x') OR 1=1 --"}}),
         rowsFor(everyone, {kw + "|O'Brien|0", kw + "|100%|0", kw + "|a_b|0", kw + "|x') OR 1=1 --|0"}),
         rowsFor(everyone, {"keywordlist|O'Brien", "keywordlist|100%", "keywordlist|a_b", "keywordlist|x') OR 1=1 --"})},
        // "_" and "%" are no wildcards: aXb and 100x stay.
        {"hostile keywords removed",
         textChange({{"keywordlist", "aXb,100x,a_b,100%"}}),
         textChange({{"keywordlist", "-a_b,-100%"}}),
         rowsFor({"a1"}, {kw + "|aXb|0", kw + "|100x|0"}),
         rowsFor({"a1"}, {"keywordlist|aXb", "keywordlist|100x"})},
        // A reload brings B alone: A and the city go, and come back with the undo.
        {"a metadata reload replacing a list and emptying a field",
         textChange({{"keywordlist", "A"}, {"City", "Lyon"}}),
         textChange({{"keywordlist", "B"}}),
         rowsFor(everyone, {kw + "|B|0"}),
         rowsFor(everyone, {"keywordlist|B"}),
         false,
         {QStringLiteral("keywordlist"), QStringLiteral("City")}},
    };
    // Counts every version of both catalogues through all the cases, kept current by the steps.
    const AssetPtr<MetaCountingAsset> counting = countingAsset();
    for (const StepCase &c : cases) {
        SCOPED_TRACE(c.what);
        makeVersions();
        apply(c.allBefore ? all() : QList<DbID>{m_a1.version}, c.before);
        Commander::the()->clear();
        expectCountsAreSqlites(counting);
        const QString beforeA = rowsState(db());
        const QString beforeB = rowsState(second());

        apply(all(), c.change, c.purge);
        QStringList browse = c.browse;
        QStringList lists = c.lists;
        browse.sort();
        lists.sort();
        EXPECT_EQ(browseRows(), browse);
        EXPECT_EQ(listRows(), lists);
        expectNodesHaveIds();
        expectCountsAreSqlites(counting);
        const QString afterA = state(db());
        const QString afterB = state(second());
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            Commander::the()->undo();
            EXPECT_EQ(UndoDataTest::rowsDiff(rowsState(db()), beforeA), QString());
            EXPECT_EQ(UndoDataTest::rowsDiff(rowsState(second()), beforeB), QString());
            expectCountsAreSqlites(counting);
            Commander::the()->redo();
            EXPECT_EQ(UndoDataTest::rowsDiff(state(db()), afterA), QString());
            EXPECT_EQ(UndoDataTest::rowsDiff(state(second()), afterB), QString());
            expectCountsAreSqlites(counting);
        }
        Commander::the()->clear();
    }
}

// A catalog written before the removal of "-" had its own form holds it as "--" in its history:
// the redo removes "-" alone, from the list rows and the Browse rows alike.
TEST_F(BulkStepsTest, AStoredDoubleDashRowIsRedoneAsTheRemovalOfDash)
{
    const QString kw = QStringLiteral("Root of All Meta;Keywords");
    const QStringList everyone = {"a1", "a2", "b1"};
    auto rowsFor = [&everyone](const QStringList &rows) {
        QStringList all;
        for (const QString &v : everyone)
            for (const QString &row : rows)
                all << v + u'|' + row;
        all.sort();
        return all;
    };
    makeVersions();
    apply(all(), textChange({{"keywordlist", ";+-,Alps"}}));
    Commander::the()->clear();
    apply(all(), textChange({{"keywordlist", ";--"}}));
    int rewritten = 0;
    for (DbIndex db : {db(), second()}) {
        const QString settings = catalogue(db).file("settings");
        lumoratest::cli(settings, QStringLiteral("UPDATE History SET newValue = '--' WHERE newValue = ';--';"));
        rewritten += lumoratest::cli(settings, QStringLiteral("SELECT count(*) FROM History WHERE newValue = '--';"))
                         .trimmed()
                         .toInt();
    }
    ASSERT_EQ(rewritten, 3);

    Commander::the()->undo();
    EXPECT_EQ(listRows(), rowsFor({"keywordlist|-", "keywordlist|Alps"}));
    EXPECT_EQ(browseRows(), rowsFor({kw + "|-|0", kw + "|Alps|0"}));
    Commander::the()->redo();
    EXPECT_EQ(listRows(), rowsFor({"keywordlist|Alps"}));
    EXPECT_EQ(browseRows(), rowsFor({kw + "|Alps|0"}));
    Commander::the()->clear();
}

} // namespace

namespace {

// The list a settings change leaves, read from the main layer ("" without one).
QString keywordsOf(const Settings *settings)
{
    if (!settings || !settings->mainLayer() || !settings->mainLayer()->options())
        return QStringLiteral("<none>");
    bool found = false;
    return settings->mainLayer()->options()->getString(QStringLiteral("keywordlist"), 0, found).qstring();
}

} // namespace

// The settings history of a version in memory reads a bulk keyword change as whole lists: its
// undo gives the list before, its redo the list after, never the element with a "-".
TEST_F(BulkSettingsTest, TheSettingsHistoryReadsAKeywordChangeWhole)
{
    const AssetPtr<VersionAsset> version = madeVersion(QStringLiteral("keywords.jpg"));
    ASSERT_FALSE(version.isNull());
    librarytest::changeMainOptions(version, [](OptionList &options) {
        options.setString(QStringLiteral("keywordlist"), 0, QStringLiteral("x"));
    });
    const Settings change = textChange({{"keywordlist", "a;b"}});
    ASSERT_TRUE(Commander::the()->push(new BulkSettingsChangedCmd({version->getID()}, &change, QStringLiteral("Keyword"))));
    const AssetPtr<SettingsAsset> settings = version->settingsAsset();
    AutoUser user;
    ASSERT_EQ(settings->waitBlock(user), 0);
    EXPECT_EQ(keywordsOf(settings->settings()), QStringLiteral("x,a;b"));
    SettingsHistoryRecord *record = settings->currentHistoryRecord();
    ASSERT_NE(record, nullptr);
    // The deltas stay the record's.
    EXPECT_EQ(keywordsOf(record->undo()), QStringLiteral("x"));
    EXPECT_EQ(keywordsOf(record->redo()), QStringLiteral("x,a;b"));
}
