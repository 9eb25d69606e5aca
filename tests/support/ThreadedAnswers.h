#pragma once

#include <QStringList>

#include <latch>
#include <thread>
#include <vector>

namespace lumoratest {

// Asks the same questions on several threads at once, a number of rounds each, for objects that
// many threads read without a lock. The answer of each thread is `expected` when every round
// gave it, else the first answer that differed.
template <class Ask>
std::vector<QStringList> answersOnThreads(int threadCount, int rounds, const QStringList &expected, const Ask &ask)
{
    std::latch start(threadCount);
    std::vector<QStringList> answers(size_t(threadCount), expected);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            for (int round = 0; round < rounds; ++round) {
                QStringList got = ask();
                if (got != expected) {
                    answers[size_t(t)] = std::move(got);
                    return;
                }
            }
        });
    for (std::thread &thread : threads)
        thread.join();
    return answers;
}

} // namespace lumoratest
