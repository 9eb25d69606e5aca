// The keyword tree's file and lookups over 10,000 keywords (100 top-level keywords of 99 children
// each): reading keywords.xml into a controller, writing it, and finding every keyword by path,
// beside xmllint --noout parsing the same file.

#include "CKeyword.h"
#include "CKeywordsController.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

namespace {

constexpr int kTop = 100;
constexpr int kChildren = 99;

// The paths are kept as text, not as pointers to keywords, so they stay usable after the
// controller that built the tree is gone. They are in the order of adding: a top-level keyword,
// then its 99 children.
struct KeywordFile
{
    QTemporaryDir dir;
    QString file;
    QStringList paths;
};

// The file, written once by a controller that built the tree; its folder goes at exit.
const KeywordFile *keywordFile()
{
    // Both statics are set up on the first call, whichever benchmark makes it. A failed write is
    // remembered too: later calls get null again and do not try a second time.
    static KeywordFile fixture;
    static const bool written = [] {
        fixture.file = fixture.dir.filePath(QStringLiteral("keywords.xml"));
        CKeywordsController controller(fixture.file);
        for (int top = 0; top < kTop; ++top) {
            auto *parent = new CKeyword(QStringLiteral("Place %1").arg(top), controller.getRoot(), false);
            controller.getRoot()->addChild(parent, -1);
            fixture.paths << parent->path();
            for (int child = 0; child < kChildren; ++child) {
                // The last argument is true for children 0, 7, 14 and so on to 98, which is 15 of
                // the 99, so the file holds keywords of both settings.
                auto *keyword = new CKeyword(QStringLiteral("Town %1 of %2").arg(child).arg(top), parent, child % 7 == 0);
                parent->addChild(keyword, -1);
                fixture.paths << keyword->path();
            }
        }
        return fixture.dir.isValid() && controller.saveKeywords();
    }();
    return written ? &fixture : nullptr;
}

void BM_KeywordsLoad(benchmark::State &state)
{
    const KeywordFile *fixture = keywordFile();
    if (!fixture) {
        state.SkipWithError("the keywords file was not written");
        return;
    }
    for (auto _ : state) {
        // The controller is made and destroyed inside the loop, so each pass pays for reading the
        // file afresh and for freeing the tree.
        CKeywordsController controller(fixture->file);
        benchmark::DoNotOptimize(controller.getRoot()->childCount());
    }
    state.SetItemsProcessed(state.iterations() * fixture->paths.size());
}
BENCHMARK(BM_KeywordsLoad)->Unit(benchmark::kMillisecond);

void BM_KeywordsSave(benchmark::State &state)
{
    const KeywordFile *fixture = keywordFile();
    if (!fixture) {
        state.SkipWithError("the keywords file was not written");
        return;
    }
    CKeywordsController controller(fixture->file);
    // The copy goes beside the original in the temporary folder, so it is removed with it, and the
    // file the other benchmarks read stays as it was.
    const QString copy = fixture->file + QStringLiteral(".copy");
    for (auto _ : state) {
        if (!controller.saveKeywords(copy))
            state.SkipWithError("the save failed");
    }
    state.SetItemsProcessed(state.iterations() * fixture->paths.size());
}
BENCHMARK(BM_KeywordsSave)->Unit(benchmark::kMillisecond);

// Every keyword once per iteration.
void BM_KeywordsFindEvery(benchmark::State &state)
{
    const KeywordFile *fixture = keywordFile();
    if (!fixture) {
        state.SkipWithError("the keywords file was not written");
        return;
    }
    CKeywordsController controller(fixture->file);
    for (auto _ : state) {
        for (const QString &path : fixture->paths)
            if (!controller.findKeyword(path))
                state.SkipWithError("a keyword was not found");
    }
    state.SetItemsProcessed(state.iterations() * fixture->paths.size());
}
BENCHMARK(BM_KeywordsFindEvery)->Unit(benchmark::kMillisecond);

// The peer: xmllint parsing the same file, process start included.
void BM_KeywordsXmllintNoout(benchmark::State &state)
{
    const KeywordFile *fixture = keywordFile();
    // The trial run happens before the loop, so a missing xmllint ends in a skip and not in a
    // timed failure. Without a fixture the trial is not started at all.
    if (!fixture || QProcess::execute(QStringLiteral("xmllint"), {QStringLiteral("--version")}) != 0) {
        state.SkipWithError("xmllint or the keywords file is missing");
        return;
    }
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        if (QProcess::execute(QStringLiteral("xmllint"), {QStringLiteral("--noout"), fixture->file}) != 0)
            state.SkipWithError("xmllint refused the file");
        // The library wants seconds: 5,000,000 ns become 0.005, shown as 5 ms. Manual time is used
        // because the parsing runs in a child process, whose work this process's CPU time would
        // not show.
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
    state.SetItemsProcessed(state.iterations() * fixture->paths.size());
}
BENCHMARK(BM_KeywordsXmllintNoout)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace
