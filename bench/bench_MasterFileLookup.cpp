// The look-up an import makes for every file it meets: the MasterFile row of a folder and file
// name, in a catalog of 100,000 files (100 folders of 1,000), through the catalog layer's
// MasterFileTable::getFileExist (which runs on the (pathId, filename) index), beside the same
// statement told to use no index (what every look-up cost before the index). Half the names asked
// for exist, half are new files, as in an import that adds to a folder. Each time is per look-up.

#include "BenchCatalog.h"
#include "CatalogTables.h"
#include "MSqlQuery.h"
#include "MasterFileTable.h"
#include "MasterFileTableItem.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

using benchcatalog::BenchCatalog;

constexpr int kFolders = 100;
constexpr int kFilesPerFolder = 1000;
constexpr int kLookups = 2000;

QString fileName(int n)
{
    return QStringLiteral("IMG_%1.CR2").arg(n, 5, 10, QLatin1Char('0'));
}

struct LookupFixture {
    BenchCatalog catalog;
    // Folder row ids are the folder numbers plus one; the look-ups, (folder, file number) pairs.
    std::vector<std::pair<int, int>> lookups;

    LookupFixture()
    {
        MSqlQuery query(catalog.index, true);
        query.transaction();
        for (int folder = 0; folder < kFolders; ++folder) {
            for (int file = 0; file < kFilesPerFolder; ++file) {
                if (!query.run(QStringLiteral("INSERT INTO MasterFile (filename, pathId, fileDate, xmpDate, remove, uuid) "
                                              "VALUES (?, ?, '', '', 0, '')"),
                               {fileName(file), qint64(folder + 1)}))
                    qFatal("no MasterFile row");
            }
        }
        if (!query.commit())
            qFatal("no MasterFile rows");
        std::mt19937 random(7);
        std::uniform_int_distribution<int> folders(0, kFolders - 1);
        std::uniform_int_distribution<int> files(0, 2 * kFilesPerFolder - 1);
        for (int n = 0; n < kLookups; ++n)
            lookups.emplace_back(folders(random), files(random));
    }
};

LookupFixture &fixture()
{
    static LookupFixture *const s_fixture = new LookupFixture;
    return *s_fixture;
}

void BM_MasterFileLookupIndexed(benchmark::State &state)
{
    LookupFixture &f = fixture();
    MasterFileTable &files = *CatalogTables::instance().masterFileTable();
    int found = 0;
    for (auto _ : state) {
        for (const auto &[folder, file] : f.lookups) {
            MasterFileTableItem item(MString(fileName(file)), DbID(f.catalog.index, quint64(folder + 1)), MString("/p"));
            found += files.getFileExist(item) != MasterFileTable::FileUnknown ? 1 : 0;
        }
    }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations() * kLookups);
}
BENCHMARK(BM_MasterFileLookupIndexed)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_MasterFileLookupWithoutIndex(benchmark::State &state)
{
    LookupFixture &f = fixture();
    int found = 0;
    for (auto _ : state) {
        MSqlQuery query(f.catalog.index, false);
        for (const auto &[folder, file] : f.lookups) {
            if (!query.run(QStringLiteral("SELECT id, uuid, remove, fileDate, xmpDate FROM MasterFile NOT INDEXED "
                                          "WHERE filename = ? AND pathID = ? ORDER BY remove LIMIT 1"),
                           {fileName(file), qint64(folder + 1)}))
                qFatal("look-up failed");
            found += query.next() ? 1 : 0;
            query.finish();
        }
    }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations() * kLookups);
}
BENCHMARK(BM_MasterFileLookupWithoutIndex)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace
