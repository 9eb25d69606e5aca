/*
 * Keeps the data objects that plug-ins compute for one version, each driven by its own wrapper
 * asset. A look-up by key has the named plug-in make the object and files its wrapper in two maps,
 * by key and by object, which change together under the asset mutex; addAsset and removeAsset are
 * called after that mutex is let go. A requested wrapper gathers its prerequisites, waits for them
 * and runs the object on a settings snapshot, and its success comes back through assetComplete as
 * a signal. Invalidating takes a wrapper out of both maps, so the next look-up of that key makes a
 * new object.
 */
#include "PluginDataAsset.h"

#include "ImagePipeline.h"
#include "MAssert.h"
#include "MError.h"
#include "MemoryManager.h"
#include "PipeFilter.h"
#include "PipeSettings.h"
#include "Pipes.h"
#include "PluginData.h"
#include "PluginDependencies.h"
#include "PluginImageSettingsImpl.h"
#include "PluginLibrary.h"
#include "PluginManager.h"
#include "PluginPipeSettingsTileMapper.h"
#include "PluginTileImpl.h"
#include "Plugin_0.h"
#include "ResourceManager.h"
#include "Settings.h"
#include "StepAssetWait.h"
#include "ThreadSharedAutoUser.h"
#include "TileMapper.h"
#include "TileStack.h"
#include "TMMangler.h"
#include "VersionAsset.h"

#include <QDebug>

namespace {

constexpr int kMaxRestarts = 16;

Allocator *pluginDataAllocator()
{
    return MemoryManager::instance()->getAllocatorByName(QStringLiteral("PluginData"));
}

// The data object a plug-in makes for the key, null when none does.
PluginData_0 *makeData(const QString &key)
{
    // Only the first colon splits the key: "a:b:c" asks the plug-in "a" for the data "b:c".
    const int colon = key.indexOf(u':');
    if (colon < 0)
        return nullptr;
    PluginManager *manager = PluginManager::current();
    PluginLibrary *library = manager ? manager->lib(key.left(colon)) : nullptr;
    Plugin_0 *plugin = library ? library->plugin5() : nullptr;
    if (!plugin)
        return nullptr;
    PluginDependency *made = plugin->createDependency(key.mid(colon + 1));
    // createDependency answers with the base type, which tile views share. An object of another
    // kind is deleted here, because no wrapper will take it over.
    auto *data = dynamic_cast<PluginData_0 *>(made);
    if (made && !data) {
        qWarning() << "PluginDataAsset -" << key << "made something that is not plug-in data";
        delete made;
    }
    return data;
}

// A snapshot of the version's processing settings, given back at the end of the scope.
class Snapshot
{
public:
    explicit Snapshot(VersionAsset &version) : m_version(version), m_settings(version.processingSettingsAcquire()) {}
    ~Snapshot()
    {
        if (m_settings)
            m_version.processingSettingsRelease(m_settings);
    }
    // A copy would give the same settings back twice.
    Snapshot(const Snapshot &) = delete;
    Snapshot &operator=(const Snapshot &) = delete;
    ProcessingSettings *get() const { return m_settings; }

private:
    VersionAsset &m_version;
    ProcessingSettings *m_settings;
};

} // namespace

// --- PluginDataAsset -----------------------------------------------------------------------

PluginDataAsset::PluginDataAsset(const AssetPtr<VersionAsset> &version)
    : Asset(BaseAssetPtr(version.get()), pluginDataAllocator())
{
}

PluginDataAsset::~PluginDataAsset()
{
    QList<AssetPtr<PluginDataWrapperAsset>> wrappers;
    {
        QMutexLocker<AssetMutex> locker(assetMutex());
        // The local list keeps the wrappers within reach after the maps are emptied, so that
        // removeAsset runs without the mutex held.
        wrappers = m_byKey.values();
        m_byKey.clear();
        m_byData.clear();
    }
    for (const AssetPtr<PluginDataWrapperAsset> &wrapper : std::as_const(wrappers))
        removeAsset(BaseAssetPtr(wrapper.get()));
}

AssetPtr<PluginDataAsset> PluginDataAsset::of(const AssetPtr<VersionAsset> &version)
{
    if (!version)
        return {};
    return AssetPtr<PluginDataAsset>(version->pluginData());
}

BaseAssetPtr PluginDataAsset::wrapperOf(const PipeSettings &pipe, PluginData_0 *data)
{
    // A pipe whose version is not a VersionAsset has no plug-in data, so the answer is null, as it
    // is for null data.
    auto *version = dynamic_cast<VersionAsset *>(pipe.pipeVersion());
    if (!version || !data)
        return {};
    const AssetPtr<PluginDataAsset> asset = of(AssetPtr<VersionAsset>(version));
    return asset ? BaseAssetPtr(asset->wrapper(data).get()) : BaseAssetPtr();
}

AssetPtr<PluginDataWrapperAsset> PluginDataAsset::wrapper(const QString &key)
{
    {
        QMutexLocker<AssetMutex> locker(assetMutex());
        if (const auto it = m_byKey.constFind(key); it != m_byKey.cend())
            return *it;
    }
    // The plug-in is called without the mutex, so another thread can file the same key in the
    // meantime; hence the second look-up below.
    PluginData_0 *data = makeData(key);
    if (!data)
        return {};
    const AssetPtr<VersionAsset> version(Asset::parent());
    AssetPtr<PluginDataWrapperAsset> made(new PluginDataWrapperAsset(version, key, data));
    {
        QMutexLocker<AssetMutex> locker(assetMutex());
        // Two threads may have asked at once: the first one's wrapper stays.
        if (const auto it = m_byKey.constFind(key); it != m_byKey.cend())
            return *it;
        // Both entries are made in one locked step: invalidate finds a wrapper by its key,
        // wrapperOf by its object.
        m_byKey.insert(key, made);
        m_byData.insert(data, made);
    }
    // Only the thread whose wrapper was filed gets this far, so a wrapper that lost the race is
    // never requested.
    addAsset(BaseAssetPtr(made.get()), 0);
    return made;
}

AssetPtr<PluginDataWrapperAsset> PluginDataAsset::wrapper(const PluginData_0 *data)
{
    QMutexLocker<AssetMutex> locker(assetMutex());
    // An object that is not filed, such as one invalidate has dropped, gives a null pointer.
    return m_byData.value(data);
}

void PluginDataAsset::invalidate(int firstChangedStep)
{
    const ImagePipeline &pipe = Pipe::instance();
    QList<QString> names;
    QList<AssetPtr<PluginDataWrapperAsset>> dropped;
    {
        QMutexLocker<AssetMutex> locker(assetMutex());
        for (auto it = m_byKey.begin(); it != m_byKey.end();) {
            const PipeFilter *filter = pipe.filter(it.value()->data()->filterName());
            // Data taken at step 5 is dropped when the first changed step is 3 or 5 and stays when
            // it is 6. Without a filter there is no step to compare, so the data stays.
            if (filter && filter->step() >= firstChangedStep) {
                names << it.key();
                dropped << it.value();
                // The entry by object is removed while the iterator still points at the wrapper;
                // erase then moves on to the next one.
                m_byData.remove(it.value()->data());
                it = m_byKey.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const AssetPtr<PluginDataWrapperAsset> &wrapper : std::as_const(dropped))
        removeAsset(BaseAssetPtr(wrapper.get()));
    if (!names.isEmpty())
        emit pluginDataDeleted(names);
}

TMReturnStatus PluginDataAsset::run()
{
    TMWaitList *list = waitList();
    list->lock()->lock();
    list->setError(0);
    return TMReturnStatus(TmTask::Complete, list);
}

void PluginDataAsset::assetComplete(const BaseAssetPtr &asset, int error)
{
    // Failed wrappers send no signal. The name sent is the wrapper's full key, the same text that
    // pluginDataDeleted lists.
    auto *wrapper = dynamic_cast<PluginDataWrapperAsset *>(asset.asset());
    if (wrapper && error == 0)
        emit pluginDataCompleted(wrapper->name());
}

// --- PluginDataWrapperAsset ----------------------------------------------------------------

PluginDataWrapperAsset::PluginDataWrapperAsset(const AssetPtr<VersionAsset> &version, const QString &name,
                                               PluginData_0 *data)
    : Asset(BaseAssetPtr(version.get()), pluginDataAllocator()), m_name(name), m_data(data)
{
}

PluginDataWrapperAsset::~PluginDataWrapperAsset()
{
    delete m_data;
}

TMResource *PluginDataWrapperAsset::resource() const
{
    return m_data->requiresDisk() ? ResourceManager::io() : ResourceManager::cpu();
}

bool PluginDataWrapperAsset::valid()
{
    QMutexLocker<AssetMutex> locker(assetMutex());
    return m_valid;
}

// Each return of run passes through here. The prerequisites are let go and m_asked is reset, so a
// later run asks the data object afresh, and m_valid is set before the wait list is touched. The
// list's lock is still held when the status is returned.
TMReturnStatus PluginDataWrapperAsset::finish(int error)
{
    m_prerequisites.clear();
    m_asked = false;
    {
        QMutexLocker<AssetMutex> locker(assetMutex());
        m_valid = error == 0;
    }
    TMWaitList *list = waitList();
    list->lock()->lock();
    list->setError(error);
    return TMReturnStatus(TmTask::Complete, list);
}

TMReturnStatus PluginDataWrapperAsset::run()
{
    const AssetPtr<VersionAsset> version(parent());
    if (!version)
        return finish(kFailed);
    const AssetPtr<TileStack> stack = version->tileStack(kDataMip, true);
    if (!stack)
        return finish(kFailed);
    // The options below refer into this snapshot, so it has to outlive the loop; each return gives
    // the settings back.
    const Snapshot snapshot(*version.get());
    if (!snapshot.get())
        return finish(kFailed);
    const PluginImageSettings_0 &options = *snapshot.get()->proxy();
    const PipeSettings &pipe = stack->pipeSettings();
    // A data object that keeps asking to start over fails in the end rather than spin.
    for (int restarts = 0; restarts < kMaxRestarts; ++restarts) {
        // The list is asked for once and then kept until the data object answers 2 or the run
        // finishes.
        if (!m_asked) {
            ThreadSharedAutoUser scope;
            m_prerequisites = plugindependencies::assetsOf(pipe, m_data->prerequisites(options, *pipe.proxy()));
            m_asked = true;
        }
        // Declared in the loop body, so it lasts through the wait and the data object's run, and
        // each restart begins with a new one.
        AutoUser user;
        for (const BaseAssetPtr &asset : std::as_const(m_prerequisites))
            if (!stepwait::awaitAsset(asset, user))
                return finish(kFailed);
        const TileMapper mapper(m_prerequisites, kDataMip);
        // The view is built from the awaited assets alone, so data that was not declared as a
        // prerequisite is not in it.
        const PluginPipeSettingsTileMapper view(&pipe, mapper, plugindependencies::declaredData(m_prerequisites));
        int result = 0;
        try {
            result = m_data->run(options, view);
        } catch (const MError &error) {
            qWarning().noquote() << "PluginDataWrapperAsset -" << m_name << error.errorMessage();
            return finish(kFailed);
        }
        if (result == 1)
            return finish(0);
        if (result != 2)
            return finish(kFailed);
        // An answer of 2 makes the next round ask for the prerequisites again. The sixteenth such
        // answer ends the loop, and the run fails.
        m_asked = false;
    }
    return finish(kFailed);
}
