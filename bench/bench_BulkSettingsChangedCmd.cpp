// The bulk settings command on 10,000 versions in 2 catalogues, each version with 150 settings
// rows on its main layer: a rating change and a paste of 150 options, each applied (the command
// made, which writes every catalogue), undone and redone. Beside them the floor a change of
// whole settings rows costs without the command: every version's rows written through
// NewSettingsTable::addOrUpdate, one catalogue transaction each, with the rows made beforehand.
// A new three-level keyword added to every version, applied and undone, beside the sqlite3
// program running the same statements on the same catalogues (its list, History and Browse rows
// and two nodes; the undo takes the list and Browse rows away), the program's start included.
// Items are versions. Run it alone (--benchmark_filter=BulkSettings): it makes the application.

#include "BenchApplication.h"
#include "BenchCatalog.h"
#include "BenchCatalogAssets.h"

#include "BulkSettingsChangedCmd.h"
#include "CatalogTables.h"
#include "IDTable.h"
#include "MSqlQuery.h"
#include "NewSettingsItem.h"
#include "NewSettingsTable.h"
#include "OptionList.h"
#include "Settings.h"

#include "CatalogSchema.h"

#include <QElapsedTimer>
#include <QProcess>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Times bulk edits of version settings against two databases filled once per process, and times
// two baselines on the same rows. Each benchmark first calls readyCatalogues, which makes the
// application and then the shared fixture; that order matters because the fixture is built on
// first use. The command benchmarks run the complete apply, undo and redo cycle in each iteration
// and report only the part named by their Step. Changes persist between iterations and between
// benchmarks, so static round counters keep producing values that are not yet stored. The
// baselines are the sqlite3 program fed a script, and direct writes through the settings table.
constexpr int kCatalogues = 2;
constexpr int kVersionsPerCatalogue = 5000;
constexpr int kOptions = 150;
// Both catalogues use the same ids, 200000 to 204999, so a version is only identified together
// with its database index. Import set ids are 100000 higher, from 300000, and therefore cannot
// meet the settings ids while a catalogue holds fewer than 100000 versions.
constexpr qint64 kFirstId = 200000;

// The first 150 number options of the factory table that are no metadata.
const QStringList &optionNames()
{
    // Built once, on the first call, and then shared: the fixture's stored rows and the pasted
    // options must name the same options in every round.
    static const QStringList names = [] {
        QStringList found;
        const OptionList probe(false);
        // The scan stops at 150 names or at the end of the table, whichever comes first, so a
        // shorter table would give fewer rows per version without any error.
        for (int index = 0, n = probe.maxOptions(); index < n && found.size() < kOptions; ++index) {
            int id = 0;
            int group = 0;
            bool held = false;
            if (!probe.getIdGroup(index, id, group) || group != 0 || probe.metaData(id, group))
                continue;
            const int type = probe.getType(id, group, held);
            if (type != OptionTable::eInt && type != OptionTable::eDouble)
                continue;
            const QString name = probe.persistedName(id, group);
            if (!name.isEmpty() && name != QLatin1String("okelvin") && name != QLatin1String("otint"))
                found << name;
        }
        return found;
    }();
    return names;
}

// The globals first, so that the catalogue manager starts with its root database, which holds the
// preview and sidecar queues the command fills.
struct StartedCatalogues
{
    // This sits in a base class because C++ constructs bases before members: the start-up has
    // finished by the time the BenchCatalog array of the derived struct is constructed. As an
    // ordinary member declared after that array it would run too late.
    const bool started = benchcatalog::catalogAssetsStartUp();
};

struct Catalogues : StartedCatalogues
{
    benchcatalog::BenchCatalog catalogues[kCatalogues];
    QList<DbID> versions;
    // Turns true only at the very end of the constructor. readyCatalogues tests it, so a failed
    // start-up leads to skipped benchmarks instead of runs over an empty version list.
    bool ready = false;

    Catalogues()
    {
        if (!started)
            return;
        // Nothing in memory and no preview or sidecar writer to wake: the catalogue work alone.
        BulkSettingsChangedCmd::setPreviewWake([] {});
        BulkSettingsChangedCmd::setSidecarWake([] {});
        for (const benchcatalog::BenchCatalog &catalogue : catalogues) {
            const DbIndex db = catalogue.index;
            MSqlQuery query(db, true);
            // One transaction covers the whole fill of a catalogue, which comes to several hundred
            // thousand rows.
            query.transaction();
            QString names;
            // Builds a single VALUES list, such as VALUES ('a'), ('b'), so that one INSERT loads
            // all the names into the temporary table.
            for (const QString &name : optionNames())
                names += (names.isEmpty() ? QStringLiteral("VALUES ('") : QStringLiteral(", ('")) + name + QStringLiteral("')");
            // The recursive query counts from 200000 while v is below 204999, and the last step
            // adds 204999 itself, which makes exactly 5000 rows. It is a prefix that has to be
            // repeated for each INSERT, since a WITH clause holds for one statement only.
            const QString versions = QStringLiteral("WITH RECURSIVE n(v) AS (SELECT %1 UNION ALL SELECT v + 1 FROM n WHERE v < %2) ")
                                         .arg(kFirstId)
                                         .arg(kFirstId + kVersionsPerCatalogue - 1);
            // Version v, its master v, its settings set v and its import set v + 100000.
            const bool filled =
                query.run(versions + QStringLiteral("INSERT INTO Master (id, dirty, remove) SELECT v, 0, 0 FROM n"))
                && query.run(versions + QStringLiteral("INSERT INTO Version (id, masterID, thumbID, settingID, "
                                                       "importSettingID, previewID, name, rating, label, tag, sortdate, "
                                                       "remove, uuid) SELECT v, v, 0, v, v + 100000, 0, 'v', 0, 0, 0, '', 0, "
                                                       "'' FROM n"))
                && query.run(versions + QStringLiteral("INSERT INTO Settings SELECT v, -1, '', 0 FROM n"))
                && query.run(QStringLiteral("CREATE TEMPORARY TABLE names (name TEXT)"))
                && query.run(QStringLiteral("INSERT INTO names (name) ") + names)
                && query.run(versions + QStringLiteral("INSERT INTO NewSettings SELECT v, 0, name, '1', 0 FROM n CROSS JOIN "
                                                       "names UNION ALL SELECT v, 0, '-layerID', '0', 0 FROM n UNION ALL "
                                                       "SELECT v, 0, '-layerPos', '0', 0 FROM n UNION ALL SELECT v, 0, "
                                                       "'-enabled', 'true', 0 FROM n"))
                && query.run(QStringLiteral("DROP TABLE temp.names"));
            // The && chain above stops at the first failing statement, and the commit is tried
            // only when all of them succeeded. qFatal ends the program, so no benchmark ever
            // measures a partly filled catalogue.
            if (!filled || !query.commit())
                qFatal("no version rows");
            // The member needs this-> here, because the local SQL string of the same name hides
            // it. After both catalogues the list holds 10,000 entries, grouped by catalogue.
            for (int n = 0; n < kVersionsPerCatalogue; ++n)
                this->versions << DbID(db, quint64(kFirstId + n));
        }
        ready = true;
    }
};

Catalogues &catalogues()
{
    // Created on the first call and never deleted, so the fixture's destructors do not run during
    // static destruction at exit. All benchmarks of the process share this one object along with
    // whatever earlier ones wrote to it.
    static Catalogues *const s_catalogues = new Catalogues;
    return *s_catalogues;
}

// Holds one option only, the rating. The caller passes 1 + round % 5, so rounds 4, 5 and 6 give 5,
// 1 and 2: consecutive rounds always differ, and the 0 the fixture stored never comes up.
Settings ratingChange(int rating)
{
    Settings change(true);
    change.setCurrentLayer(-1);
    change.mainLayer()->options()->setInt(QStringLiteral("rating"), 0, rating);
    return change;
}

// Every option of the rows, a value that differs from the stored one and from the last paste's.
Settings pasteChange(int round)
{
    Settings change(true);
    change.setCurrentLayer(-1);
    OptionList &options = *change.mainLayer()->options();
    // The fixture stores '1' for every option and the first round is 1, so pasted values begin at
    // 3 or above and rise by one each round. A repeated value could leave the command with nothing
    // to change.
    for (const QString &name : optionNames())
        options.setOption(name, QString::number(2 + round));
    return change;
}

// The catalogues with the application made, or null with the benchmark skipped.
Catalogues *readyCatalogues(benchmark::State &state)
{
    // Must come before catalogues(), whose first call starts the catalogue objects.
    if (!lumorabench::makeWidgetApplication(state, "BulkSettings"))
        return nullptr;
    Catalogues &fixture = catalogues();
    // The fixture is not built a second time, so one failed start-up skips every later benchmark
    // of this process too.
    if (!fixture.ready) {
        state.SkipWithError("the catalogue objects did not start");
        return nullptr;
    }
    return &fixture;
}

// Chooses which measured time is reported, not which work is done. The keyword functions report
// the undo for anything but Apply; they are only called with Apply and Undo.
enum class Step { Apply, Undo, Redo };

// Runs the same cycle for all three steps, so each benchmark meets the catalogues in the same kind
// of state. Times are set by hand, which keeps building the change, the first redo and the
// command's destruction out of the result.
void bulk(benchmark::State &state, Step step, bool paste)
{
    Catalogues *ready = readyCatalogues(state);
    if (!ready)
        return;
    Catalogues &fixture = *ready;
    // Shared by all six rating and paste benchmarks, as this is one function. Each iteration ends
    // with a redo and leaves its values stored, so a counter restarting per benchmark could apply
    // what is already there.
    static int round = 0;
    for (auto _ : state) {
        const Settings change = paste ? pasteChange(++round) : ratingChange(1 + (++round % 5));
        QElapsedTimer clock;
        clock.start();
        // The constructor itself does the work, hence the clock starts just before it and is read
        // right after it.
        BulkSettingsChangedCmd command(fixture.versions, &change, paste ? QStringLiteral("Paste") : QStringLiteral("Rate"));
        const qint64 applied = clock.nsecsElapsed();
        // The push's redo, which finds the work done.
        command.redo();
        clock.restart();
        command.undo();
        const qint64 undone = clock.nsecsElapsed();
        clock.restart();
        command.redo();
        const qint64 redone = clock.nsecsElapsed();
        // The clock gives nanoseconds and the library wants seconds, hence the division by 1e9.
        state.SetIterationTime(double(step == Step::Apply ? applied : step == Step::Undo ? undone : redone) / 1e9);
    }
    state.SetItemsProcessed(state.iterations() * fixture.versions.size());
}

void BM_BulkSettingsRatingApply(benchmark::State &state) { bulk(state, Step::Apply, false); }
void BM_BulkSettingsRatingUndo(benchmark::State &state) { bulk(state, Step::Undo, false); }
void BM_BulkSettingsRatingRedo(benchmark::State &state) { bulk(state, Step::Redo, false); }
void BM_BulkSettingsPasteApply(benchmark::State &state) { bulk(state, Step::Apply, true); }
void BM_BulkSettingsPasteUndo(benchmark::State &state) { bulk(state, Step::Undo, true); }
void BM_BulkSettingsPasteRedo(benchmark::State &state) { bulk(state, Step::Redo, true); }
// UseManualTime makes the library use the times passed to SetIterationTime. The fixed count of 3
// also bounds how far the round counters move: the six benchmarks together use 18 rounds in one
// pass.
BENCHMARK(BM_BulkSettingsRatingApply)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_BulkSettingsRatingUndo)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_BulkSettingsRatingRedo)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_BulkSettingsPasteApply)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_BulkSettingsPasteUndo)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_BulkSettingsPasteRedo)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// A keyword of three levels no version holds yet, new nodes each round.
QString keywordOf(int round)
{
    // One arg call replaces every %1, so round 7 gives Bench7;Level7;Key7. The semicolons separate
    // the levels.
    return QStringLiteral("Bench%1;Level%1;Key%1").arg(round);
}

void keyword(benchmark::State &state, Step step)
{
    Catalogues *ready = readyCatalogues(state);
    if (!ready)
        return;
    Catalogues &fixture = *ready;
    // Separate from the counter in bulk. The apply and undo benchmarks share it, so both always
    // send a keyword whose nodes have not been made by an earlier round.
    static int round = 0;
    for (auto _ : state) {
        Settings change(true);
        change.setCurrentLayer(-1);
        change.mainLayer()->options()->setString(QStringLiteral("keywordlist"), 0, keywordOf(++round));
        QElapsedTimer clock;
        clock.start();
        BulkSettingsChangedCmd command(fixture.versions, &change, QStringLiteral("Keyword"));
        const qint64 applied = clock.nsecsElapsed();
        command.redo();
        clock.restart();
        // The cycle ends undone here, unlike in bulk, so keywords do not pile up on the versions
        // from round to round.
        command.undo();
        const qint64 undone = clock.nsecsElapsed();
        state.SetIterationTime(double(step == Step::Apply ? applied : undone) / 1e9);
    }
    state.SetItemsProcessed(state.iterations() * fixture.versions.size());
}

void BM_BulkSettingsKeywordApply(benchmark::State &state) { keyword(state, Step::Apply); }
void BM_BulkSettingsKeywordUndo(benchmark::State &state) { keyword(state, Step::Undo); }
BENCHMARK(BM_BulkSettingsKeywordApply)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_BulkSettingsKeywordUndo)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// Runs the script on the catalogue folder with the sqlite3 program; its time, or -1 on failure.
qint64 sqlite3Run(const QString &folder, const QByteArray &script)
{
    QProcess sqlite;
    QElapsedTimer clock;
    // Started before the process is, so the launch of the program counts towards the result.
    clock.start();
    sqlite.start(QStringLiteral("sqlite3"), {QStringLiteral("-bail"), CatalogSchema::mainFile(folder)});
    if (!sqlite.waitForStarted())
        return -1;
    // The opening statements go in before the script, and output is discarded from then on. With
    // -bail the program stops at the first SQL error, which then shows in its exit code.
    sqlite.write(benchcatalog::openingStatements(folder) + ".output /dev/null\n" + script);
    // Closing the input is what tells the program that the script is over. Otherwise it would wait
    // for more statements until the ten-minute limit below expires.
    sqlite.closeWriteChannel();
    if (!sqlite.waitForFinished(600000) || sqlite.exitCode() != 0) {
        qWarning("sqlite3: %s", sqlite.readAllStandardError().constData());
        return -1;
    }
    return clock.nsecsElapsed();
}

// The peer: the same rows the apply and its undo write, as set-wise statements.
void peerKeyword(benchmark::State &state, Step step)
{
    Catalogues *ready = readyCatalogues(state);
    if (!ready)
        return;
    Catalogues &fixture = *ready;
    // Also catches a program that cannot be started, for which execute returns a negative number.
    if (QProcess::execute(QStringLiteral("sqlite3"), {QStringLiteral("-version")}) != 0) {
        state.SkipWithError("the sqlite3 program is not installed");
        return;
    }
    // Starts far above the counter in keyword, so the first keyword here is
    // Bench1001;Level1001;Key1001 and its nodes do not meet those the command made.
    static int round = 1000;
    for (auto _ : state) {
        const QString keyword = keywordOf(++round);
        const QStringList levels = keyword.split(u';');
        const QByteArray versions = QStringLiteral("WITH RECURSIVE n(v) AS (SELECT %1 UNION ALL SELECT v + 1 FROM n WHERE v < %2) ")
                                        .arg(kFirstId)
                                        .arg(kFirstId + kVersionsPerCatalogue - 1)
                                        .toUtf8();
        const QByteArray k = keyword.toUtf8();
        const QByteArray root = "Root of All Meta;Keywords";
        // For round 1001 this is the root path plus ;Bench1001, and the next one adds ;Level1001.
        // Key1001 gets no node of its own; it appears as a value in the Browse rows under the
        // second node.
        const QByteArray first = root + ';' + levels[0].toUtf8();
        const QByteArray second = first + ';' + levels[1].toUtf8();
        // Yields a subquery that looks the id up by path when the statement runs. The second node
        // can thus find the first as its parent, although that was inserted just before in the
        // same transaction.
        auto node = [](const QByteArray &path) { return "(SELECT id FROM MetaData WHERE path = '" + path + "')"; };
        // Per version this writes one list row, two History rows and three Browse rows: the key
        // itself with implied 0, and its two upper levels with implied 1. The nodes must be
        // inserted first, as the Browse rows look up their ids.
        const QByteArray apply =
            "BEGIN IMMEDIATE;\n"
            "INSERT INTO Revision (revision, newValue, remove) VALUES (900000 + " + QByteArray::number(round) + ", 'Keyword', 0);\n"
            "INSERT INTO MetaData (parent, path, value, type, private, remove) VALUES (" + node(root) + ", '" + first + "', '"
            + levels[0].toUtf8() + "', 'KW', 0, 0);\n"
            "INSERT INTO MetaData (parent, path, value, type, private, remove) VALUES (" + node(first) + ", '" + second + "', '"
            + levels[1].toUtf8() + "', 'KW', 0, 0);\n"
            + versions + "INSERT INTO NewSettingsMulti (settingsID, layer, name, value, remove) SELECT v, 0, 'keywordlist', '" + k
            + "', 0 FROM n;\n"
            + versions + "INSERT INTO History (settingsID, revision, name, newValue, oldValue, layer, remove) SELECT v, 900000 + "
            + QByteArray::number(round) + ", 'keywordlist', '" + k + "', '-" + k + "', 0, 0 FROM n UNION ALL SELECT v, 900000 + "
            + QByteArray::number(round) + ", '-listValue-keywordlist', '" + k + "', '', 0, 0 FROM n;\n"
            + versions + "INSERT INTO Browse (id, childID, value, master, private, implied, remove) SELECT " + node(second) + ", v, '"
            + levels[2].toUtf8() + "', 0, 0, 0, 0 FROM n UNION ALL SELECT " + node(first) + ", v, '" + levels[1].toUtf8()
            + "', 0, 0, 1, 0 FROM n UNION ALL SELECT " + node(root) + ", v, '" + levels[0].toUtf8() + "', 0, 0, 1, 0 FROM n;\n"
            + versions + "UPDATE Settings SET currentHistory = 900000 + " + QByteArray::number(round) + " WHERE id IN (SELECT v FROM n);\n"
            "COMMIT;\n";
        // Leaves the nodes and the History and Revision rows in place, which is why every round
        // needs a new keyword and revision number.
        const QByteArray undo =
            "BEGIN IMMEDIATE;\n"
            + versions + "DELETE FROM NewSettingsMulti WHERE name = 'keywordlist' AND value = '" + k
            + "' AND settingsID IN (SELECT v FROM n);\n"
            + versions + "DELETE FROM Browse WHERE id IN (" + node(second) + ", " + node(first) + ", " + node(root)
            + ") AND value IN ('" + levels[2].toUtf8() + "', '" + levels[1].toUtf8() + "', '" + levels[0].toUtf8()
            + "') AND childID IN (SELECT v FROM n);\n"
            + versions + "UPDATE Settings SET currentHistory = -1 WHERE id IN (SELECT v FROM n);\n"
            "COMMIT;\n";
        qint64 applied = 0;
        qint64 undone = 0;
        for (const benchcatalog::BenchCatalog &catalogue : fixture.catalogues) {
            // Apply and undo both run whichever is reported, since the undo needs rows to remove.
            // Each is a process of its own, so a reported time contains two program starts, one
            // per catalogue.
            const qint64 a = sqlite3Run(catalogue.dir.path(), apply);
            const qint64 u = sqlite3Run(catalogue.dir.path(), undo);
            if (a < 0 || u < 0) {
                state.SkipWithError("the sqlite3 program failed");
                return;
            }
            applied += a;
            undone += u;
        }
        state.SetIterationTime(double(step == Step::Apply ? applied : undone) / 1e9);
    }
    state.SetItemsProcessed(state.iterations() * fixture.versions.size());
}

void BM_BulkSettingsKeywordApplySqlite3(benchmark::State &state) { peerKeyword(state, Step::Apply); }
void BM_BulkSettingsKeywordUndoSqlite3(benchmark::State &state) { peerKeyword(state, Step::Undo); }
BENCHMARK(BM_BulkSettingsKeywordApplySqlite3)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_BulkSettingsKeywordUndoSqlite3)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// The floor: each version's whole rows, with the pasted values, written through addOrUpdate.
void BM_BulkSettingsPerVersionAddOrUpdate(benchmark::State &state)
{
    Catalogues *ready = readyCatalogues(state);
    if (!ready)
        return;
    Catalogues &fixture = *ready;
    NewSettingsTable &table = *CatalogTables::instance().newSettingsTable();
    // The values written are 100, 101 and 102, above anything the paste benchmarks reach in one
    // pass (2 + 18 = 20), so every write changes the stored value.
    int round = 100;
    for (auto _ : state) {
        state.PauseTiming();
        // Grouped by database so that the timed part can open one transaction for each catalogue.
        // Reading and editing the rows happens while the timer is paused.
        QMap<DbIndex, QList<QMultiMap<int, NewSettingsItem>>> rows;
        for (const DbID &version : std::as_const(fixture.versions)) {
            QMultiMap<int, NewSettingsItem> set;
            // The version's id serves as its settings id because the fixture gave both the same
            // number.
            const DbID settings(version.database(), version.id());
            if (!table.getItems(set, settings, -1))
                qFatal("no rows");
            for (NewSettingsItem &item : set) {
                item.setSettingsID(settings.id());
                // Names with a leading dash, such as -layerID and -enabled, describe the layer
                // rather than an option. They keep their values but are still written, since this
                // baseline writes whole sets.
                if (!item.name().startsWith(u'-'))
                    item.setValue(QString::number(round));
            }
            rows[version.database()] << set;
        }
        ++round;
        state.ResumeTiming();
        // Each catalogue's 5000 sets are written one call at a time between a single begin and
        // commit, so the cost per call dominates rather than the cost of committing.
        for (auto it = rows.cbegin(); it != rows.cend(); ++it) {
            MSqlQuery query(it.key(), true);
            query.transaction();
            for (const QMultiMap<int, NewSettingsItem> &set : it.value())
                if (!table.addOrUpdate(set, it.key(), false))
                    qFatal("not written");
            if (!query.commit())
                qFatal("not committed");
        }
    }
    state.SetItemsProcessed(state.iterations() * fixture.versions.size());
}
BENCHMARK(BM_BulkSettingsPerVersionAddOrUpdate)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
