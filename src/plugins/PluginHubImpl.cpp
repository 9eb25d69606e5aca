/*
 * Implements the host side of the plug-in interface as one process-wide object. While the main
 * pipeline is built it wraps plug-in filters into pipeline steps, and while a plug-in registers it
 * files the new options under that plug-in's group. When the hot version changes it moves its
 * asset and data connections over and then passes news of that version on as signals. Plug-in
 * edits gather in a scratch layer between beginSettingsChange and endSettingChange and reach the
 * version as one command. The current group, the hot version, the open layer and the in-signal
 * flag decide which calls are accepted.
 */
#include "PluginHubImpl.h"

#include "BulkSettingsChangedCmd.h"
#include "Commander.h"
#include "ExifList.h"
#include "Globals.h"
#include "ImagePipeline.h"
#include "MAssert.h"
#include "OptionList.h"
#include "OptionTable.h"
#include "PipeFilter.h"
#include "Pipes.h"
#include "PluginDataAsset.h"
#include "PluginImageSettingsImpl.h"
#include "PluginLibrary.h"
#include "PluginManager.h"
#include "PluginOptionListImpl.h"
#include "PluginPipeFilter.h"
#include "Plugin.h"
#include "PluginRoutines.h"
#include "Plugin_0.h"
#include "Settings.h"
#include "SettingsAsset.h"
#include "TMMangler.h"
#include "VersionAsset.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaMethod>
#include <QWidget>

namespace {

// The request priorities of plug-in data: the hot version's above the others'.
constexpr int kHotDataPriority = 190000;
constexpr int kColdDataPriority = 120000;

const QList<PluginLibrary *> &libraries()
{
    // The function returns a reference, so the empty list for the case without a manager has to
    // outlive the call.
    static const QList<PluginLibrary *> s_none;
    PluginManager *manager = PluginManager::current();
    return manager ? manager->libs() : s_none;
}

PluginLibrary *libraryNamed(const QString &name)
{
    PluginManager *manager = PluginManager::current();
    return manager ? manager->lib(name) : nullptr;
}

} // namespace

PluginHubImpl &PluginHubImpl::instance()
{
    static PluginHubImpl s_hub;
    return s_hub;
}

PluginHubImpl::PluginHubImpl()
{
    // The connection is tried only here, when instance() first runs, so the Commander must exist
    // by then for the hub to follow the hot version.
    if (Commander *commands = Commander::the())
        connect(commands, &Commander::hotnessChanged, this, &PluginHubImpl::doHotnessChanged);
}

PluginHubImpl::~PluginHubImpl() = default;

// Runs one emission with m_inSignal set, which makes beginSettingsChange return null to slots
// called directly from it. The former value is put back rather than false, so when one emission
// leads to another, the end of the inner one does not lift the ban for the rest of the outer one.
template<typename Emit>
void PluginHubImpl::emitInSignal(Emit emitter)
{
    const bool was = m_inSignal;
    m_inSignal = true;
    emitter();
    m_inSignal = was;
}

// --- filters -------------------------------------------------------------------------------

ImagePipeline *PluginHubImpl::pipelineBeingBuilt() const
{
    PluginManager *manager = PluginManager::current();
    return manager ? manager->pipelineBeingBuilt() : nullptr;
}

// Takes over the wrapper: a refusal here destroys it, while an accepted one moves on to the
// pipeline.
bool PluginHubImpl::addWrapped(std::unique_ptr<PipeFilter> wrapper, Placement placement, const QString &name)
{
    ImagePipeline *pipeline = pipelineBeingBuilt();
    // The placement comes from plug-in code and may hold any int, so it is range-checked before
    // the cast below. That cast goes by number, so both Placement enums must keep the same values
    // in the same order.
    if (!pipeline || placement < PlaceFirst || placement > PlaceAfter)
        return false;
    return pipeline->addPluginFilter(std::move(wrapper), ImagePipeline::Placement(int(placement)), name);
}

bool PluginHubImpl::addFilter(PluginFilter_0 *filter, Placement placement, const QString &name)
{
    // Tested before the wrapper is made, so a null filter or a call outside pipeline building
    // creates nothing.
    if (!filter || !pipelineBeingBuilt())
        return false;
    return addWrapped(std::make_unique<PluginPipeFilter>(filter), placement, name);
}

bool PluginHubImpl::addFilter(PluginLayerFilter_0 *filter, Placement placement, const QString &name)
{
    if (!filter || !pipelineBeingBuilt())
        return false;
    return addWrapped(std::make_unique<PluginPipeLayerFilter>(filter), placement, name);
}

int PluginHubImpl::step(const PluginFilter_0 *filter)
{
    // The lookup goes by the filter's name, not its address, so two filter objects with the same
    // name give the same step.
    return filter ? step(filter->name()) : -1;
}

int PluginHubImpl::step(const PluginLayerFilter_0 *filter)
{
    return filter ? step(filter->name()) : -1;
}

int PluginHubImpl::step(const QString &name)
{
    // While the main pipeline is being built its steps have no numbers yet (and asking for the
    // main pipeline would wait for its own construction).
    if (pipelineBeingBuilt())
        return -1;
    const PipeFilter *filter = Pipe::instance().filter(name);
    return filter ? filter->step() : -1;
}

QString PluginHubImpl::filterNameForStep(int step)
{
    if (pipelineBeingBuilt())
        return QString();
    const ImagePipeline &pipe = Pipe::instance();
    // lastStep() is itself a valid step: if it is 9, steps 0 to 9 have names, and -1 or 10 gives
    // an empty string.
    if (step < 0 || step > pipe.lastStep())
        return QString();
    return pipe.filter(step)->name();
}

// --- options -------------------------------------------------------------------------------

namespace {

// Shared by the four typed calls. Value is deduced from both the default and the zero value, so
// the two must have exactly the same type.
template<typename Value>
bool addOption(int group, int id, const QString &name, const QString &displayName, const QString &description,
               const QString &stage, Value defaultValue, Value zeroValue, int flags)
{
    // Group 0 means that no registration is running; registerPluginOptions sets m_currentGroup
    // only around the plug-in's own call.
    if (group == 0)
        return false;
    PluginManager *manager = PluginManager::current();
    const QString section = manager ? manager->groupName(group) : QString();
    return OptionList::madd(id, group, name, displayName, section, description, defaultValue, zeroValue, 0,
                            unsigned(flags), stage);
}

} // namespace

bool PluginHubImpl::addBoolOption(int id, const QString &name, const QString &displayName, const QString &description,
                                  const QString &stage, bool defaultValue, bool zeroValue, int flags)
{
    return addOption(m_currentGroup, id, name, displayName, description, stage, defaultValue, zeroValue, flags);
}

bool PluginHubImpl::addIntOption(int id, const QString &name, const QString &displayName, const QString &description,
                                 const QString &stage, int defaultValue, int zeroValue, int flags)
{
    return addOption(m_currentGroup, id, name, displayName, description, stage, defaultValue, zeroValue, flags);
}

bool PluginHubImpl::addStringOption(int id, const QString &name, const QString &displayName,
                                    const QString &description, const QString &stage, const QString &defaultValue,
                                    const QString &zeroValue, int flags)
{
    return addOption(m_currentGroup, id, name, displayName, description, stage, defaultValue, zeroValue, flags);
}

bool PluginHubImpl::addDoubleOption(int id, const QString &name, const QString &displayName,
                                    const QString &description, const QString &stage, double defaultValue,
                                    double zeroValue, int flags)
{
    return addOption(m_currentGroup, id, name, displayName, description, stage, defaultValue, zeroValue, flags);
}

void PluginHubImpl::registerPluginOptions()
{
    // A library that already carries an error is passed over, so its options are not added.
    for (PluginLibrary *library : libraries())
        if (library->errorString().isEmpty())
            instance().registerPluginOptions(*library);
}

void PluginHubImpl::registerPluginOptions(PluginLibrary &library)
{
    // A plug-in that ends the process while it adds its options is turned off at the next start.
    PluginManager *manager = PluginManager::current();
    // Has to be a named local: it lives to the end of the function and so spans whichever
    // registration call follows, where a temporary would be gone before the plug-in ran.
    const PluginStartRecord::Scope recorded(manager ? &manager->startRecord() : nullptr, library.bundlePath());
    // Must be set before the plug-in is called, since the add functions take the group from here
    // rather than from the plug-in.
    m_currentGroup = library.groupId();
    // A library that has a Plugin_0 registers through it alone; buildDefaults is the way in only
    // for those without one.
    if (Plugin_0 *plugin = library.plugin5()) {
        plugin->registerOptions();
    } else if (Plugin *record = library.plugin()) {
        try {
            record->buildDefaults();
        } catch (const QString &message) {
            qDebug().noquote() << message;
            // The stored text also takes the library out of later passes, because
            // registerPluginOptions() and collectTools skip libraries with an error string.
            library.setErrorString(message);
        }
    }
    m_currentGroup = 0;
}

int PluginHubImpl::optionIdForName(const QString &optionName, int owner)
{
    // Without the option table no name can be resolved, so the answer is the same -1 as for no
    // table at hand to search.
    if (!OptionList::s_ZeroTable)
        return -1;
    return OptionList::s_ZeroTable->idFromName(optionName, owner);
}

int PluginHubImpl::exifIdForName(const QString &optionName)
{
    return ExifList::exifIdFromName(optionName);
}

// --- the hot version -----------------------------------------------------------------------

void PluginHubImpl::doHotnessChanged(AssetPtr<VersionAsset> hotness)
{
    // The old version is let go completely before m_hotVersion is overwritten, because its
    // settings asset is reached through that pointer.
    if (m_hotVersion) {
        if (m_hotData) {
            // Without this, results still being computed for the former version would arrive as if
            // they belonged to the new one.
            disconnect(m_hotData.get(), nullptr, this, nullptr);
            m_hotData->setBasePriority(kColdDataPriority);
            m_hotData.clear();
        }
        if (const AssetPtr<SettingsAsset> settings = m_hotVersion->settingsAsset())
            removeAsset(BaseAssetPtr(settings.get()));
        removeAsset(BaseAssetPtr(m_hotVersion.get()));
    }
    m_hotVersion = hotness;
    if (!m_hotVersion) {
        // m_hotVersion is already null at this point, so slots that ask the hub for plug-in data
        // get false.
        emitInSignal([this] { emit hotnessCleared(); });
        return;
    }
    addAsset(BaseAssetPtr(m_hotVersion.get()), 0);
    if (const AssetPtr<SettingsAsset> settings = m_hotVersion->settingsAsset())
        addAsset(BaseAssetPtr(settings.get()), 0);
    // May be null; startPluginData then looks the data asset up again when a plug-in asks for it.
    m_hotData = PluginDataAsset::of(m_hotVersion);
    if (m_hotData) {
        connect(m_hotData.get(), &PluginDataAsset::pluginDataCompleted, this, &PluginHubImpl::handlePluginDataCompeted);
        connect(m_hotData.get(), &PluginDataAsset::pluginDataDeleted, this, &PluginHubImpl::handlePluginDataDeleted);
        m_hotData->setBasePriority(kHotDataPriority);
    }
    // Taking a settings snapshot is pointless when nobody listens. The test stands after the
    // bookkeeping above, so the new version is followed even with no receiver for this signal.
    if (!isSignalConnected(QMetaMethod::fromSignal(&PluginHub_0::hotnessChanged)))
        return;
    M_ASSERT(TMMangler::instance().isGui(), "TMMangler::instance().isGui()");
    ProcessingSettings *snapshot = m_hotVersion->processingSettingsAcquire();
    if (!snapshot)
        return;
    // The snapshot is released straight after the emission, so a slot may use the reference only
    // while it runs. Acquire and release must stay paired on each path that got a snapshot.
    emitInSignal([this, snapshot] { emit hotnessChanged(*snapshot->proxy()); });
    m_hotVersion->processingSettingsRelease(snapshot);
}

void PluginHubImpl::settingsChanged(const AssetPtr<SettingsAsset> &settings, const AssetPtr<VersionAsset> &version,
                                    Settings *change, bool before)
{
    if (settings.isNull())
        return;
    // Routine plug-ins are told both before and after a change of the hot version, whereas the
    // signal further down goes out only for the call after it.
    if (version == m_hotVersion && PluginRoutines::anyRoutinePlugin(libraries())) {
        AutoUser user;
        settings->waitBlock(user);
        PluginRoutines::relaySettingsChange(libraries(), change, settings->settings(), before);
    }
    if (before)
        return;
    if (version != m_hotVersion) {
        // A notice of the version that was hot a moment ago.
        return;
    }
    if (!isSignalConnected(QMetaMethod::fromSignal(&PluginHub_0::settingsChanged)))
        return;
    AutoUser user;
    settings->waitBlock(user);
    Settings *merged = settings->settings();
    // The notice only reads: an unknown current layer gives -1 and the stored settings stay.
    const SettingsLayer *current = merged->layerByID(merged->currentLayer());
    // The signal carries the layer's position, not its id: a current layer with id 7 at position 2
    // gives 2. A negative id gives -1 even if layerByID were to find something for it.
    const int position = merged->currentLayer() >= 0 && current ? current->layerPos() : -1;
    // The signal needs a reference, so a null change is passed on as this empty Settings, which
    // nothing may write to as later calls share it.
    static Settings s_noChange;
    Settings *changed = change ? change : &s_noChange;
    emitInSignal([&] { emit PluginHub_0::settingsChanged(*merged->proxy(), *changed->proxy(), position); });
}

// --- settings changes ----------------------------------------------------------------------

PluginOptionList_0 *PluginHubImpl::beginSettingsChange(const QString &undoText)
{
    // m_changeLayer doubles as the mark of an open change, so a second begin is refused until
    // endSettingChange has emptied it.
    if (!TMMangler::instance().isGui() || m_inSignal || !m_hotVersion || m_changeLayer)
        return nullptr;
    AutoUser user;
    m_hotVersion->waitBlock(user);
    const AssetPtr<SettingsAsset> settingsAsset = m_hotVersion->settingsAsset();
    if (!settingsAsset)
        return nullptr;
    settingsAsset->waitBlock(user);
    const Settings *settings = settingsAsset->settings();
    QMap<int, SettingsRegion *> noRegions;
    // The plug-in writes into a fresh option list, not into the version's own settings, so nothing
    // changes in the version until the change is closed.
    auto layer = std::make_unique<SettingsLayer>(new OptionList, noRegions);
    // With no current layer the change goes to layer 0: a stored -1 becomes id 0, and position 0
    // is used if that layer is not found.
    const int currentId = settings->currentLayer() < 0 ? 0 : settings->currentLayer();
    layer->setLayerID(currentId);
    const SettingsLayer *current = settings->layerByID(currentId);
    layer->setLayerPos(current ? current->layerPos() : 0);
    // Set only after the last early return, so a failed begin leaves no change open.
    m_changeLayer = std::move(layer);
    m_changeName = undoText;
    // The list belongs to the open layer, so the plug-in must not use it after endSettingChange.
    return m_changeLayer->options()->proxy();
}

void PluginHubImpl::endSettingChange()
{
    if (!m_changeLayer) {
        qWarning() << "PluginHubImpl::endSettingChange without an open settings change";
        return;
    }
    Settings change;
    // release() empties m_changeLayer before the command is pushed, so the hub already counts this
    // change as closed while the command runs.
    change.addLayer(m_changeLayer.release());
    // If the hot version was cleared in the meantime, the collected values are dropped without a
    // command. The command gets the address of a local, which is valid only until this function
    // returns.
    if (m_hotVersion)
        Commander::the()->push(new BulkSettingsChangedCmd(QList<DbID>{m_hotVersion->id()}, &change, m_changeName));
    m_changeName.clear();
}

// --- plug-in data --------------------------------------------------------------------------

bool PluginHubImpl::startPluginData(const QString &key)
{
    M_ASSERT(TMMangler::instance().isGui(), "TMMangler::instance().isGui()");
    if (!m_hotVersion)
        return false;
    AutoUser user;
    m_hotVersion->waitBlock(user);
    // Falls back to a fresh lookup when no data asset was found at the time the version became
    // hot.
    const AssetPtr<PluginDataAsset> data = m_hotData ? m_hotData : PluginDataAsset::of(m_hotVersion);
    if (!data)
        return false;
    const AssetPtr<PluginDataWrapperAsset> wrapper = data->wrapper(key);
    if (!wrapper)
        return false;
    user.use(BaseAssetPtr(wrapper.get()));
    // Data that is ready is announced before this call returns, so a plug-in must be prepared for
    // its slot to run inside startPluginData.
    if (wrapper->valid()) {
        emit pluginDataComplete(wrapper->name(), wrapper->data());
        return true;
    }
    // Otherwise the work is only requested. Its completion comes back through
    // handlePluginDataCompeted, which calls this function again with the name and then reaches the
    // branch above. True therefore means accepted, not finished.
    data->startAsset(BaseAssetPtr(wrapper.get()));
    return true;
}

void PluginHubImpl::handlePluginDataCompeted(QString name)
{
    // The completed name is used as the key again, so both must have the same form.
    startPluginData(name);
}

void PluginHubImpl::handlePluginDataDeleted(QList<QString> names)
{
    for (const QString &name : std::as_const(names))
        emit pluginDataInvalid(name);
}

// --- tools ---------------------------------------------------------------------------------

void PluginHubImpl::postControlChange(const QString &optionName, int groupId, const AssetPtr<SettingsAsset> &settings,
                                      OptionList *changes)
{
    if (!settings || !changes)
        return;
    Settings *current = settings->settings();
    const SettingsLayer *layer = current->layerByID(current->currentLayer());
    // Unlike settingsChanged, which reports a missing layer as -1, this sends nothing, because the
    // signal needs that layer's options.
    if (!layer || !layer->options())
        return;
    // The last argument is the caller's own list, passed for writing: what plug-ins put there is
    // for the caller to pick up once the emission returns.
    emit controlChanged(optionName, groupId, layer->layerPos(), *current->proxy(), *layer->options()->proxy(),
                        *changes->proxy());
}

void PluginHubImpl::settingWidgetCreated(QWidget *widget)
{
    if (!widget)
        return;
    // The widget names its plug-in through this dynamic property; one without it yields an empty
    // name and is ignored.
    const QString name = widget->property("MARLET_PLUGIN_NAME").toString();
    if (name.isEmpty())
        return;
    if (PluginLibrary *library = libraryNamed(name))
        if (Plugin_0 *plugin = library->plugin5())
            plugin->toolWidgetCreated(widget);
}

void PluginHubImpl::collectTools()
{
    // Plug-ins are asked once, at the first request for tools, so a library that joins the list
    // later is not seen.
    if (m_toolsCollected)
        return;
    for (PluginLibrary *library : libraries()) {
        Plugin_0 *plugin = library->plugin5();
        if (!library->errorString().isEmpty() || !plugin)
            continue;
        const QString identifier = library->bundle()->identifier();
        const QList<QWidget *> widgets = plugin->toolWidgets();
        // The full list and the list by identifier hold the same widget pointers, not separate
        // widgets.
        m_allToolWidgets += widgets;
        m_toolWidgets[identifier] += widgets;
        const QDir ui(library->bundlePath() + QStringLiteral("/ui"));
        for (const QString &file : plugin->toolFiles()) {
            // Relative names are taken from the bundle's ui folder and tidied: for a bundle at
            // /p/a, "x/../b.ui" becomes /p/a/ui/b.ui.
            const QString absolute = QDir::cleanPath(ui.absoluteFilePath(file));
            m_allToolFiles << absolute;
            m_toolFiles[identifier] << absolute;
        }
    }
    m_toolsCollected = true;
}

const QList<QWidget *> &PluginHubImpl::toolWidgets()
{
    collectTools();
    return m_allToolWidgets;
}

const QList<QString> &PluginHubImpl::toolFiles()
{
    collectTools();
    return m_allToolFiles;
}

QList<QWidget *> PluginHubImpl::toolWidgets(const QString &identifier)
{
    collectTools();
    // For an unknown identifier operator[] adds an empty entry and the caller gets an empty list.
    return m_toolWidgets[identifier];
}

QList<QString> PluginHubImpl::toolFiles(const QString &identifier)
{
    collectTools();
    return m_toolFiles[identifier];
}

// --- properties ----------------------------------------------------------------------------

PluginHubImpl::VersionParts PluginHubImpl::versionParts(const QString &text)
{
    VersionParts parts;
    // "5.4.2-beta-1" splits at the dashes first, so only "5.4.2" is read for numbers, giving 5, 4
    // and 2.
    const QStringList dashed = QStringLiteral("%1").arg(text).split(u'-', Qt::KeepEmptyParts);
    const QStringList numbers = dashed.value(0).split(u'.', Qt::KeepEmptyParts);
    // value() gives an empty string for a missing part and toUInt() gives 0 for text that is no
    // number, so "5" reads as 5, 0, 0.
    parts.major = numbers.value(0).toUInt();
    parts.minor = numbers.value(1).toUInt();
    parts.sub = numbers.value(2).toUInt();
    // Takes everything after the first dash, so later dashes survive: "5.4.2-beta-1" has the
    // revision "beta-1". Without a dash the revision is left as it was constructed.
    if (dashed.size() > 1)
        parts.revision = text.section(u'-', 1);
    return parts;
}

uint PluginHubImpl::marletMajorVersion() const
{
    return versionParts(QString::fromLatin1(kVersionText)).major;
}

uint PluginHubImpl::marletMinorVersion() const
{
    return versionParts(QString::fromLatin1(kVersionText)).minor;
}

uint PluginHubImpl::marletSubVersion() const
{
    return versionParts(QString::fromLatin1(kVersionText)).sub;
}

QString PluginHubImpl::marletRevision() const
{
    return versionParts(QString::fromLatin1(kVersionText)).revision;
}

QString PluginHubImpl::pluginStorageHome() const
{
    // Before globals is set up, the system's home folder serves instead.
    const QString home = globals ? globals->getUserHome().qstring() : QDir::homePath();
    const QString folder = QDir(home).absoluteFilePath(QStringLiteral("PluginData"));
    // Plug-ins keep their own data there, which is the user's alone.
    const bool made = !QFileInfo::exists(folder);
    // mkpath also succeeds for a folder that is already there, which is why its existence is
    // tested beforehand: permissions are narrowed only on a folder made by this call, and an
    // existing one keeps its own.
    if (!QDir().mkpath(folder))
        qWarning() << "PluginHubImpl - cannot make" << folder;
    else if (made && !QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
        qWarning() << "PluginHubImpl - cannot make" << folder << "the user's only";
    // The path is returned even when making the folder failed, so a caller that needs it has to
    // check that it exists.
    return folder;
}
