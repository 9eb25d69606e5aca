// The bulk settings command over two catalogues of versions made of rows: what one change writes
// (sqlite3 reads it back), its undo and redo, the history bookkeeping, and the versions in memory.

#include "BulkSettingsTestSupport.h"
#include "WorkQueueTestSupport.h"

#include "ImportPreviewTable.h"
#include "MSqlQuery.h"
#include "MasterTable.h"
#include "XmpExportTable.h"

#include "NewSettingsItem.h"
#include "NewSettingsTable.h"
#include "RevisionTable.h"
#include "SettingsAsset.h"
#include "VersionAsset.h"

#include <QRegularExpression>

using bulktest::BulkSettingsTest;
using bulktest::Row;
using bulktest::RowVersion;
using bulktest::kMainRows;
using bulktest::sorted;

namespace {

// The change of the first test: rating, label and white balance on the main layer, a keyword
// added and one taken away, and a layer with a region, which replaces the versions' layers.
Settings *pasteLike()
{
    auto *change = new Settings(BulkSettingsTest::mainChange({{"rating", 3}, {"label", 2}, {"kelvin", 5600}}));
    change->mainLayer()->options()->setString(QStringLiteral("keywordlist"), 0, QStringLiteral("a;b,-c"));
    SettingsLayer *layer = BulkSettingsTest::regionLayer(1, 1, "Applied");
    layer->options()->setInt(QStringLiteral("tint"), 0, 7);
    change->addLayer(layer);
    return change;
}

} // namespace

// Three versions in two catalogues: one revision per catalogue, with History rows of what
// changed (the inverse as old value of each keyword value that changes), the rows inserted, updated and
// taken away, the settings rows' history and date, the masters dirty and the Version columns; a
// row that changes nothing is neither written nor recorded. Undo gives back the rows of before,
// redo those of after.
TEST_F(BulkSettingsTest, OneChangeOverTwoCatalogues)
{
    const RowVersion a1 = rowVersion(db(), kMainRows + QList<Row>{"0|kelvin|5000", "0|rating|2", "-1|-curLayer|0"});
    const RowVersion a2 = rowVersion(db(), kMainRows + QList<Row>{"0|kelvin|5600", "0|rating|3", "0|label|1",
                                                                 "1|-layerID|1", "1|-layerPos|1", "1|-name|Old",
                                                                 "1|-enabled|true", "1|tint|7", "1|kelvin|4000",
                                                                 "1|-region-1-Circular|" + BulkSettingsTest::regionRowText(4),
                                                                 "2|-layerID|2", "2|-layerPos|2", "2|-name|Gone",
                                                                 "2|-enabled|false", "2|tint|3"});
    const RowVersion b1 = rowVersion(second(), kMainRows);
    // What undo gives back: the settings rows, the settings rows' history and the Version rows.
    auto settingsState = [this](DbIndex catalogue) {
        return sortedLines(catalogue, "settings",
                           QStringLiteral("SELECT 'row ' || settingsID || '|' || layer || '|' || name || '|' || replace(value, char(10), ' ') FROM "
                                          "NewSettings UNION ALL SELECT 'set ' || id || '|' || currentHistory FROM Settings"))
               + sortedLines(catalogue, "base", QStringLiteral("SELECT * FROM Version"));
    };
    const QStringList beforeA = settingsState(db());
    const QStringList beforeB = settingsState(second());

    const std::unique_ptr<Settings> change(pasteLike());
    ASSERT_TRUE(Commander::the()->push(new BulkSettingsChangedCmd({a1.version, a2.version, b1.version}, change.get(),
                                                                  QStringLiteral("Paste Image Settings"))));
    EXPECT_EQ(Commander::the()->count(), 1);
    EXPECT_EQ(Commander::the()->undoText(), QStringLiteral("Paste Image Settings"));

    const QList<Row> appliedLayer = {"1|-enabled|true", "1|-layerID|1", "1|-layerPos|1", "1|-name|Applied",
                                     "1|-region-1-Circular|" + discText(), "1|tint|7"};
    EXPECT_EQ(rowsOf(a1.settings),
              sorted(kMainRows + appliedLayer + QList<Row>{"-1|-curLayer|0", "0|kelvin|5600", "0|label|2", "0|rating|3"}));
    EXPECT_EQ(rowsOf(a2.settings), sorted(kMainRows + appliedLayer + QList<Row>{"0|kelvin|5600", "0|label|2", "0|rating|3"}));
    EXPECT_EQ(rowsOf(b1.settings), sorted(kMainRows + appliedLayer + QList<Row>{"0|kelvin|5600", "0|label|2", "0|rating|3"}));

    // The History rows, "settings|layer|name|new|old" (NULL: no value), and one Revision row per
    // catalogue under which they lie.
    const QStringList revisionsA = sortedLines(db(), "settings", QStringLiteral("SELECT revision || '|' || newValue FROM Revision"));
    const QStringList revisionsB = sortedLines(second(), "settings", QStringLiteral("SELECT revision || '|' || newValue FROM Revision"));
    ASSERT_EQ(revisionsA.size(), 1);
    ASSERT_EQ(revisionsB.size(), 1);
    EXPECT_TRUE(revisionsA.first().endsWith(QStringLiteral("|Paste Image Settings")));
    const QString revisionA = revisionsA.first().section(u'|', 0, 0);
    const QString revisionB = revisionsB.first().section(u'|', 0, 0);
    const QString historySql = QStringLiteral("SELECT settingsID || '|' || layer || '|' || name || '|' || "
                                              "replace(ifnull(newValue, 'NULL'), char(10), ' ') || '|' || "
                                              "replace(ifnull(oldValue, 'NULL'), char(10), ' ') FROM History "
                                              "WHERE revision = %1 AND remove = 0");
    auto history = [](const RowVersion &v, const QList<Row> &rows) {
        QStringList lines;
        for (const Row &row : rows)
            lines << QString::number(v.settings.id()) + u'|' + row;
        return lines;
    };
    // Only what changes: none of the versions holds c, whose removal so writes nothing. The
    // whole list beside the element, as the settings history reads it.
    const QList<Row> keywords = {"0|keywordlist|a;b|-a;b", "0|-listValue-keywordlist|a;b|"};
    const QList<Row> newLayer = {"1|-enabled|true|NULL", "1|-layerID|1|NULL", "1|-layerPos|1|NULL",
                                 "1|-name|Applied|NULL", "1|-region-1-Circular|" + discText() + "|NULL", "1|tint|7|NULL"};
    QStringList expectedA = history(a1, keywords + newLayer + QList<Row>{"0|kelvin|5600|5000", "0|label|2|NULL", "0|rating|3|2"})
                            + history(a2, keywords + QList<Row>{"0|label|2|1", "1|-name|Applied|Old",
                                                                 "1|-region-1-Circular|" + discText() + u'|' + discText(4),
                                                                 "1|kelvin||4000", "2|-enabled||false", "2|-layerID||2",
                                                                 "2|-layerPos||2", "2|-name||Gone", "2|tint||3"});
    expectedA.sort();
    EXPECT_EQ(sortedLines(db(), "settings", historySql.arg(revisionA)), expectedA);
    QStringList expectedB = history(b1, keywords + newLayer + QList<Row>{"0|kelvin|5600|NULL", "0|label|2|NULL", "0|rating|3|NULL"});
    expectedB.sort();
    EXPECT_EQ(sortedLines(second(), "settings", historySql.arg(revisionB)), expectedB);

    // Settings rows, masters and Version columns.
    const QString settingsSql = QStringLiteral("SELECT id || '|' || currentHistory || '|' || (modifiedDate != '') FROM Settings "
                                               "WHERE id IN (%1, %2)");
    EXPECT_EQ(sortedLines(db(), "settings", settingsSql.arg(a1.settings.id()).arg(a2.settings.id())),
              (QStringList{QStringLiteral("%1|%2|1").arg(a1.settings.id()).arg(revisionA),
                           QStringLiteral("%1|%2|1").arg(a2.settings.id()).arg(revisionA)}));
    EXPECT_EQ(sortedLines(second(), "settings", settingsSql.arg(b1.settings.id()).arg(b1.settings.id())),
              QStringList{QStringLiteral("%1|%2|1").arg(b1.settings.id()).arg(revisionB)});
    const QString versionSql = QStringLiteral("SELECT v.rating || '|' || v.label || '|' || (m.dirty <> 0) FROM Version v JOIN Master m "
                                              "ON m.id = v.masterID");
    EXPECT_EQ(sortedLines(db(), "base", versionSql), (QStringList{"3|2|1", "3|2|1"}));
    EXPECT_EQ(sortedLines(second(), "base", versionSql), QStringList{"3|2|1"});
    // The label and region make new previews.
    EXPECT_EQ(previewWakes, 2);
    const QString afterA = state(db());
    const QString afterB = state(second());

    // Undo: the rows and columns of before; the revision and its History rows stay, the masters
    // stay dirty (their sidecars are written again). Redo: everything as after the change.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Commander::the()->undo();
        ASSERT_EQ(Commander::the()->index(), 0);
        EXPECT_EQ(UndoDataTest::rowsDiff(settingsState(db()).join(u'\n'), beforeA.join(u'\n')), QString());
        EXPECT_EQ(UndoDataTest::rowsDiff(settingsState(second()).join(u'\n'), beforeB.join(u'\n')), QString());
        EXPECT_EQ(sortedLines(db(), "base", versionSql), (QStringList{"2|0|1", "3|1|1"}));
        Commander::the()->redo();
        ASSERT_EQ(Commander::the()->index(), 1);
        EXPECT_EQ(UndoDataTest::rowsDiff(state(db()), afterA), QString());
        EXPECT_EQ(UndoDataTest::rowsDiff(state(second()), afterB), QString());
    }
}

namespace {

struct HistoryCase
{
    const char *name;
    // Index of the current step among the three stored revisions; 3: one that is not there.
    int current;
    // The revisions' flags after the change, its undo and its redo: "r1 r2 r3 R" as 0 (present)
    // or 1 (removed).
    const char *applied;
    const char *undone;
    const char *redone;
};

} // namespace

// A version whose history has three steps: where it stands decides what the change cuts off and
// what its undo puts back, so that the history stays one line.
TEST_F(BulkSettingsTest, TheHistoryStaysOneLine)
{
    const HistoryCase cases[] = {
        {"at its last step nothing is cut off; undo leaves the change after the current step", 2, "0 0 0 0", "0 0 0 0",
         "0 0 0 0"},
        {"stepped back: the steps after it go while the change holds", 0, "0 1 1 0", "0 0 0 1", "0 1 1 0"},
        {"a current step that is not in the history: the whole history is cut off", 3, "1 1 1 0", "0 0 0 1", "1 1 1 0"},
    };
    RevisionTable &revisionTable = *CatalogTables::instance().revisionTable();
    for (const HistoryCase &c : cases) {
        SCOPED_TRACE(c.name);
        const RowVersion v = rowVersion(db(), kMainRows + QList<Row>{"0|rating|1"});
        QList<qint64> revisions;
        QString sql;
        for (int step = 0; step < 3; ++step) {
            revisions << revisionTable.newRevision(db(), QStringLiteral("Step %1").arg(step));
            sql += QStringLiteral("INSERT INTO History VALUES (%1, %2, 'kelvin', '%3', '%4', 0, 0);")
                       .arg(v.settings.id())
                       .arg(revisions.last())
                       .arg(5000 + step)
                       .arg(4999 + step);
        }
        const qint64 current = c.current < 3 ? revisions[c.current] : 987654;
        sql += QStringLiteral("UPDATE Settings SET currentHistory = %1 WHERE id = %2;").arg(current).arg(v.settings.id());
        lumoratest::cli(m_catalog.file("settings"), sql);

        const Settings change = mainChange({{"rating", 4}});
        ASSERT_TRUE(Commander::the()->push(new BulkSettingsChangedCmd({v.version}, &change, QStringLiteral("Rate"))));
        const qint64 own = lumoratest::cli(m_catalog.file("settings"),
                                           QStringLiteral("SELECT currentHistory FROM Settings WHERE id = %1").arg(v.settings.id()))
                               .toLongLong();
        ASSERT_FALSE(revisions.contains(own));
        revisions << own;
        auto flags = [&] {
            QStringList found;
            for (qint64 revision : revisions)
                found << lumoratest::cli(m_catalog.file("settings"),
                                         QStringLiteral("SELECT max(remove) FROM History WHERE settingsID = %1 AND revision = %2")
                                             .arg(v.settings.id())
                                             .arg(revision));
            return found.join(u' ');
        };
        auto position = [&] {
            return lumoratest::cli(m_catalog.file("settings"),
                                   QStringLiteral("SELECT currentHistory FROM Settings WHERE id = %1").arg(v.settings.id()))
                .toLongLong();
        };
        EXPECT_EQ(flags(), QLatin1String(c.applied));
        Commander::the()->undo();
        EXPECT_EQ(Commander::the()->index(), 0);
        EXPECT_EQ(flags(), QLatin1String(c.undone));
        EXPECT_EQ(position(), current);
        Commander::the()->redo();
        EXPECT_EQ(Commander::the()->index(), 1);
        EXPECT_EQ(flags(), QLatin1String(c.redone));
        EXPECT_EQ(position(), own);
        Commander::the()->clear();
    }
}

// Two changes pushed one after the other stay two undo steps, each undone on its own; a freshly
// pushed change's first redo touches nothing.
TEST_F(BulkSettingsTest, TwoChangesAreTwoSteps)
{
    const RowVersion v = rowVersion(db(), kMainRows + QList<Row>{"0|rating|1"});
    const Settings rate = mainChange({{"rating", 4}});
    const Settings label = mainChange({{"label", 3}});
    ASSERT_TRUE(Commander::the()->push(new BulkSettingsChangedCmd({v.version}, &rate, QStringLiteral("Rate"))));
    ASSERT_TRUE(Commander::the()->push(new BulkSettingsChangedCmd({v.version}, &label, QStringLiteral("Label"))));
    EXPECT_EQ(Commander::the()->count(), 2);
    EXPECT_EQ(rowsOf(v.settings), (QStringList{"0|-enabled|true", "0|-layerID|0", "0|-layerPos|0", "0|label|3", "0|rating|4"}));
    Commander::the()->undo();
    EXPECT_EQ(rowsOf(v.settings), (QStringList{"0|-enabled|true", "0|-layerID|0", "0|-layerPos|0", "0|rating|4"}));
    Commander::the()->undo();
    EXPECT_EQ(rowsOf(v.settings), (QStringList{"0|-enabled|true", "0|-layerID|0", "0|-layerPos|0", "0|rating|1"}));
    Commander::the()->redo();
    EXPECT_EQ(rowsOf(v.settings), (QStringList{"0|-enabled|true", "0|-layerID|0", "0|-layerPos|0", "0|rating|4"}));
}

// A sidecar writer that read the master's mark before a rating, its undo or its redo, and ends
// after it, leaves the master marked: the change's own write is still owed, which the next open
// queues should the run end before the command queued it. A writer that read the mark after the
// change takes it off. The master starts unmarked and with an older program's mark of 1.
TEST_F(BulkSettingsTest, AChangeKeepsTheMarkFromAWriterThatReadItBefore)
{
    MasterTable &masters = *CatalogTables::instance().masterTable();
    for (const char *start : {"0", "1"}) {
        SCOPED_TRACE(start);
        Commander::the()->clear();
        const RowVersion v = rowVersion(db(), kMainRows + QList<Row>{"0|rating|1"});
        lumoratest::cli(m_catalog.file("base"),
                        QStringLiteral("UPDATE Master SET dirty = %1 WHERE id = %2;").arg(QLatin1String(start)).arg(v.master.id()));
        const Settings rate = mainChange({{"rating", 4}});
        const auto marked = [&] {
            MSqlQuery query(db(), false);
            EXPECT_TRUE(query.run(QStringLiteral("SELECT dirty <> 0 FROM Master WHERE id = ?"), {qint64(v.master.id())}));
            return query.next() && query.value(0).toInt() == 1;
        };
        const std::function<void()> steps[] = {
            [&] { ASSERT_TRUE(Commander::the()->push(new BulkSettingsChangedCmd({v.version}, &rate, QStringLiteral("Rate")))); },
            [&] { Commander::the()->undo(); },
            [&] { Commander::the()->redo(); },
        };
        for (const auto &step : steps) {
            const qint64 read = masters.sidecarMark(v.master);
            ASSERT_GE(read, 0);
            step();
            ASSERT_TRUE(masters.clearSidecarMark(v.master, read));
            EXPECT_TRUE(marked());
            EXPECT_EQ(CatalogTables::instance().mxmpExportTable()->queueMarkedMasters(db(), false), 1);
        }
        ASSERT_TRUE(masters.clearSidecarMark(v.master, masters.sidecarMark(v.master)));
        EXPECT_FALSE(marked());
        CatalogTables::instance().mxmpExportTable()->removeAll();
    }
}

// A version in memory has the settings the rows hold after the change, its undo and its redo.
TEST_F(BulkSettingsTest, TheVersionsInMemoryFollowTheRows)
{
    const AssetPtr<VersionAsset> version = madeVersion(QStringLiteral("live.jpg"));
    ASSERT_FALSE(version.isNull());
    librarytest::changeMainOptions(version, [](OptionList &options) { options.setInt(QStringLiteral("rating"), 0, 1); });
    auto live = [&] {
        const AssetPtr<SettingsAsset> settings = version->settingsAsset();
        AutoUser user;
        EXPECT_EQ(settings->waitBlock(user), 0);
        return settingstest::describe(*settings->settings());
    };
    auto reload = [&] {
        const DbID id = version->settingsAsset()->settingsRow().getID();
        QMultiMap<int, NewSettingsItem> rows;
        EXPECT_TRUE(CatalogTables::instance().newSettingsTable()->getItems(rows, id, -1));
        Settings fresh(false);
        fresh.fromSettingsItems(rows, id, true, true);
        return settingstest::describe(fresh);
    };
    auto rating = [&] {
        bool found = false;
        const AssetPtr<SettingsAsset> settings = version->settingsAsset();
        AutoUser user;
        settings->waitBlock(user);
        return settings->settings()->mainLayer()->options()->getInt(QStringLiteral("rating"), 0, found);
    };
    const Settings change = mainChange({{"rating", 5}, {"kelvin", 6100}});
    ASSERT_TRUE(Commander::the()->push(new BulkSettingsChangedCmd({version->getID()}, &change, QStringLiteral("Rate"))));
    EXPECT_EQ(rating(), 5);
    EXPECT_EQ(live(), reload());
    EXPECT_EQ(previewWakes, 1) << "the white balance makes a new preview";
    Commander::the()->undo();
    EXPECT_EQ(rating(), 1);
    EXPECT_EQ(live(), reload());
    Commander::the()->redo();
    EXPECT_EQ(rating(), 5);
    EXPECT_EQ(live(), reload());
    EXPECT_EQ(previewWakes, 3);
}

// The undo and the redo of a paste over many versions in two catalogues, each while the preview
// builder has every version's row (their previews of the step before are being built, or built
// and waiting for their rows' deletion), queue each version's preview again: the builder's rows
// ignored them, and five pictures kept the undone look across restarts.
TEST_F(BulkSettingsTest, AnUndoAndARedoQueueEveryPreviewAgainWhileTheyAreBuilt)
{
    librarytest::rootStatement(QStringLiteral("DELETE FROM ImportPreview"));
    QList<DbID> targets;
    for (int i = 0; i < 12; ++i)
        targets << rowVersion(i % 3 ? db() : second(), kMainRows + QList<Row>{"0|kelvin|5000"}).version;
    const QString waiting = QStringLiteral("SELECT count(*) FROM ImportPreview WHERE inflight = 0");
    const std::unique_ptr<Settings> change(pasteLike());
    ASSERT_TRUE(Commander::the()->push(new BulkSettingsChangedCmd(targets, change.get(), QStringLiteral("Paste Image Settings"))));
    EXPECT_EQ(librarytest::rootValue(waiting), QStringLiteral("12"));
    ImportPreviewTable &previews = *CatalogTables::instance().importPreviewTable();
    for (const bool undo : {true, false}) {
        SCOPED_TRACE(undo ? "undo" : "redo");
        EXPECT_EQ(previews.grabNextVersions(100).size(), 12);
        if (undo)
            Commander::the()->undo();
        else
            Commander::the()->redo();
        EXPECT_EQ(librarytest::rootValue(waiting), QStringLiteral("12"));
    }
    librarytest::rootStatement(QStringLiteral("DELETE FROM ImportPreview"));
}
