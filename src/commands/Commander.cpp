/*
 * Runs the services around the undo stack: start-up hooks, the hot version, messages, the settings
 * clipboard, preview rebuilding and the last selection. A hot change goes through setHotness,
 * which announces it at once and starts a timer; hotTimeout makes the second announcement or
 * starts the timer again. A copy turns settings into clipboard text, and a paste parses that text
 * and pushes a command built by an installed maker. Views and makers come from CommanderNeighbours
 * and are tested before use, since each may be absent. The hot version has a lock; the other state
 * relies on staying on the GUI thread.
 */
#include "Commander.h"

#include "BulkSettingsChangedCmd.h"
#include "CatalogHooks.h"
#include "CatalogTables.h"
#include "CommanderNeighbours.h"
#include "CompositeBulkCommands.h"
#include "DbManager.h"
#include "Defaults.h"
#include "Globals.h"
#include "ImageMasterAsset.h"
#include "ImportPreviewTable.h"
#include "MAssert.h"
#include "MCommand.h"
#include "MetadataReload.h"
#include "OptionIds.h"
#include "OptionList.h"
#include "PreviewManager.h"
#include "Prompter.h"
#include "SelectionList.h"
#include "Settings.h"
#include "SettingsAsset.h"
#include "VersionThumbAsset.h"
#include "XQString.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QFont>
#include <QGuiApplication>
#include <QSettings>
#include <QThread>
#include <QUuid>

#include <QtDebug>

namespace {

// A count of 0 or more replaces %n and selects the plural form, so without a translation a count
// of 3 gives "Rebuilding 3 preview(s)". The default of -1 is for texts without a number.
QString commanderText(const char *text, int count = -1)
{
    return QCoreApplication::translate("Commander", text, nullptr, count);
}

// These keys and the two values below are written by the setLast methods and read by
// restoreLastSelection; changing one makes selections saved earlier unreadable.
const QString kActiveKey = QStringLiteral("LastSelection/active");
const QString kDBSelectionKey = QStringLiteral("LastSelection/DBSelection");
const QString kLibrary = QStringLiteral("Library");
const QString kFileSystem = QStringLiteral("FileSystem");

// The lens profile options; settings that hold any of them paste through the lens command.
constexpr int kLensOptionIds[] = {optionid::profilelens, optionid::profilemodel, optionid::profilemake,
                                  optionid::warpfocal};

// The settings of a version as its settings asset holds them once loaded; null when they cannot
// be had.
Settings *loadedSettings(const AssetPtr<VersionAsset> &version, AutoUser &user)
{
    // May block the calling thread: an asset that is not yet valid is waited for. Validity is
    // tested again after a successful wait, because the wait ending with 0 is not taken as proof
    // that the settings are there.
    const AssetPtr<SettingsAsset> asset = version->settingsAsset();
    if (asset.isNull())
        return nullptr;
    if (!asset->valid() && (asset->waitBlock(user) != 0 || !asset->valid()))
        return nullptr;
    return asset->settings();
}

} // namespace

CommanderNeighbours &CommanderNeighbours::installed()
{
    // Made at the first call and shared by all callers, so a layer may install its part before or
    // after the command stack exists.
    static CommanderNeighbours neighbours;
    return neighbours;
}

Commander *Commander::the()
{
    static Commander *const commander = new Commander;
    return commander;
}

void Commander::installHooks()
{
    Commander *commander = the();
    // The first the() creates the QObject in the calling thread, so start-up has to make this call
    // from the GUI thread; a stack made earlier on another thread fails here.
    M_ASSERT(commander->thread() == QThread::currentThread(), "The command stack lives on the GUI thread");
    // The catalog manager may tell from any thread; the labels are shown from the GUI thread.
    CatalogHooks::setTransientMessage([commander](const QString &text, double seconds, bool large) {
        // With the commander as context, a call from another thread is queued to the GUI thread,
        // while one from the GUI thread runs directly. The text is captured by value because the
        // caller's reference may be gone by then.
        QMetaObject::invokeMethod(commander, [commander, text, seconds, large] {
            commander->showMessage(text, seconds, large);
        });
    });
    // This source may be called from other threads; hotness() takes the lock and returns a pointer
    // of its own.
    VersionThumbAsset::setHotVersionSource([commander] { return commander->hotness(); });
    // A master's metadata reload becomes one undoable step per version.
    MetadataReloadApplier::installed() = applyMetadataReload;
    // Paste Settings and the changes of many versions (ratings, labels, flags, rotations).
    CommanderNeighbours::installed().makeBulkSettingsChange =
        [](const QList<DbID> &targets, const Settings &change, const QString &text, const QString &purgeNames) -> MCommand * {
        // Null means there is nothing to change, so whoever calls the maker has to test the result
        // before pushing it, as pasteSettings does.
        if (targets.isEmpty())
            return nullptr;
        return new BulkSettingsChangedCmd(targets, &change, text, BulkSettingsChangedCmd::namesOfList(purgeNames));
    };
    // A paste that holds lens-profile keys: each version gets its own lens's coefficients.
    CommanderNeighbours::installed().makeLensPaste = [](const QList<DbID> &targets, const Settings &pasted) -> MCommand * {
        return new PasteLensCommand(targets, &pasted);
    };
}

Commander::Commander()
{
    setUndoLimit(kUndoLimit);
    m_hotTimer.setSingleShot(true);
    // The timer is connected and the clock started before resetHotTiming hands both to the timing
    // functions, so a hot change can rely on them from the first one on.
    connect(&m_hotTimer, &QTimer::timeout, this, &Commander::hotTimeout);
    m_clock.start();
    resetHotTiming();
    createMessageWidgets();
}

// Defined here and not in the header, where TransientMessageWidget is only forward declared: the
// unique_ptr members need the complete type to delete their labels.
Commander::~Commander() = default;

// --- Hot version -----------------------------------------------------------------------------

AssetPtr<VersionAsset> Commander::hotness() const
{
    std::lock_guard<std::mutex> lock(m_hotLock);
    return m_hot;
}

void Commander::setHotness(const AssetPtr<VersionAsset> &version)
{
    // Works on a copy taken under the lock, so the old version stays referenced while its
    // thumbnail is invalidated, even after m_hot has moved on.
    const AssetPtr<VersionAsset> previous = hotness();
    m_hotChanged = previous.get() != version.get();
    if (m_hotChanged && !previous.isNull())
        invalidateThumb(previous, VersionAsset::HotLost);
    // The times shift by one place: after changes at 0 and 500 ms, previous is 0 and last is 500.
    // After the very first change previous is empty, and the long hold does not apply.
    m_previousHotTime = m_lastHotTime;
    m_lastHotTime = m_timing.now();
    {
        // The lock covers the assignment alone and is released before the signal. A directly
        // connected slot that calls hotness() would otherwise lock the same non-recursive mutex
        // again and hang.
        std::lock_guard<std::mutex> lock(m_hotLock);
        m_hot = version;
    }
    emit hotnessChanged(version);
    m_timing.startTimer(kHotSettleMs);
}

void Commander::hotTimeout()
{
    // While the user flips quickly between versions the second announcement, which rebuilds the
    // hot thumbnail, waits: 100 ms after the latest change and 2 s after the one before it.
    const qint64 now = m_timing.now();
    // For changes at 0 and 500 ms the timer first fires at 600. The settle time is then used up
    // (100 - 100 = 0), but the hold leaves 2000 - 600 = 1400 ms, so the announcement comes at
    // 2000.
    qint64 wait = kHotSettleMs - (now - m_lastHotTime.value_or(now));
    if (m_previousHotTime)
        wait = qMax(wait, kHotHoldMs - (now - *m_previousHotTime));
    // Times recorded with an earlier clock may lie ahead of a newly set one and give a long wait;
    // the cap keeps a single wait within 2000 ms.
    wait = qMin<qint64>(wait, kHotHoldMs);
    if (wait > 0) {
        m_timing.startTimer(int(wait));
        return;
    }
    // Reads the version current now, not the one that started the timer, so of several quick
    // changes just the last is announced here.
    const AssetPtr<VersionAsset> hot = hotness();
    if (m_hotChanged && !hot.isNull())
        invalidateThumb(hot, VersionAsset::HotSettled);
    emit hotnessChangedAWhileAgo(hot);
}

void Commander::setHotTiming(HotTiming timing)
{
    // Stops the built-in timer, so an announcement still pending on it is dropped; the next
    // setHotness starts the new timer. The recorded change times are kept.
    m_hotTimer.stop();
    m_timing = std::move(timing);
}

void Commander::resetHotTiming()
{
    setHotTiming({[this] { return m_clock.elapsed(); }, [this](int milliseconds) { m_hotTimer.start(milliseconds); }});
}

void Commander::invalidateThumb(const AssetPtr<VersionAsset> &version, VersionAsset::ThumbChangeType kind)
{
    // Dereferences the version unchecked; both callers test isNull first.
    version->invalidateThumb(kind);
}

void Commander::handleSelectionListChange()
{
    // sender() is set only while a signal is being delivered. A direct call, or a sender that is
    // not a SelectionList, counts as visible.
    const auto *list = qobject_cast<const SelectionList *>(sender());
    emit hotnessVisibilityChanged(list ? list->hotness().isVisible() : true);
}

void Commander::sendMouseHover(const DbID &version, const QPointF &position, HoverFrame frame)
{
    // Both signals go out for each hover; listeners that need no picture frame can stay with the
    // first.
    emit versionHover(version, position);
    emit pixelHover(version, position, frame);
}

// --- Messages --------------------------------------------------------------------------------

void Commander::showMessage(const QString &text, double seconds, bool large)
{
    // Either label may be missing on its own, as the maker is asked for each separately, so the
    // fallback is chosen per message.
    TransientMessageWidget *label = large ? m_largeMessage.get() : m_smallMessage.get();
    if (label)
        label->showMessage(text, seconds);
    else
        // Without the labels the message still reaches the user, in the status bar.
        Prompter::current()->showTransientMessage(text, seconds);
    qDebug().noquote() << QStringLiteral("Show message: ") + text;
}

void Commander::createMessageWidgets()
{
    const auto &make = CommanderNeighbours::installed().makeMessageWidget;
    // The old labels go first, even when no maker is installed. The constructor already calls
    // this, so a maker installed after the stack was made takes effect when this is called again.
    m_largeMessage.reset();
    m_smallMessage.reset();
    if (!make)
        return;
    m_largeMessage = make(QFont(QStringLiteral("Verdana"), 18), TransientMessageWidget::Place::Centre);
    m_smallMessage = make(QFont(QStringLiteral("Verdana"), 10), TransientMessageWidget::Place::BottomLeft);
}

void Commander::setupAlphaMessages()
{
    if (!m_largeMessage)
        return;
    const auto &host = CommanderNeighbours::installed().messageHost;
    // A null parent is passed on, and the label then stays unplaced.
    QObject *parent = host ? host() : nullptr;
    m_largeMessage->placeOver(parent);
    if (m_smallMessage)
        m_smallMessage->placeOver(parent);
}

// --- Settings clipboard ----------------------------------------------------------------------

void Commander::putOnClipboard(Settings &settings)
{
    XQString text;
    // When the settings cannot be written as text, the clipboard keeps what it held.
    if (settings.writeToString(text))
        QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
}

void Commander::copySettings()
{
    const AssetPtr<VersionAsset> hot = hotness();
    const auto &make = CommanderNeighbours::installed().makeSettingsTree;
    if (hot.isNull() || !make)
        return;
    const std::unique_ptr<SettingsSelectionTree> tree = make(hot);
    if (!tree)
        return;
    // The order matters: the checks decide what copyEnabledSettings takes, and the further layers
    // are then appended to that result before it becomes text.
    tree->enableForCopyAllSettings();
    const std::unique_ptr<Settings> selected = tree->copyEnabledSettings();
    if (!selected)
        return;
    tree->copyAllLayers(*selected);
    putOnClipboard(*selected);
}

// Tries three sources in turn: the defaults file for this camera, the general one, and the factory
// options. The result is never null, so copySelectiveSettings can pass it on untested.
std::unique_ptr<Settings> Commander::referenceSettings(const AssetPtr<VersionAsset> &version)
{
    std::unique_ptr<Settings> reference;
    const AssetPtr<ImageMasterAsset> master = version->imageMaster();
    if (!master.isNull()) {
        const AssetPtr<CameraReaderAsset> reader = master->cameraReaderAsset();
        MString name = defaultsName(reader, true);
        // A raw image without its camera's file takes the general raw file; a rendered image's
        // name is the same either way.
        if (!name.isEmpty() && !defaultsExists(name))
            name = defaultsName(reader, false);
        if (!name.isEmpty() && defaultsExists(name)) {
            reference = std::make_unique<Settings>(true);
            // A file that exists but fails to load is discarded whole, so the factory branch below
            // starts from fresh settings and not from a half-filled object.
            if (loadDefaults(reference.get(), name) != 0)
                reference.reset();
        }
    }
    if (!reference) {
        reference = std::make_unique<Settings>(true);
        OptionList factory(false);
        factory.clearMetaData();
        *reference->mainLayer()->options() = factory;
        reference->setCurrentLayer(0);
    }
    // Declared in this scope so that it is still alive while the pointer from loadedSettings is
    // read below.
    AutoUser user;
    if (Settings *current = loadedSettings(version, user)) {
        const SettingsLayer *main = current->mainLayer();
        // The version's own image-specific values replace those of the defaults. If its settings
        // cannot be loaded, the reference goes out without them.
        if (main && main->options() && reference->mainLayer() && reference->mainLayer()->options())
            reference->mainLayer()->options()->copyImageSpecificData(main->options());
    }
    return reference;
}

void Commander::copySelectiveSettings()
{
    const AssetPtr<VersionAsset> hot = hotness();
    const auto &make = CommanderNeighbours::installed().makeSettingsDialog;
    if (hot.isNull() || !make)
        return;
    const std::unique_ptr<SettingsSelectionDialog> dialog = make();
    if (!dialog)
        return;
    dialog->showLayerSelection(true);
    // The dialog gets a bare pointer; the reference is owned here and lives through exec and both
    // copies below.
    const std::unique_ptr<Settings> reference = referenceSettings(hot);
    dialog->setReferenceSettings(reference.get());
    if (!dialog->exec())
        return;
    const std::unique_ptr<Settings> chosen = dialog->copyEnabledSettings();
    if (!chosen)
        return;
    dialog->copyEnabledLayers(*chosen);
    putOnClipboard(*chosen);
}

std::unique_ptr<Settings> Commander::copySettingsFromClipboard()
{
    auto settings = std::make_unique<Settings>(false);
    XQString text = QGuiApplication::clipboard()->text(QClipboard::Clipboard);
    if (text.isEmpty()) {
        qDebug("No settings on the clipboard");
        return nullptr;
    }
    if (!settings->readFromString(text)) {
        qDebug("Error reading settings from the clipboard");
        return nullptr;
    }
    return settings;
}

bool Commander::clipboardContainsSettings()
{
    // Asked whenever the clipboard changes and the Edit menu opens: quietly, without the log
    // lines of a paste.
    XQString text = QGuiApplication::clipboard()->text(QClipboard::Clipboard);
    // Parses the whole text into a throwaway object, so the answer agrees with what a paste would
    // accept, and not just with how the text begins.
    Settings settings(false);
    return !text.isEmpty() && settings.readFromString(text);
}

void Commander::pasteSettings(bool justHot)
{
    const std::unique_ptr<Settings> pasted = copySettingsFromClipboard();
    if (!pasted)
        return;
    const CommanderNeighbours &neighbours = CommanderNeighbours::installed();
    SelectionList *list = neighbours.thumbnailSelection ? neighbours.thumbnailSelection() : nullptr;
    if (!list)
        return;
    // Targets are fixed before the command is made: the active records for a hot paste, all
    // selected ones otherwise.
    const QList<DbID> targets = justHot ? list->activeDbIDs() : list->selectedDbIDs();
    if (targets.isEmpty()) {
        showMessage(commanderText("Select the pictures to paste the settings onto."), 2, false);
        return;
    }

    // One lens option in the main layer is enough to send the whole paste through the lens
    // command; other layers are not looked at.
    bool lens = false;
    if (const SettingsLayer *main = pasted->mainLayer(); main && main->options())
        for (int id : kLensOptionIds)
            lens = lens || main->options()->contains(id, 0);
    const QString text = commanderText("Paste Image Settings");
    if (lens) {
        if (!neighbours.makeLensPaste) {
            showMessage(commanderText("Pasting lens corrections is not available yet."), 3, false);
            return;
        }
        MCommand *command = neighbours.makeLensPaste(targets, *pasted);
        if (!command)
            return;
        command->setText(text);
        // The text is copied before the push, which hands the command to the stack; the pointer is
        // not used afterwards.
        const QString message = command->text();
        push(command);
        showMessage(message, 1, false);
    } else {
        if (!neighbours.makeBulkSettingsChange) {
            showMessage(commanderText("Pasting settings is not available yet."), 3, false);
            return;
        }
        // The text goes to the maker here instead of through setText, and the empty last argument
        // names no options whose rows are to be replaced.
        if (MCommand *command = neighbours.makeBulkSettingsChange(targets, *pasted, text, QString()))
            push(command);
    }
}

void Commander::pasteSettingsHot()
{
    pasteSettings(true);
}

// --- Previews --------------------------------------------------------------------------------

void Commander::rebuildPreviews()
{
    const auto &selection = CommanderNeighbours::installed().thumbnailSelection;
    SelectionList *list = selection ? selection() : nullptr;
    if (!list)
        return;
    const QList<DbID> versions = list->selectedDbIDs();
    if (versions.isEmpty()) {
        showMessage(commanderText("Select the pictures whose previews to rebuild."), 2, false);
        return;
    }
    // Temporary rows are served first: the user is waiting for these.
    if (!CatalogTables::instance().importPreviewTable()->addVersions(versions, true)) {
        // Returns before the preview manager is told, since a failed insert leaves it nothing new
        // to pick up.
        qWarning("Commander::rebuildPreviews(): the versions could not be queued for previews");
        showMessage(commanderText("The previews could not be rebuilt."), 3, false);
        return;
    }
    // Called after the rows are in the table, so that the manager finds them when it looks.
    PreviewManager::instance()->doPreviewAdded();
    showMessage(commanderText("Rebuilding %n preview(s)", int(versions.size())), 2, false);
}

// --- Last selection --------------------------------------------------------------------------

void Commander::setLastDBSelection(const QList<DbID> &containers)
{
    if (m_restoring)
        return;
    QSettings &store = *globals->appSettings();
    // Clears the old array first: going from five containers to two would otherwise leave the
    // entries 3 to 5 in the store.
    store.remove(kDBSelectionKey);
    store.beginWriteArray(kDBSelectionKey, int(containers.size()));
    for (int i = 0; i < containers.size(); ++i) {
        store.setArrayIndex(i);
        // The catalogue is stored by GUID, not by its DbIndex; restoreLastSelection turns the GUID
        // back into the index valid at that time.
        store.setValue(QStringLiteral("database"), DbManager::guidOf(containers.at(i).database()).toString());
        store.setValue(QStringLiteral("id"), qint64(containers.at(i).id()));
    }
    store.endArray();
    store.setValue(kActiveKey, kLibrary);
}

void Commander::setLastFSSelection(const QString &)
{
    if (m_restoring)
        return;
    // Records just that a folder was chosen last, not its path. The stored container list stays,
    // but is not read while this value is active.
    globals->appSettings()->setValue(kActiveKey, kFileSystem);
}

void Commander::containerSelectionChanged(QObject *view, bool)
{
    // A tree emptied (the catalogues loading at start-up, or cleared for a folder or a search
    // picked elsewhere) leaves the last selection as it was: it would otherwise replace the folder
    // the user chose last before the start-up brings that back.
    if (auto *tree = dynamic_cast<CatalogueTreeView *>(view)) {
        // The dynamic casts find the view interfaces, which are not QObjects themselves, beside
        // the QObject base. A null view or one of another kind matches neither and changes
        // nothing.
        const QList<DbID> containers = tree->selectedContainerIds();
        if (!containers.isEmpty())
            setLastDBSelection(containers);
    }
    else if (auto *folders = dynamic_cast<FolderView *>(view))
        setLastFSSelection(folders->lastDir());
}

void Commander::restoreLastSelection()
{
    // The views report the selection changes that restoring causes; they are not recorded.
    m_restoring = true;
    const CommanderNeighbours &neighbours = CommanderNeighbours::installed();
    CatalogueTreeView *tree = neighbours.catalogueTree ? neighbours.catalogueTree() : nullptr;
    FolderView *folders = neighbours.folderView ? neighbours.folderView() : nullptr;
    QSettings &store = *globals->appSettings();
    // A store without this key counts as a library selection, and its missing array then reads as
    // zero entries.
    const QString active = store.value(kActiveKey, kLibrary).toString();
    if (active == kLibrary) {
        const int entries = store.beginReadArray(kDBSelectionKey);
        QList<DbID> containers;
        for (int i = 0; i < entries; ++i) {
            store.setArrayIndex(i);
            const DbIndex database = DbManager::indexOf(QUuid(store.value(QStringLiteral("database")).toString()));
            // A GUID that maps to index 0 has no catalogue to open, so its entry is skipped: of
            // three entries with one unknown, two are opened.
            if (database != 0)
                containers << DbID(database, store.value(QStringLiteral("id")).toULongLong());
        }
        store.endArray();
        // The array is closed before the views are touched, so their slots do not run with the
        // settings object still inside the array group.
        if (tree)
            for (const DbID &container : std::as_const(containers))
                tree->openToID(container, true);
        if (folders)
            folders->setVisibleDir(QString());
    } else if (active == kFileSystem) {
        // No path was recorded, so the folder view is handed an empty one.
        if (folders)
            folders->setDir(QString());
    }
    // Every path above falls through to this line. An early return added in between would leave
    // recording switched off for the rest of the run.
    m_restoring = false;
}
