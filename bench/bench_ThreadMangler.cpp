// The scheduler beside a plain thread pool of the same size (std::thread workers on one
// mutex-protected queue), on 1, 2, 4 and 8 worker threads: throughput of empty tasks (all
// dispatch, no work), of tasks of 1 ms of work (which should scale with the threads), and the
// latency of one task handed to an idle pool and reported back; and several producers queueing
// small tasks at once, in a flood and in bursts that they wait for.

#include "BenchPool.h"
#include "TMMangler.h"
#include "TMResource.h"
#include "TMTask.h"
#include "TMWaitList.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace bench;

namespace {

class BenchTask : public TmTask
{
public:
    BenchTask(TMResource *resource, Countdown *countdown, std::chrono::microseconds work)
        : m_resource(resource), m_countdown(countdown), m_work(work)
    {
    }
    TMResource *resource() const override { return m_resource; }
    int waitListPriority() override { return 0; }
    QList<TMWaitList *> waitLists() override { return {}; }
    TMReturnStatus run() override
    {
        if (m_work.count() > 0)
            spinFor(m_work);
        return TMReturnStatus(TmTask::Complete, nullptr);
    }
    void dequeued() override { m_countdown->arrive(); }

private:
    TMResource *m_resource;
    Countdown *m_countdown;
    std::chrono::microseconds m_work;
};

void BM_Mangler(benchmark::State &state, int batch, std::chrono::microseconds work)
{
    const int threads = static_cast<int>(state.range(0));
    Countdown countdown;
    std::vector<std::unique_ptr<BenchTask>> tasks;
    for (int i = 0; i < batch; ++i)
        tasks.push_back(std::make_unique<BenchTask>(resourceWithThreads(threads), &countdown, work));
    TMMangler &mangler = TMMangler::instance();
    for (auto _ : state) {
        countdown.reset(batch);
        for (auto &task : tasks)
            mangler.run(task.get(), true);
        countdown.wait();
    }
    state.SetItemsProcessed(state.iterations() * batch);
}

void BM_PlainPool(benchmark::State &state, int batch, std::chrono::microseconds work)
{
    Countdown countdown;
    const PlainPool::Job job = [&countdown, work] {
        if (work.count() > 0)
            spinFor(work);
        countdown.arrive();
    };
    PlainPool pool(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        countdown.reset(batch);
        for (int i = 0; i < batch; ++i)
            pool.submit(&job);
        countdown.wait();
    }
    state.SetItemsProcessed(state.iterations() * batch);
}

constexpr int kEmptyBatch = 10000;
// Enough tasks of 1 ms that 8 threads each run a few dozen.
constexpr int kWorkBatch = 256;
constexpr std::chrono::microseconds kNoWork{0};
constexpr std::chrono::microseconds kMillisecond{1000};

BENCHMARK_CAPTURE(BM_Mangler, EmptyTasks, kEmptyBatch, kNoWork)->Apply(threadCounts);
BENCHMARK_CAPTURE(BM_PlainPool, EmptyTasks, kEmptyBatch, kNoWork)->Apply(threadCounts);
BENCHMARK_CAPTURE(BM_Mangler, MillisecondTasks, kWorkBatch, kMillisecond)->Apply(threadCounts);
BENCHMARK_CAPTURE(BM_PlainPool, MillisecondTasks, kWorkBatch, kMillisecond)->Apply(threadCounts);

// Takes the machine as idle (spinning allowed) or loaded for as long as it lives.
class MachineLoadForced
{
public:
    explicit MachineLoadForced(bool loaded) { TMResource::setMachineLoadedForTests(loaded ? 1 : 0); }
    ~MachineLoadForced() { TMResource::setMachineLoadedForTests(-1); }
    MachineLoadForced(const MachineLoadForced &) = delete;
    MachineLoadForced &operator=(const MachineLoadForced &) = delete;
};

// One task at a time into an idle pool: the time from queueing to hearing of its completion. With
// "spin" 1 the worker that ran the last task is still spinning for work and takes the next at
// once; with 0 (as on a loaded machine) it has gone to sleep, and the hand-off is a wake-up.
void BM_ManglerDispatchLatency(benchmark::State &state)
{
    const MachineLoadForced load(state.range(1) == 0);
    Countdown countdown;
    BenchTask task(resourceWithThreads(static_cast<int>(state.range(0))), &countdown, kNoWork);
    TMMangler &mangler = TMMangler::instance();
    for (auto _ : state) {
        countdown.reset(1);
        mangler.run(&task, true);
        countdown.wait();
    }
}
BENCHMARK(BM_ManglerDispatchLatency)
        ->ArgsProduct({{8}, {0, 1}})
        ->ArgNames({"threads", "spin"})
        ->UseRealTime()
        ->Unit(benchmark::kMicrosecond);

void BM_PlainPoolDispatchLatency(benchmark::State &state)
{
    Countdown countdown;
    const PlainPool::Job job = [&countdown] { countdown.arrive(); };
    PlainPool pool(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        countdown.reset(1);
        pool.submit(&job);
        countdown.wait();
    }
}
BENCHMARK(BM_PlainPoolDispatchLatency)->Arg(8)->ArgName("threads")->UseRealTime()->Unit(benchmark::kMicrosecond);

// Several producers at once onto one resource of 8 workers, as a browse queues its previews,
// tiles and loads from many threads. Flood: the producers queue their shares of 10,000 empty
// tasks without pause, so every hand-off meets other producers and busy workers (throughput).
// Bursts: each producer queues 4 empty tasks and waits for them, 200 times, so the workers keep
// running dry and being woken (the hand-off's latency). "sleeps/task" counts the process's
// voluntary context switches per task: every sleep on a lock or condition, ours and the workers'.
// The scheduler's runs are made with "spin" 1 as on an idle machine (a worker that runs dry
// spins a while for work) and 0 as on a loaded one (it never spins), whatever the machine's load
// is while they run, so that the load's moves do not decide which of the two is measured.
constexpr int kProducerWorkers = 8;
constexpr int kFloodTasks = 10000;
constexpr int kBurst = 4;
constexpr int kBurstsPerProducer = 200;

int producerTasks(bool bursts, int producers)
{
    return bursts ? kBurst * kBurstsPerProducer : kFloodTasks / producers;
}

void reportProducers(benchmark::State &state, bool bursts, int producers, long long switchesBefore)
{
    const double items = double(state.iterations()) * producers * producerTasks(bursts, producers);
    state.SetItemsProcessed(static_cast<int64_t>(items));
    state.counters["sleeps/task"] = double(voluntarySwitches() - switchesBefore) / items;
}

// Each producer thread hands its tasks over (submit), in bursts it waits for or as one flood the
// benchmark waits for; the rounds are timed and the sleeps counted.
template <typename Submit>
void runProducers(benchmark::State &state, bool bursts, int producers, Countdown &flood,
                  std::vector<std::unique_ptr<Countdown>> &own, int perProducer, Submit submit)
{
    ProducerThreads threads(producers, [&](int p) {
        for (int round = 0; round < (bursts ? kBurstsPerProducer : 1); ++round) {
            if (bursts)
                own[p]->reset(kBurst);
            submit(p);
            if (bursts)
                own[p]->wait();
        }
    });
    const long long switches = voluntarySwitches();
    for (auto _ : state) {
        flood.reset(bursts ? 0 : perProducer * producers);
        threads.round();
        if (!bursts)
            flood.wait();
    }
    reportProducers(state, bursts, producers, switches);
}

void BM_ManglerProducers(benchmark::State &state, bool bursts)
{
    const int producers = static_cast<int>(state.range(0));
    const MachineLoadForced load(state.range(1) == 0);
    TMResource *resource = resourceWithThreads(kProducerWorkers);
    const int perProducer = bursts ? kBurst : kFloodTasks / producers;
    Countdown flood;
    std::vector<std::unique_ptr<Countdown>> own;
    std::vector<std::vector<std::unique_ptr<BenchTask>>> tasks(producers);
    for (int p = 0; p < producers; ++p) {
        own.push_back(std::make_unique<Countdown>());
        for (int i = 0; i < perProducer; ++i)
            tasks[p].push_back(std::make_unique<BenchTask>(resource, bursts ? own[p].get() : &flood, kNoWork));
    }
    TMMangler &mangler = TMMangler::instance();
    runProducers(state, bursts, producers, flood, own, perProducer, [&](int p) {
        for (auto &task : tasks[p])
            mangler.run(task.get(), true);
    });
}

void BM_PlainPoolProducers(benchmark::State &state, bool bursts)
{
    const int producers = static_cast<int>(state.range(0));
    const int perProducer = bursts ? kBurst : kFloodTasks / producers;
    PlainPool pool(kProducerWorkers);
    Countdown flood;
    std::vector<std::unique_ptr<Countdown>> own;
    std::vector<PlainPool::Job> jobs;
    for (int p = 0; p < producers; ++p) {
        own.push_back(std::make_unique<Countdown>());
        Countdown *countdown = bursts ? own[p].get() : &flood;
        jobs.emplace_back([countdown] { countdown->arrive(); });
    }
    runProducers(state, bursts, producers, flood, own, perProducer, [&](int p) {
        for (int i = 0; i < perProducer; ++i)
            pool.submit(&jobs[p]);
    });
}

void producerCounts(benchmark::internal::Benchmark *b)
{
    for (int producers : {1, 2, 4, 8})
        b->Arg(producers);
    b->ArgName("producers")->UseRealTime()->Unit(benchmark::kMillisecond);
}

void producerAndSpinCounts(benchmark::internal::Benchmark *b)
{
    b->ArgsProduct({{1, 2, 4, 8}, {0, 1}})->ArgNames({"producers", "spin"})->UseRealTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK_CAPTURE(BM_ManglerProducers, Flood, false)->Apply(producerAndSpinCounts);
BENCHMARK_CAPTURE(BM_PlainPoolProducers, Flood, false)->Apply(producerCounts);
BENCHMARK_CAPTURE(BM_ManglerProducers, Bursts, true)->Apply(producerAndSpinCounts);
BENCHMARK_CAPTURE(BM_PlainPoolProducers, Bursts, true)->Apply(producerCounts);

} // namespace
