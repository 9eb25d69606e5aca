// Moving 1,000 masters with three side files each (IMG_n.CR2 of 100 KB, IMG_n.xmp, IMG_n.THM,
// IMG_n.CR2.xmp) into another folder of the same file system, or onto a tmpfs mounted for the
// run (skipped where none can be mounted), beside `mv` of the same 4,000 files. Two ways of the
// journaled mover: one CopySimilarFiles per master (a journal row, its synced commit and the
// group's moves each, as a command moving masters one by one does), and one FileMover batch of
// 1,000 groups (one journal commit, the files side by side, each folder synced once).

#include "BenchCatalogAssets.h"

#include "CopyMoveDRUdozuze.h"
#include "FileMover.h"
#include "MString.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/mount.h>

namespace {

constexpr int kMasters = 1000;

const char *const kSides[] = {".xmp", ".THM", ".CR2.xmp"};

// A tmpfs on a temporary folder, for the run.
struct Mount {
    QTemporaryDir dir;
    bool ok = false;
    Mount()
    {
        ok = dir.isValid()
             && ::mount("tmpfs", QFile::encodeName(dir.path()).constData(), "tmpfs", 0, "size=1g") == 0;
    }
    ~Mount()
    {
        if (ok)
            ::umount2(QFile::encodeName(dir.path()).constData(), MNT_DETACH);
    }
};

Mount &mounted()
{
    static Mount s_mount;
    return s_mount;
}

bool startUp()
{
    static const bool started = [] {
        if (!benchcatalog::catalogAssetsStartUp())
            return false;
        DbManager::instance();
        return true;
    }();
    return started;
}

// The 4,000 files in a fresh source folder; the destination made empty.
void makeFiles(const QString &source, const QString &destination)
{
    QDir(source).removeRecursively();
    QDir(destination).removeRecursively();
    QDir().mkpath(source);
    QDir().mkpath(destination);
    const QByteArray master(100 * 1024, 'm');
    const QByteArray side(2 * 1024, 's');
    for (int i = 0; i < kMasters; ++i) {
        const QString base = source + QStringLiteral("/IMG_%1").arg(i, 4, 10, QLatin1Char('0'));
        QFile file(base + QStringLiteral(".CR2"));
        if (!file.open(QIODevice::WriteOnly) || file.write(master) != master.size())
            qFatal("cannot write the masters");
        file.close();
        for (const char *suffix : kSides) {
            QFile sideFile(base + QString::fromLatin1(suffix));
            if (!sideFile.open(QIODevice::WriteOnly) || sideFile.write(side) != side.size())
                qFatal("cannot write the side files");
        }
    }
}

QString folderFor(benchmark::State &state, const QTemporaryDir &work)
{
    if (state.range(0) == 0)
        return work.path() + QStringLiteral("/target");
    return mounted().dir.path() + QStringLiteral("/target");
}

template <typename Move>
void runMoves(benchmark::State &state, Move move)
{
    if (!startUp()) {
        state.SkipWithError("the start-up failed");
        return;
    }
    if (state.range(0) == 1 && !mounted().ok) {
        state.SkipWithError("no tmpfs could be mounted");
        return;
    }
    QTemporaryDir work;
    const QString source = work.path() + QStringLiteral("/source");
    const QString destination = folderFor(state, work);
    for (auto _ : state) {
        state.PauseTiming();
        makeFiles(source, destination);
        state.ResumeTiming();
        if (!move(source, destination)) {
            state.SkipWithError("a move failed");
            return;
        }
        state.PauseTiming();
        if (QDir(destination).entryList(QDir::Files).size() != 4 * kMasters)
            state.SkipWithError("not every file arrived");
        state.ResumeTiming();
    }
    state.counters["masters_per_s"] =
        benchmark::Counter(double(kMasters) * double(state.iterations()), benchmark::Counter::kIsRate);
}

QString masterPath(const QString &folder, int i)
{
    return folder + QStringLiteral("/IMG_%1.CR2").arg(i, 4, 10, QLatin1Char('0'));
}

void BM_CopySimilarFiles(benchmark::State &state)
{
    runMoves(state, [](const QString &source, const QString &destination) {
        for (int i = 0; i < kMasters; ++i) {
            MString from(masterPath(source, i));
            MString to(masterPath(destination, i));
            if (CopyMoveDRUdozuze::CopySimilarFiles(from, to) != 0)
                return false;
        }
        return true;
    });
}

void BM_FileMoverBatch(benchmark::State &state)
{
    runMoves(state, [](const QString &source, const QString &destination) {
        FileMover mover;
        for (int i = 0; i < kMasters; ++i) {
            QList<FileMover::Move> moves{{masterPath(source, i), masterPath(destination, i)}};
            const QString base = QStringLiteral("/IMG_%1").arg(i, 4, 10, QLatin1Char('0'));
            for (const char *suffix : kSides)
                moves.append({source + base + QString::fromLatin1(suffix), destination + base + QString::fromLatin1(suffix)});
            mover.addGroup(moves);
        }
        if (!mover.record())
            return false;
        mover.moveAll();
        for (int g = 0; g < mover.groupCount(); ++g) {
            for (int f = 0; f < 4; ++f) {
                if (mover.state(g, f) != FileMover::State::Done)
                    return false;
            }
        }
        return mover.finishAll();
    });
}

// The peer: one mv of every file (no syncs; across file systems a copy and an unlink each).
void BM_MvPeer(benchmark::State &state)
{
    runMoves(state, [](const QString &source, const QString &destination) {
        QStringList arguments;
        for (const QString &name : QDir(source).entryList(QDir::Files))
            arguments << source + u'/' + name;
        arguments << destination + u'/';
        QProcess mv;
        mv.start(QStringLiteral("mv"), arguments);
        return mv.waitForFinished(600000) && mv.exitStatus() == QProcess::NormalExit && mv.exitCode() == 0;
    });
}

} // namespace

BENCHMARK(BM_CopySimilarFiles)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_FileMoverBatch)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_MvPeer)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
