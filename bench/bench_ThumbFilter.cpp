// The thumbnail filter over one folder of 10 000, 50 000 and 100 000 versions (with a stack of four
// every hundred versions): the first output list, read by the event loop in the filter's slices as
// in the program (beside the same catalog file's SELECT ... ORDER BY of the folder by name through
// the SQLite C API in this process, run between the filter's runs: its median "sqlite3_ms" and the
// filter's median over it,
// "times_sqlite3"; the longest turn of the event loop until the output is there, "first_slice_ms";
// the filter table's fill, made on a worker beside the output (the catalog is in WAL mode), and
// what is left of it once the output is there, outside the time: the loop's turns until it is in
// "fill_ms", the longest turn of either "slice_ms", and the output with its fill over the ORDER BY
// "whole_times_sqlite3"), a change of sort field (every key computed again), a rating change of one
// version (its row read again, the output rebuilt) and a filter change (stack keys and output),
// each once the table is filled and, with a direction change, as the first change told right after
// the output (its table not filled yet) and as a later one once the filter's slices filled it, the folder arriving in batches of 50 as a browse import
// tells them (every batch's pass, from the first to the last), beside the sqlite3 program running
// the one SELECT ... ORDER BY that lists the folder by name on the same file, process start
// included.

#include "BenchCatalog.h"

#include "MSqlQuery.h"
#include "ThumbFilter.h"

#include <QCoreApplication>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <vector>

namespace {

constexpr quint64 kFolder = 12;

benchcatalog::BenchCatalog &catalogOf(int versions)
{
    static std::map<int, benchcatalog::BenchCatalog *> s_catalogs;
    benchcatalog::BenchCatalog *&made = s_catalogs[versions];
    if (made)
        return *made;
    made = new benchcatalog::BenchCatalog;
    const QString n = QString::number(versions);
    const QStringList fill = {
        QStringLiteral("INSERT INTO ContainerInfo (id, pathID, open, remove) VALUES (5, 1, 0, 0), (12, 2, 0, 0)"),
        QStringLiteral("INSERT INTO Container (hid, id, childID, userOrder, type, isStack, remove) VALUES "
                       "(1, 5, 12, 0, 4, 0, 0)"),
        // Every hundredth version from the first on starts a stack of four (ids 2000000 + i).
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 100 FROM n WHERE i + 100 <= %1) "
                       "INSERT INTO ContainerInfo (id, pathID, open, remove) SELECT 2000000 + i, 0, i %% 2, 0 FROM n")
            .arg(n)
            .replace(QStringLiteral("%%"), QStringLiteral("%")),
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 100 FROM n WHERE i + 100 <= %1) "
                       "INSERT INTO Container (hid, id, childID, userOrder, type, isStack, remove) "
                       "SELECT 5000000 + i, 12, 2000000 + i, i * 3, 4, 1, 0 FROM n")
            .arg(n),
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                       "INSERT INTO Container (hid, id, childID, userOrder, type, isStack, remove) "
                       "SELECT 10 + i, CASE WHEN i %% 100 BETWEEN 1 AND 4 THEN 2000000 + i - i %% 100 + 1 ELSE 12 END, "
                       "1000000 + i, (i * 7919) %% %1, 2, 0, 0 FROM n")
            .arg(n)
            .replace(QStringLiteral("%%"), QStringLiteral("%")),
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                       "INSERT INTO Version (id, masterID, name, rating, label, tag, sortdate, remove) "
                       "SELECT 1000000 + i, 1, CASE WHEN i %% 2 THEN 'IMG_' ELSE 'img_' END || ((i * 31) %% %1), "
                       "i %% 6, i %% 5, i %% 3, '2024-01-01 ' || (i %% 86400), 0 FROM n")
            .arg(n)
            .replace(QStringLiteral("%%"), QStringLiteral("%")),
    };
    MSqlQuery writer(made->index, true);
    for (const QString &statement : fill) {
        if (!writer.exec(statement))
            qFatal("%s", qPrintable(statement));
    }
    return *made;
}

// The catalog's versions told to the filter at once, as a browsed folder's are.
void tellVersions(ThumbFilter &filter, DbIndex index, int versions)
{
    QList<QPair<HID, DbID>> entries;
    entries.reserve(versions);
    for (int i = 1; i <= versions; ++i)
        entries.append({HID(index, 10 + i), DbID(index, 1000000 + i)});
    filter.containerChildrenAdded(AssetPtr<NContainerAsset>(), entries);
}

// The first output; with settle, the filter table filled after it too (as the filter's timer does
// soon after), so that the pass measured next does not do it first.
void fill(ThumbFilter &filter, DbIndex index, int versions, bool settle = true)
{
    tellVersions(filter, index, versions);
    filter.postUpdate();
    if (settle)
        filter.fillTable();
}

void checkCount(benchmark::State &state, const ThumbFilter &filter, int versions)
{
    if (filter.totalCount() != versions)
        state.SkipWithError("wrong version count");
}

// The folder listed by name as the filter lists it by default ("Name", then "Date"), every row
// stepped, on a read-only connection of its own, kept open between runs: milliseconds a run, or 0
// when it failed.
class SqliteOrderBy
{
public:
    explicit SqliteOrderBy(const QString &folder)
    {
        const QByteArray file = (folder + QStringLiteral("/base")).toUtf8();
        if (sqlite3_open_v2(file.constData(), &m_db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            sqlite3_close(m_db);
            m_db = nullptr;
        }
    }
    ~SqliteOrderBy() { sqlite3_close(m_db); }
    SqliteOrderBy(const SqliteOrderBy &) = delete;
    SqliteOrderBy &operator=(const SqliteOrderBy &) = delete;

    double runMs() const
    {
        if (!m_db)
            return 0;
        const QByteArray statement = QStringLiteral("SELECT C.hid FROM Container C JOIN Version V ON V.id = C.childID "
                                                    "WHERE C.id = %1 ORDER BY V.name COLLATE NOCASE, V.sortdate")
                                         .arg(kFolder)
                                         .toUtf8();
        const auto start = std::chrono::steady_clock::now();
        sqlite3_stmt *prepared = nullptr;
        if (sqlite3_prepare_v2(m_db, statement.constData(), -1, &prepared, nullptr) != SQLITE_OK)
            return 0;
        qint64 sum = 0;
        int step = SQLITE_ROW;
        while ((step = sqlite3_step(prepared)) == SQLITE_ROW)
            sum += sqlite3_column_int64(prepared, 0);
        sqlite3_finalize(prepared);
        // A step that failed part way would time a part of the rows.
        if (step != SQLITE_DONE)
            return 0;
        benchmark::DoNotOptimize(sum);
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }

private:
    sqlite3 *m_db = nullptr;
};

void BM_ThumbFilterFirstOutput(benchmark::State &state)
{
    const int versions = int(state.range(0));
    benchcatalog::BenchCatalog &catalog = catalogOf(versions);
    const DbIndex index = catalog.index;
    std::vector<double> runs;
    std::vector<double> readSlices;
    std::vector<double> fills;
    std::vector<double> slices;
    std::vector<double> wholes;
    // The table filled straight after the output, as a reader that comes at once has it filled:
    // "fill_ms" is what the first change that needs the table waits for (the worker's end and
    // its take, or the slices of a catalog with a rollback journal), and
    // "whole_times_sqlite3" the output and the table together. Left alone, the program shows the
    // output and fills the table a while later (ThumbFilter::kIdleFillMs).
    ThumbFilter::setIdleFillDelay(0);
    const auto programsDelay = qScopeGuard([] { ThumbFilter::setIdleFillDelay(ThumbFilter::kIdleFillMs); });
    // Run once between every two of the filter's, on the same file: on a machine others share, the
    // pace changes from one minute to the next, and five runs after the filter's timed another
    // minute than the filter's (ratios of 0.7 to 1.9 for one build in one hour).
    const SqliteOrderBy orderBy(catalog.dir.path());
    std::vector<double> orderBys;
    bool orderByFailed = false;
    for (auto _ : state) {
        // As the program runs it: the entries told, then the event loop turning, the filter's
        // timers reading the output and filling its table in slices. Each turn is timed as one
        // slice of the GUI thread; the first output is there when the filter lists every version.
        const auto start = std::chrono::steady_clock::now();
        auto filter = std::make_unique<ThumbFilter>();
        tellVersions(*filter, index, versions);
        double longestRead = 0;
        int turn = 0;
        for (; filter->totalCount() == 0 && turn < 1000000; ++turn) {
            const auto sliceStart = std::chrono::steady_clock::now();
            QCoreApplication::processEvents();
            longestRead = std::max(
                longestRead, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sliceStart).count());
        }
        checkCount(state, *filter, versions);
        const double first = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        runs.push_back(first);
        readSlices.push_back(longestRead);
        state.PauseTiming();
        // The table's fill after the output, not in the first output's time, given beside it.
        double longest = 0;
        double filling = 0;
        for (; filter->tableFillDue() && turn < 1000000; ++turn) {
            const auto sliceStart = std::chrono::steady_clock::now();
            QCoreApplication::processEvents();
            const double slice = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sliceStart).count();
            longest = std::max(longest, slice);
            filling += slice;
        }
        if (filter->tableFillDue())
            state.SkipWithError("the table's fill failed");
        fills.push_back(filling);
        slices.push_back(std::max(longest, longestRead));
        wholes.push_back(first + filling);
        filter.reset();
        const double ordered = orderBy.runMs();
        orderByFailed = orderByFailed || ordered <= 0;
        orderBys.push_back(ordered);
        state.ResumeTiming();
    }
    if (runs.empty() || orderByFailed) {
        state.SkipWithError("the ORDER BY beside it failed");
        return;
    }
    const auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    const double sqlite = median(orderBys);
    const double first = median(runs);
    state.counters["first_ms"] = first;
    state.counters["fill_ms"] = median(fills);
    // The longest turn of the event loop while the output was read and shown, and while the
    // output was read or the table filled; the first output with its fill beside SQLite's
    // ORDER BY.
    state.counters["first_slice_ms"] = median(readSlices);
    state.counters["slice_ms"] = median(slices);
    state.counters["whole_times_sqlite3"] = median(wholes) / sqlite;
    state.counters["sqlite3_ms"] = sqlite;
    state.counters["times_sqlite3"] = first / sqlite;
}

void BM_ThumbFilterSortChange(benchmark::State &state)
{
    const int versions = int(state.range(0));
    ThumbFilter filter;
    fill(filter, catalogOf(versions).index, versions);
    int field = 0;
    for (auto _ : state) {
        field = field == 0 ? 2 : 0;
        filter.setSort1(field);
    }
    checkCount(state, filter, versions);
}

void BM_ThumbFilterRatingChange(benchmark::State &state)
{
    const int versions = int(state.range(0));
    const DbIndex index = catalogOf(versions).index;
    ThumbFilter filter;
    fill(filter, index, versions);
    int version = 0;
    for (auto _ : state) {
        version = version % versions + 1;
        filter.snoopedSettingsChanged(QList<DbID>{DbID(index, 1000000 + version)}, nullptr);
        filter.postUpdate();
    }
    checkCount(state, filter, versions);
}

void BM_ThumbFilterFilterChange(benchmark::State &state)
{
    const int versions = int(state.range(0));
    ThumbFilter filter;
    fill(filter, catalogOf(versions).index, versions);
    FilterSpec some;
    some.set(FilterSpec::Rating3);
    some.set(FilterSpec::Rating4);
    some.set(FilterSpec::LabelRed);
    bool filtered = false;
    for (auto _ : state) {
        filtered = !filtered;
        filter.setFilterSpec(filtered ? some : FilterSpec());
    }
    checkCount(state, filter, versions);
}

// A change right after the first output was shown, the table not filled yet (the filter's own
// timers run as in the program): from the change until the output is the changed one, "change_ms",
// and the longest turn of the event loop meanwhile, "slice_ms". What a photographer who sorts,
// filters or rates as soon as a large folder is there waits for.
// With filled, the table is filled first, by the filter's own slices (a later change).
template <typename Change>
void firstChange(benchmark::State &state, Change change, bool filled = false)
{
    const int versions = int(state.range(0));
    const DbIndex index = catalogOf(versions).index;
    std::vector<double> totals;
    std::vector<double> longest;
    if (filled)
        ThumbFilter::setIdleFillDelay(0);
    const auto programsDelay = qScopeGuard([] { ThumbFilter::setIdleFillDelay(ThumbFilter::kIdleFillMs); });
    for (auto _ : state) {
        state.PauseTiming();
        auto filter = std::make_unique<ThumbFilter>();
        tellVersions(*filter, index, versions);
        for (int turn = 0; filter->totalCount() == 0 && turn < 1000000; ++turn)
            QCoreApplication::processEvents();
        for (int turn = 0; filled && filter->tableFillDue() && turn < 1000000; ++turn)
            QCoreApplication::processEvents();
        checkCount(state, *filter, versions);
        int changes = 0;
        QObject::connect(filter.get(), &ThumbFilter::containerChanged, [&changes] { ++changes; });
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        double slice = 0;
        {
            const auto sliceStart = std::chrono::steady_clock::now();
            change(*filter, index);
            slice = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sliceStart).count();
        }
        for (int turn = 0; changes == 0 && turn < 1000000; ++turn) {
            const auto sliceStart = std::chrono::steady_clock::now();
            QCoreApplication::processEvents();
            slice = std::max(
                slice, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sliceStart).count());
        }
        if (changes == 0)
            state.SkipWithError("the output did not change");
        totals.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        longest.push_back(slice);
        state.PauseTiming();
        filter.reset();
        state.ResumeTiming();
    }
    const auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values.empty() ? 0.0 : values[values.size() / 2];
    };
    state.counters["change_ms"] = median(totals);
    state.counters["slice_ms"] = median(longest);
}

void BM_ThumbFilterFirstSortChange(benchmark::State &state)
{
    firstChange(state, [](ThumbFilter &filter, DbIndex) { filter.setSort1(2); });
}

void BM_ThumbFilterFirstDirectionChange(benchmark::State &state)
{
    firstChange(state, [](ThumbFilter &filter, DbIndex) { filter.setOrders(1); });
}

// The filter the changes set: ratings three and four, and red labels.
void setSomeFilter(ThumbFilter &filter, DbIndex)
{
    FilterSpec some;
    some.set(FilterSpec::Rating3);
    some.set(FilterSpec::Rating4);
    some.set(FilterSpec::LabelRed);
    filter.setFilterSpec(some);
}

void BM_ThumbFilterFirstFilterChange(benchmark::State &state)
{
    firstChange(state, setSomeFilter);
}

void BM_ThumbFilterFirstRatingChange(benchmark::State &state)
{
    firstChange(state, [](ThumbFilter &filter, DbIndex index) {
        filter.snoopedSettingsChanged(QList<DbID>{DbID(index, 1000000 + 7)}, nullptr);
    });
}

// The same changes once the table is filled (a while after the folder was shown): what every
// change after the first costs the GUI thread.
void BM_ThumbFilterLaterSortChange(benchmark::State &state)
{
    firstChange(state, [](ThumbFilter &filter, DbIndex) { filter.setSort1(2); }, true);
}

void BM_ThumbFilterLaterFilterChange(benchmark::State &state)
{
    firstChange(state, setSomeFilter, true);
}

void BM_ThumbFilterLaterRatingChange(benchmark::State &state)
{
    firstChange(state, [](ThumbFilter &filter, DbIndex index) {
        filter.snoopedSettingsChanged(QList<DbID>{DbID(index, 1000000 + 7)}, nullptr);
    }, true);
}

// The folder told in batches of 50, each applied before the next arrives, as the view's timer
// does while a browse import commits its batches.
void BM_ThumbFilterBatches(benchmark::State &state)
{
    const int versions = int(state.range(0));
    const DbIndex index = catalogOf(versions).index;
    constexpr int kBatch = 50;
    for (auto _ : state) {
        auto filter = std::make_unique<ThumbFilter>();
        for (int first = 1; first <= versions; first += kBatch) {
            QList<QPair<HID, DbID>> entries;
            for (int i = first; i < first + kBatch && i <= versions; ++i)
                entries.append({HID(index, 10 + i), DbID(index, 1000000 + i)});
            filter->containerChildrenAdded(AssetPtr<NContainerAsset>(), entries);
            filter->postUpdate();
        }
        checkCount(state, *filter, versions);
        state.PauseTiming();
        filter.reset();
        state.ResumeTiming();
    }
}

void BM_Sqlite3OrderBy(benchmark::State &state)
{
    const int versions = int(state.range(0));
    const QString folder = catalogOf(versions).dir.path();
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty()) {
        state.SkipWithError("the sqlite3 program is not installed");
        return;
    }
    const QString statement = QStringLiteral("SELECT C.hid FROM Container C JOIN Version V ON V.id = C.childID "
                                             "WHERE C.id = %1 ORDER BY V.name COLLATE NOCASE, V.sortdate;")
                                  .arg(kFolder);
    for (auto _ : state) {
        QProcess sqlite;
        sqlite.setStandardOutputFile(QProcess::nullDevice());
        sqlite.start(QStringLiteral("sqlite3"), {QStringLiteral("-readonly"), folder + QStringLiteral("/base"), statement});
        if (!sqlite.waitForFinished(60000) || sqlite.exitCode() != 0)
            state.SkipWithError("sqlite3 failed");
    }
}

} // namespace

BENCHMARK(BM_ThumbFilterFirstOutput)->Arg(10000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ThumbFilterSortChange)->Arg(10000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ThumbFilterRatingChange)->Arg(10000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ThumbFilterFilterChange)->Arg(10000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ThumbFilterFirstSortChange)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ThumbFilterFirstDirectionChange)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ThumbFilterFirstFilterChange)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ThumbFilterFirstRatingChange)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ThumbFilterLaterSortChange)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ThumbFilterLaterFilterChange)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ThumbFilterLaterRatingChange)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ThumbFilterBatches)->Arg(3000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Sqlite3OrderBy)->Arg(10000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
