// Storing versions' settings rows through the catalog layer, beside the same rows inserted by a
// plain sqlite3 C-API program with statements prepared once: 1,000 settings sets of 200 option
// values in three layers, each with a history record (its revision text and five history rows),
// all in one transaction. And the first settings of 1,000 imported versions, as the folder import
// writes them: two records (the settings and the import settings) of 169 options in layer 0 per
// version, each version in a transaction level of its own inside one for all.

#include "BenchCatalog.h"
#include "CatalogTables.h"
#include "HistoryTable.h"
#include "MSqlQuery.h"
#include "NewSettingsItem.h"
#include "NewSettingsTable.h"
#include "RevisionTable.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using benchcatalog::BenchCatalog;
using benchcatalog::PeerCatalog;
using benchcatalog::run;

// Set numbers run from 1 to this value, and one number serves as both settings ID and revision.
// The input vectors start at index 0, so set 1 is read from index 0 and set 1000 from index 999.
constexpr int kSets = 1000;
constexpr int kOptions = 200;
constexpr int kLayers = 3;
constexpr int kHistoryRows = 5;

// Names repeat from set to set, so only the settings ID keeps the rows of two sets apart.
QString optionName(int option)
{
    return QStringLiteral("option%1").arg(option);
}

// Varies with both arguments, so neighbouring sets store different texts: set 3, option 10 gives
// "10.75", while set 4, option 10 gives "11", as the 'g' format drops trailing zeros.
QString optionValue(int set, int option)
{
    return QString::number(set * 0.25 + option, 'g', 10);
}

// The rows are keyed by layer, which needs a multimap because many share a key. With 200 options
// dealt out in turn, layers 0 and 1 get 67 rows each and layer 2 gets 66.
QMultiMap<int, NewSettingsItem> settingsOf(int set)
{
    QMultiMap<int, NewSettingsItem> rows;
    for (int option = 0; option < kOptions; ++option) {
        NewSettingsItem item;
        item.setSettingsID(quint64(set));
        item.setLayer(option % kLayers);
        item.setName(optionName(option));
        item.setValue(optionValue(set, option));
        rows.insert(item.layer(), item);
    }
    return rows;
}

// These items carry a revision but no settings ID, so whoever stores them has to supply it: the
// layer benchmark through the DbID, the peer by binding the set number.
QMultiMap<int, NewSettingsItem> historyOf(int set)
{
    QMultiMap<int, NewSettingsItem> rows;
    for (int option = 0; option < kHistoryRows; ++option) {
        NewSettingsItem item;
        item.setRevision(set);
        item.setLayer(option % kLayers);
        item.setName(optionName(option));
        item.setValue(optionValue(set, option));
        item.setOldValue(QStringLiteral("0"));
        // Keyed by option here, not by layer, so iteration follows the option numbers.
        rows.insert(option, item);
    }
    return rows;
}

// The rows every contestant stores: each set's options and its history record.
struct SettingsInput {
    std::vector<QMultiMap<int, NewSettingsItem>> sets;
    std::vector<QMultiMap<int, NewSettingsItem>> histories;

    SettingsInput()
    {
        for (int set = 1; set <= kSets; ++set) {
            sets.push_back(settingsOf(set));
            histories.push_back(historyOf(set));
        }
    }
};

void BM_LayerStoreSettingsRows(benchmark::State &state)
{
    CatalogTables &tables = CatalogTables::instance();
    for (auto _ : state) {
        // Creating the catalog and building the input stay off the clock. Each iteration gets its
        // own catalog, so no rows of an earlier one are there to be replaced.
        state.PauseTiming();
        auto catalog = std::make_unique<BenchCatalog>();
        const SettingsInput input;
        state.ResumeTiming();
        MSqlTransaction transaction(catalog->index, true);
        transaction.transaction();
        for (int set = 1; set <= kSets; ++set) {
            // The calls run in this order and the first failure ends the chain. writeRevision has
            // to hand back the very number asked for, since the history items already carry it. A
            // failure aborts the program, so a partial store can't show up as a fast time.
            if (!tables.newSettingsTable()->addOrUpdate(input.sets[size_t(set - 1)], catalog->index, false)
                || tables.revisionTable()->writeRevision(catalog->index, QStringLiteral("Edit"), set) != set
                || !tables.historyTable()->addHistory(input.histories[size_t(set - 1)], DbID(catalog->index, quint64(set))))
                qFatal("store failed");
        }
        if (!transaction.commit())
            qFatal("commit failed");
        state.PauseTiming();
        catalog.reset();
        state.ResumeTiming();
    }
    // Counts option and history rows, 205,000 per iteration; the one revision row per set is left
    // out. The peer counts the same way, which keeps the two rates comparable.
    state.SetItemsProcessed(state.iterations() * kSets * (kOptions + kHistoryRows));
}
BENCHMARK(BM_LayerStoreSettingsRows)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The caller owns the statement and must finalize it before the database is closed. The -1 makes
// SQLite read the text up to its terminating zero.
sqlite3_stmt *prepared(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK)
        qFatal("%s", sql);
    return statement;
}

// Only for statements that return no rows, since a result row would also count as failure. The
// reset makes the statement ready to run again but keeps its bindings, so a parameter that isn't
// bound anew retains its last value.
void step(sqlite3_stmt *statement)
{
    if (sqlite3_step(statement) != SQLITE_DONE)
        qFatal("step failed");
    sqlite3_reset(statement);
}

// Parameters are numbered from 1. SQLITE_TRANSIENT makes SQLite take its own copy, which is needed
// because the UTF-8 buffer is gone when this function returns, before the statement is stepped.
void bindText(sqlite3_stmt *statement, int column, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    sqlite3_bind_text(statement, column, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

void BM_PeerStoreSettingsRows(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto catalog = std::make_unique<PeerCatalog>();
        const SettingsInput input;
        state.ResumeTiming();
        sqlite3 *db = catalog->db;
        // Preparing is inside the timed part, but happens once per iteration, not once per row.
        sqlite3_stmt *clear = prepared(db, "DELETE FROM NewSettings WHERE settingsID = ?");
        sqlite3_stmt *insert =
            prepared(db, "INSERT OR REPLACE INTO NewSettings (settingsID, layer, name, value) VALUES (?, ?, ?, ?)");
        sqlite3_stmt *revision =
            prepared(db, "INSERT OR IGNORE INTO Revision (revision, newValue, remove) VALUES (?, ?, 0)");
        sqlite3_stmt *history = prepared(db, "INSERT INTO History (settingsID, revision, name, newValue, oldValue, "
                                             "layer, remove) VALUES (?, ?, ?, ?, ?, ?, 0)");
        // Without an explicit transaction SQLite would commit after every statement, and the
        // commits would dominate the time.
        run(db, "BEGIN EXCLUSIVE TRANSACTION");
        for (int set = 1; set <= kSets; ++set) {
            sqlite3_bind_int64(clear, 1, set);
            step(clear);
            for (const NewSettingsItem &item : input.sets[size_t(set - 1)]) {
                sqlite3_bind_int64(insert, 1, qint64(item.settingsID()));
                sqlite3_bind_int(insert, 2, item.layer());
                bindText(insert, 3, item.name());
                bindText(insert, 4, item.value());
                step(insert);
            }
            sqlite3_bind_int64(revision, 1, set);
            bindText(revision, 2, QStringLiteral("Edit"));
            step(revision);
            for (const NewSettingsItem &item : input.histories[size_t(set - 1)]) {
                // Bound from the loop, as the history items hold no settings ID.
                sqlite3_bind_int64(history, 1, set);
                sqlite3_bind_int64(history, 2, item.revision());
                bindText(history, 3, item.name());
                bindText(history, 4, item.value());
                bindText(history, 5, item.oldValue());
                sqlite3_bind_int(history, 6, item.layer());
                step(history);
            }
        }
        run(db, "COMMIT");
        // Has to come before the catalog is torn down: a connection can't close fully while
        // statements are open on it.
        for (sqlite3_stmt *statement : {clear, insert, revision, history})
            sqlite3_finalize(statement);
        state.PauseTiming();
        catalog.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kSets * (kOptions + kHistoryRows));
}
BENCHMARK(BM_PeerStoreSettingsRows)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

constexpr int kVersions = 1000;
constexpr int kFirstOptions = 169;

// A version's first settings record: 169 options of layer 0, named and valued as option rows are
// (short names, numbers and a few texts).
QMultiMap<int, NewSettingsItem> firstSettingsOf(quint64 settingsID)
{
    QMultiMap<int, NewSettingsItem> rows;
    for (int option = 0; option < kFirstOptions; ++option) {
        NewSettingsItem item;
        item.setSettingsID(settingsID);
        item.setLayer(0);
        item.setName(optionName(option));
        // Every seventh option from 0 to 168 gets the fixed text, 25 of the 169; the other 144 get
        // numbers. For record 2, option 1 the value is "1.5".
        item.setValue(option % 7 == 0 ? QStringLiteral("Canon EOS 550D") : optionValue(int(settingsID), option));
        rows.insert(0, item);
    }
    return rows;
}

// Record IDs run from 1 to 2000, two in a row per version: version 0 uses indexes 0 and 1 (IDs 1
// and 2), version 999 uses 1998 and 1999 (IDs 1999 and 2000).
struct FirstSettingsInput {
    std::vector<QMultiMap<int, NewSettingsItem>> records;

    FirstSettingsInput()
    {
        for (quint64 record = 1; record <= 2 * kVersions; ++record)
            records.push_back(firstSettingsOf(record));
    }
};

void BM_LayerFirstSettings(benchmark::State &state)
{
    CatalogTables &tables = CatalogTables::instance();
    for (auto _ : state) {
        state.PauseTiming();
        auto catalog = std::make_unique<BenchCatalog>();
        const FirstSettingsInput input;
        state.ResumeTiming();
        MSqlTransaction transaction(catalog->index, true);
        transaction.transaction();
        for (int version = 0; version < kVersions; ++version) {
            // Begun and committed within one pass, so each inner level is closed before the next
            // opens and before the outer commit.
            MSqlTransaction file(catalog->index, true);
            file.transaction();
            for (int record = 0; record < 2; ++record) {
                if (!tables.newSettingsTable()->addOrUpdate(input.records[size_t(2 * version + record)], catalog->index, true))
                    qFatal("store failed");
            }
            if (!file.commit())
                qFatal("commit failed");
        }
        if (!transaction.commit())
            qFatal("commit failed");
        state.PauseTiming();
        catalog.reset();
        state.ResumeTiming();
    }
    // An item here is a whole version, 338 rows, so this rate can't be set against the per-row
    // rates above.
    state.SetItemsProcessed(state.iterations() * kVersions);
}
BENCHMARK(BM_LayerFirstSettings)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_PeerFirstSettings(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto catalog = std::make_unique<PeerCatalog>();
        const FirstSettingsInput input;
        state.ResumeTiming();
        sqlite3 *db = catalog->db;
        sqlite3_stmt *clear = prepared(db, "DELETE FROM NewSettings WHERE settingsID = ?");
        sqlite3_stmt *insert =
            prepared(db, "INSERT OR REPLACE INTO NewSettings (settingsID, layer, name, value) VALUES (?, ?, ?, ?)");
        run(db, "BEGIN EXCLUSIVE TRANSACTION");
        for (int version = 0; version < kVersions; ++version) {
            // A savepoint can nest inside the open transaction, where a second BEGIN would fail.
            // Its release only folds the work into the outer transaction; the COMMIT after the
            // loop makes it permanent. The name can be reused because each pass releases it.
            run(db, "SAVEPOINT file");
            for (int record = 0; record < 2; ++record) {
                const auto &rows = input.records[size_t(2 * version + record)];
                // Relies on the record being non-empty and all its rows sharing one settings ID,
                // as firstSettingsOf builds them.
                sqlite3_bind_int64(clear, 1, qint64(rows.first().settingsID()));
                step(clear);
                for (const NewSettingsItem &item : rows) {
                    sqlite3_bind_int64(insert, 1, qint64(item.settingsID()));
                    sqlite3_bind_int(insert, 2, item.layer());
                    bindText(insert, 3, item.name());
                    bindText(insert, 4, item.value());
                    step(insert);
                }
            }
            run(db, "RELEASE file");
        }
        run(db, "COMMIT");
        for (sqlite3_stmt *statement : {clear, insert})
            sqlite3_finalize(statement);
        state.PauseTiming();
        catalog.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kVersions);
}
BENCHMARK(BM_PeerFirstSettings)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
