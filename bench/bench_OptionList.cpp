// Typed access to an option list the size of the factory table (150 options). Filters read
// options per tile and per row, so a get or set must stay a few nanoseconds. Each benchmark
// touches every option of its type once per iteration; items/s gives accesses per second.

#include "BaseOptionList.h"
#include "OptionTable.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

// Times single option reads and writes, a lookup by name and a whole-list copy. All benchmarks
// share one fixture, built on first use: a table of 150 options, the ids sorted by type, and a
// list in which every second option of each type is set. The reading benchmarks go through that
// list, so hits and misses alternate. The writing ones fill a list of their own on the same table,
// which leaves the shared one unchanged whatever the running order.
struct Fixture
{
    // Declared before the list that is built on its raw pointer: members are destroyed in reverse
    // order, so the table outlives the list.
    std::unique_ptr<OptionTable> table = std::make_unique<OptionTable>();
    std::vector<int> intIds, doubleIds, boolIds, stringIds;
    std::unique_ptr<BaseOptionList> half; // every second option present

    Fixture()
    {
        // Ids spread as the factory's are (0 to about 1100), types mixed in registration order.
        for (int i = 0; i < 150; ++i) {
            // The ids rise by 8 or 5 and never repeat: 0, 8, 16, 21 and so on up to 1045, with
            // gaps between them.
            const int id = i * 7 + (i % 3);
            const QString name = QStringLiteral("option%1").arg(i);
            // Every ten options give three ints, three doubles, three bools and one string, so 45,
            // 45, 45 and 15 in all.
            switch (i % 10) {
            case 0: case 1: case 2:
                table->addInt(id, 0, name, name, "Section", "", "Stage", i, 0, 0x1000);
                intIds.push_back(id);
                break;
            case 3: case 4: case 5:
                table->addDouble(id, 0, name, name, "Section", "", "Stage", i * 0.5, 0, 0x1000);
                doubleIds.push_back(id);
                break;
            case 6: case 7: case 8:
                table->addBool(id, 0, name, name, "Section", "", "Stage", i & 1, 0, 0x1000);
                boolIds.push_back(id);
                break;
            default:
                table->addString(id, 0, name, name, "Section", "", "Stage", name, 0, 0x1000);
                stringIds.push_back(id);
                break;
            }
        }
        table->finalize();
        half = std::make_unique<BaseOptionList>(table.get());
        // The step of two runs over positions in the type's id list, not over ids: 23 of the 45
        // ints get a value and 22 stay unset.
        for (size_t k = 0; k < intIds.size(); k += 2)
            half->setInt(intIds[k], 0, int(k), false);
        for (size_t k = 0; k < doubleIds.size(); k += 2)
            half->setDouble(doubleIds[k], 0, double(k), false);
        for (size_t k = 0; k < boolIds.size(); k += 2)
            half->setBool(boolIds[k], 0, true, false);
        for (size_t k = 0; k < stringIds.size(); k += 2)
            half->setString(stringIds[k], 0, QStringLiteral("value"), false);
    }
};

Fixture &fixture()
{
    // Constructed at the first call. The benchmarks call this before their loops, so the
    // construction is not timed.
    static Fixture f;
    return f;
}

void BM_GetInt(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        for (int id : f.intIds) {
            bool found;
            benchmark::DoNotOptimize(f.half->getInt(id, 0, found));
            benchmark::DoNotOptimize(found);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(f.intIds.size()));
}
BENCHMARK(BM_GetInt);

void BM_GetDouble(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        for (int id : f.doubleIds) {
            bool found;
            benchmark::DoNotOptimize(f.half->getDouble(id, 0, found));
            benchmark::DoNotOptimize(found);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(f.doubleIds.size()));
}
BENCHMARK(BM_GetDouble);

void BM_GetBool(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        for (int id : f.boolIds) {
            bool found;
            benchmark::DoNotOptimize(f.half->getBool(id, 0, found));
            benchmark::DoNotOptimize(found);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(f.boolIds.size()));
}
BENCHMARK(BM_GetBool);

void BM_SetInt(benchmark::State &state)
{
    Fixture &f = fixture();
    BaseOptionList list(f.table.get());
    int v = 0;
    for (auto _ : state) {
        // The first pass meets an empty list and later passes overwrite. The counter keeps rising,
        // so an option never gets the value it already has: id 0 gets 1, then 46.
        for (int id : f.intIds)
            benchmark::DoNotOptimize(list.setInt(id, 0, ++v, false));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(f.intIds.size()));
}
BENCHMARK(BM_SetInt);

void BM_SetDouble(benchmark::State &state)
{
    Fixture &f = fixture();
    BaseOptionList list(f.table.get());
    double v = 0;
    for (auto _ : state) {
        for (int id : f.doubleIds)
            benchmark::DoNotOptimize(list.setDouble(id, 0, v += 0.5, false));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(f.doubleIds.size()));
}
BENCHMARK(BM_SetDouble);

void BM_GetString(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        for (int id : f.stringIds) {
            bool found;
            // Of the 15 strings read per pass, 8 are set and 7 are not.
            benchmark::DoNotOptimize(f.half->getString(id, 0, found));
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(f.stringIds.size()));
}
BENCHMARK(BM_GetString);

void BM_SetString(benchmark::State &state)
{
    Fixture &f = fixture();
    BaseOptionList list(f.table.get());
    // One shared text is stored each time, so unlike the number benchmarks, later passes write a
    // value equal to the one present.
    const QString text = QStringLiteral("a keyword,another keyword");
    for (auto _ : state) {
        for (int id : f.stringIds)
            benchmark::DoNotOptimize(list.setString(id, 0, text, false));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(f.stringIds.size()));
}
BENCHMARK(BM_SetString);

void BM_GetIntByName(benchmark::State &state)
{
    Fixture &f = fixture();
    // Option 70 is an int (70 % 10 is 0) at position 21 of the int ids. That position is odd, so
    // the option is unset and this times a name lookup that finds no value in the list.
    const QString name = QStringLiteral("option70");
    for (auto _ : state)
        benchmark::DoNotOptimize(f.half->getInt(name));
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_GetIntByName);

void BM_CopyList(benchmark::State &state)
{
    Fixture &f = fixture();
    // The target lives outside the loop, so from the second iteration on the assignment replaces a
    // filled list.
    BaseOptionList copy(f.table.get());
    for (auto _ : state) {
        copy = *f.half;
        // Makes the compiler treat the copied memory as read, so that the assignment is not
        // dropped.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_CopyList);

} // namespace
