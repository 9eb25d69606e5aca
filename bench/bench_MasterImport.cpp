// Importing the metadata of a folder of 1000 image files (copies of the corpus's 24 camera JPEGs
// and its camera TIFF) into a new catalog on local disk, 100 files per transaction: for each
// file its MasterFile and Master rows, its camera reader, the metadata load (EXIF read from the
// file into an Exif row, other software's sidecar and the embedded XMP packet into a metadata
// layer 0), one version, and the version's EXIF browse data filed as metadata nodes and Browse
// rows. Beside it, exiftool -json reading the same folder in one process (its output thrown
// away). Items are files: items per second is files per second.

#include "BenchCatalogAssets.h"
#include "BenchSupport.h"

#include "BrowseTable.h"
#include "CameraReaderAsset.h"
#include "CatalogTables.h"
#include "ExifAsset.h"
#include "ExifList.h"
#include "Globals.h"
#include "ImageMasterAllocator.h"
#include "ImageMasterAsset.h"
#include "MModulator.h"
#include "MSqlQuery.h"
#include "MetaDataTable.h"
#include "MetaNodeStore.h"
#include "MetaTableItem.h"
#include "MetaVersionList.h"
#include "OptionList.h"
#include "PathAllocator.h"
#include "ResourceManager.h"
#include "Settings.h"
#include "XMPNamespaces.h"
#include "XMPToolkit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <thread>

namespace {

constexpr int kFiles = 1000;
constexpr int kFilesPerTransaction = 100;

// The folder of 1000 files, made once: the corpus files repeated under numbered names.
const QString &importFolder()
{
    static QTemporaryDir folder;
    static const QString path = [] {
        const std::string any = lumorabench::testImage("jpeg/camera/Sony_A6400_DSC00007.JPG");
        const std::string tiff = lumorabench::testImage("tiff/Olympus_D450Z_P3110005.TIF");
        if (any.empty() || tiff.empty())
            return QString();
        const QDir cameras(QString::fromStdString(any.substr(0, any.rfind('/'))));
        QStringList sources;
        for (const QString &name : cameras.entryList({QStringLiteral("*.JPG")}, QDir::Files, QDir::Name))
            sources.append(cameras.filePath(name));
        sources.append(QString::fromStdString(tiff));
        const QString target = QDir(folder.path()).canonicalPath();
        for (int i = 0; i < kFiles; ++i) {
            const QString source = sources.at(i % sources.size());
            const QString name = QStringLiteral("IMG_%1.%2").arg(i, 4, 10, QLatin1Char('0')).arg(QFileInfo(source).suffix());
            if (!QFile::copy(source, target + u'/' + name))
                return QString();
        }
        return target;
    }();
    return path;
}

// The metadata nodes reached through the tables, as the metadata browser's nodes reach them.
class ImportNodes : public MetaNodeStore
{
public:
    bool load(const QString &path, DbIndex db, MetaTableItem &node) override
    {
        MetaTableItem found;
        found.setPath(MString(path));
        if (!CatalogTables::instance().metaDataTable()->getItem(found, db))
            return false;
        node = found;
        return true;
    }
    bool create(const MetaTableItem &parent, MetaTableItem &node) override
    {
        node.setParent(parent.getID());
        return CatalogTables::instance().metaDataTable()->addItem(node, parent.getID().database());
    }
    bool addVersions(const MetaTableItem &node, QList<BrowseTableItem> &rows) override
    {
        return CatalogTables::instance().browseTable()->addVersions(node.getID(), rows);
    }
};

// Files the collected browse data: each node found or made along its path, then its rows.
bool storeBrowseData(QHash<QString, MetaVersionList> &browse, DbIndex db, ImportNodes &nodes)
{
    for (auto entry = browse.begin(); entry != browse.end(); ++entry) {
        MetaTableItem node;
        node.setPath(MString(entry.key()));
        node.setType(entry->m_parent.getType());
        if (!CatalogTables::instance().metaDataTable()->addPath(node, db, nodes, nullptr) || !nodes.load(entry.key(), db, node))
            return false;
        if (!entry->m_items.isEmpty() && !nodes.addVersions(node, entry->m_items))
            return false;
    }
    return true;
}

// One file's import; false when a step failed.
bool importFile(const QString &name, const DbID &folderID, ImportNodes &nodes)
{
    const AssetPtr<ImageMasterAsset> master = ImageMasterAllocator::instance()->findAsset(MString(name), folderID);
    if (master.isNull() || master->runInline() != 0 || !master->valid())
        return false;
    const AssetPtr<CameraReaderAsset> reader = master->cameraReaderAsset();
    if (!reader->runInline())
        return false;
    Settings settings(true);
    if (master->loadMetaData(&settings) != 0)
        return false;
    const QFileInfo file(master->filePathName().qstring());
    if (!master->addVersion(DbID(), DbID(), file, settings, QString()).isValid())
        return false;
    QHash<QString, MetaVersionList> browse;
    return master->exifAsset()->appendEXIF(browse) && storeBrowseData(browse, master->database(), nodes);
}

void BM_MasterImport_Lumora(benchmark::State &state)
{
    if (!benchcatalog::catalogAssetsStartUp()) {
        state.SkipWithError("the XMP toolkit did not start");
        return;
    }
    if (importFolder().isEmpty()) {
        state.SkipWithError("the corpus files are missing (set LUMORA_TEST_IMAGES)");
        return;
    }
    const QStringList names = QDir(importFolder()).entryList(QDir::Files, QDir::Name);
    for (auto _ : state) {
        state.PauseTiming();
        auto catalog = std::make_unique<benchcatalog::BenchCatalog>();
        const BaseAssetPtr folder = PathAllocator::instance()->findAsset(MString(importFolder()), catalog->index);
        std::thread([&] {
            AutoUser user;
            folder->waitBlock(user);
        }).join();
        ImportNodes nodes;
        state.ResumeTiming();
        for (int first = 0; first < names.size(); first += kFilesPerTransaction) {
            MSqlQuery writer(catalog->index, true);
            writer.transaction();
            for (int i = first; i < std::min<int>(first + kFilesPerTransaction, names.size()); ++i) {
                if (!importFile(names.at(i), folder->id(), nodes)) {
                    state.SkipWithError(("import failed at " + names.at(i).toStdString()).c_str());
                    return;
                }
            }
            if (!writer.commit()) {
                state.SkipWithError("commit failed");
                return;
            }
        }
        state.PauseTiming();
        catalog.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * names.size());
}

void BM_MasterImport_ExiftoolJson(benchmark::State &state)
{
    if (importFolder().isEmpty()) {
        state.SkipWithError("the corpus files are missing (set LUMORA_TEST_IMAGES)");
        return;
    }
    for (auto _ : state) {
        if (!lumorabench::runQuietly({"exiftool", "-json", importFolder().toStdString()})) {
            state.SkipWithError("exiftool did not run");
            return;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kFiles);
}

} // namespace

BENCHMARK(BM_MasterImport_Lumora)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_MasterImport_ExiftoolJson)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
