// The folder tree's first opening of a folder of 10,000 subfolders (listing, classifying, checking
// each child's permissions and making its item) beside `find DIR -mindepth 1 -maxdepth 1 -type d
// | wc -l` counting the same folders. find's time includes starting its processes.

#include "BenchSupport.h"
#include "FolderPlatform.h"
#include "MacDirectory.h"
#include "MacDirectoryView.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Both benchmarks scale their item rate by this count, and the tree's benchmark also fails unless
// it finds exactly this many children.
constexpr int kSubfolders = 10000;

// Home folder with one folder of many subfolders, given to the tree as its home.
class BenchPlatform : public FolderPlatform
{
public:
    // Only a reference to the system platform is kept, so that platform must outlive this object.
    explicit BenchPlatform(const FolderPlatform &system, QString home) : m_system(system), m_home(std::move(home)) {}
    QString homeFolder() const override { return m_home; }
    // With no volumes reported, the machine's own mounts add nothing to the tree through this
    // platform.
    QStringList volumes() const override { return {}; }
    bool exists(const QString &path) const override { return m_system.exists(path); }
    bool isReadableFolder(const QString &path) const override { return m_system.isReadableFolder(path); }
    QString displayName(const QString &path) const override { return m_system.displayName(path); }
    Flags flags(const QString &path) const override { return m_system.flags(path); }
    QString iconName(const QString &path) const override { return m_system.iconName(path); }
    std::optional<QList<FolderEntry>> list(const QString &path) const override { return m_system.list(path); }

private:
    const FolderPlatform &m_system;
    QString m_home;
};

// Made once per run and removed at its end.
QTemporaryDir &wideFolder()
{
    static QTemporaryDir folder;
    // The static initialiser runs the lambda on the first call only, so both benchmarks work on
    // the same folders.
    static const bool made = [] {
        QDir wide(folder.path());
        bool all = wide.mkdir(QStringLiteral("wide"));
        // Numbers are padded to five digits: 7 gives wide/folder00007 and the last is
        // wide/folder09999. mkdir stands before "&& all", so one failure does not stop the later
        // folders from being made.
        for (int i = 0; i < kSubfolders; ++i)
            all = wide.mkdir(QStringLiteral("wide/folder%1").arg(i, 5, 10, QLatin1Char('0'))) && all;
        return all;
    }();
    Q_UNUSED(made);
    return folder;
}

// False means a QCoreApplication that is not a QApplication already exists; Qt allows one
// application object at a time, so it cannot be replaced here.
bool ensureApplication()
{
    if (QCoreApplication::instance())
        return qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
    // Must come before the constructor, which reads the variable to choose its platform plugin;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication keeps references to argc and argv, so they are static to stay valid for its
    // whole life.
    static int argc = 1;
    static char name[] = "lumora_bench";
    static char *argv[] = {name, nullptr};
    new QApplication(argc, argv);
    return true;
}

void BM_FolderTreeFirstOpeningOf10000Subfolders(benchmark::State &state)
{
    if (!ensureApplication()) {
        state.SkipWithError("a non-widget application exists: run with --benchmark_filter=FolderTree");
        return;
    }
    const QString home = wideFolder().path();
    BenchPlatform platform(FolderPlatform::current(), home);
    // The view is built after this, and destroyed before the platform it was given, because locals
    // die in reverse order.
    FolderPlatform::setCurrent(&platform);
    MacDirectoryView view(nullptr, "Directory View", true);
    for (auto _ : state) {
        state.PauseTiming();
        // Runs with the clock stopped, so the time covers getItem and the count check.
        view.setup();
        state.ResumeTiming();
        BaseDirectory *wide = view.getItem(home + QStringLiteral("/wide"));
        if (!wide || wide->childCount() != kSubfolders) {
            state.SkipWithError("the folder was not listed whole");
            // Leaves the loop rather than the function, so the pointer to the local platform is
            // still cleared below.
            break;
        }
    }
    FolderPlatform::setCurrent(nullptr);
    state.SetItemsProcessed(state.iterations() * kSubfolders);
}
BENCHMARK(BM_FolderTreeFirstOpeningOf10000Subfolders)->Unit(benchmark::kMillisecond);

void BM_FindCountsTheSameSubfolders(benchmark::State &state)
{
    const std::string wide = (wideFolder().path() + QStringLiteral("/wide")).toStdString();
    for (auto _ : state) {
        // The argument after the script becomes $0 and the folder $1, so the quoted path reaches
        // find as one word whatever characters it holds.
        if (!lumorabench::runQuietly({"sh", "-c", "find \"$1\" -mindepth 1 -maxdepth 1 -type d | wc -l", "sh", wide})) {
            state.SkipWithError("find did not run");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kSubfolders);
}
BENCHMARK(BM_FindCountsTheSameSubfolders)->Unit(benchmark::kMillisecond);

} // namespace
