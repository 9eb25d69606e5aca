/*
 * Runs the thumbnail view's version commands: new, remove, rename, stack, reset settings, import,
 * XMP export, metadata merge and showing the master's folder. The actions are all wired to one
 * slot, which builds a short-lived run object per trigger; that object first settles which records
 * and ids the command acts on, then dispatches on the id stored in the action. Several branches
 * get their command from a replaceable hook and give up with a log line when the hook is empty.
 * Undoable work goes to Commander, and failures arrive as thrown int codes that the branches catch
 * and log. The view's menu target lasts for one command and is cleared at the end of the run.
 */
#include "ThumbView.h"
#include "ThumbViewActions.h"

#include "BulkSettingsChangedCmd.h"
#include "CatalogTables.h"
#include "CommandAvailability.h"
#include "Commander.h"
#include "ContainerItem.h"
#include "ContainerTable.h"
#include "DbManager.h"
#include "DbSpec.h"
#include "Globals.h"
#include "ImageMasterAsset.h"
#include "ImportDialog.h"
#include "ImportJobTable.h"
#include "ImportManager.h"
#include "MSqlQuery.h"
#include "MarletMainWindow.h"
#include "MasterTable.h"
#include "MasterTableItem.h"
#include "MemoryManager.h"
#include "Prompter.h"
#include "SelectionCommand.h"
#include "VersionAllocator.h"
#include "VersionAsset.h"
#include "VersionTable.h"
#include "XmpExportTable.h"
#include "XmpManager.h"

#include <QAction>
#include <QDebug>
#include <QDesktopServices>
#include <QFileInfo>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QSettings>
#include <QUrl>
#include <QUuid>

#include <map>
#include <set>

namespace {

// Settings of the last selective import, kept as text: importSelected() writes them on each import
// it starts and reads them back for a quick import.
const QString kSelectiveImportKey = QStringLiteral("/LastRun/SelectiveImportSettings");
const QString kLastSelectedPathKey = QStringLiteral("/Browser/lastselectedpath");
// Thrown by mergeMetadata() itself when the user cancels, so that leaving either loop takes the
// same path as any other int failure.
constexpr int kCancelCode = 57005;
// The one code removeVersion() reports as having had no work rather than as a failure.
constexpr int kNothingToRemove = 401;

// The import layer's dialog, run modally.
std::optional<ThumbImportChoice> runImportDialog(QWidget *parent, const QString &startPath, const QString &path)
{
    ImportDialog dialog(parent, startPath);
    dialog.setPath(path);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // Accepting the dialog does not by itself mean that a catalog was chosen, so the validity of
    // the library id travels with the settings and importSelected() checks it.
    return ThumbImportChoice{dialog.importSettings(), dialog.m_libraryId.isValid()};
}

// This and the two accessors below give null while globals is not set, so callers must cope with
// null; importSelected(), for one, then neither reads nor saves remembered settings.
QWidget *mainWindow()
{
    return globals ? globals->getMainWindow() : nullptr;
}

QWidget *topWindow()
{
    return globals ? globals->getTopWindow() : nullptr;
}

QSettings *store()
{
    return globals ? globals->appSettings() : nullptr;
}

// Whitespace alone counts as blank: a name of two spaces and a tab is treated like an empty one.
bool blank(const QString &text)
{
    return text.simplified().isEmpty();
}

// The allocator is looked up by name and then checked by type, so a missing one and one of another
// class both give null, which the callers test for.
VersionAllocator *versionAllocator()
{
    return dynamic_cast<VersionAllocator *>(MemoryManager::instance()->getAllocatorByName(QStringLiteral("Version")));
}

// The version's master, waited for under the user; null when either cannot be had.
AssetPtr<ImageMasterAsset> masterOf(const DbID &version, AutoUser &user)
{
    // The caller supplies the AutoUser and so decides how long it lives: removeVersion() and
    // mergeMetadata() pass one user through a whole loop, while importSelected() makes a new one
    // per version.
    VersionAllocator *allocator = versionAllocator();
    if (!allocator || !version.isValid())
        return {};
    AssetPtr<VersionAsset> asset(allocator->findAsset(version));
    if (asset.isNull())
        return {};
    user.use(asset);
    AssetPtr<ImageMasterAsset> master = asset->imageMaster();
    if (master.isNull())
        return {};
    user.use(master);
    // A nonzero result counts as failure, so a master whose wait did not succeed is handed back as
    // null and never as a half-usable object.
    if (master->waitBlock(user) != 0)
        return {};
    return master;
}

// Catalog index first, then the id inside that catalog: id 57 of catalog 2 reads 2:57. Used for
// log lines.
QString idText(const DbID &id)
{
    return QStringLiteral("%1:%2").arg(id.database()).arg(id.id());
}

// Builds the inside of an SQL IN list: 3, 8 and 12 become 3,8,12. The ids are numbers, so no
// quoting is needed. An empty list gives empty text, so writeXmp() passes only lists that hold at
// least one id.
QString idList(const QList<quint64> &ids)
{
    QStringList texts;
    for (quint64 id : ids)
        texts << QString::number(id);
    return texts.join(QLatin1Char(','));
}

} // namespace

ThumbViewActionHooks &ThumbViewActionHooks::installed()
{
    // Built on the first call and shared from then on; the reference lets a maker assigned later
    // be seen by everyone who asks. Only the import dialog is filled in here, so users of the
    // other hooks must be ready to find them empty.
    static ThumbViewActionHooks hooks = [] {
        ThumbViewActionHooks made;
        made.importDialog = runImportDialog;
        return made;
    }();
    return hooks;
}

// One call of the action slot: what the dispatcher worked out, and the branches over it.
class ThumbActionRun
{
public:
    ThumbActionRun(ThumbView &view, QAction &action) : m_view(view), m_action(action) {}

    void run();

private:
    void newVersion(int mode);
    void removeVersion();
    void renameVersion();
    void stackAction(int id);
    void applyInitial();
    void applyDefaults();
    void importSelected(int id);
    void writeXmp(int id);
    void mergeMetadata();
    void showMasterLocation();

    // The list the stack, unstack, roll and remove commands take as their selection: the view's,
    // or the working list while the view selects nothing.
    const SelectionList &commandSelection() const
    {
        return m_view.m_selectionList.selected().isEmpty() ? m_working : m_view.m_selectionList;
    }
    // Asks at the moment of the trigger whether the hook is there, apart from the availability
    // tests registered in connectActions(). On false the branch must return without calling the
    // hook; the text serves the log only.
    bool needs(const std::function<bool()> &hook, const char *what) const
    {
        if (hook())
            return true;
        qDebug().noquote() << "ThumbView action" << what << "is not available";
        return false;
    }
    // Sets the undo text, finalizes and pushes the command (the stack owns it from here).
    static void pushSelection(SelectionCommand *command, const QString &text);

    ThumbView &m_view;
    QAction &m_action;
    // Holds the menu target alone, or the active records of the selection in multi-image mode;
    // otherwise it stays empty and the view's own list is used.
    SelectionList m_working;
    // True when the menu target is valid and lies outside the selection; the target then replaces
    // the selection as what most branches act on.
    bool m_menuTargetUse = false;
    bool m_multiImage = false;
    // Copy of the acting records, taken before any branch runs. The two counts below add up to its
    // size.
    QList<SelectionRecord> m_records;
    int m_masters = 0;
    int m_derived = 0;
    // Ids for the branches that work on ids rather than records. They come from a different query
    // of the selection than m_records, so this list can be empty while m_records is not.
    QList<DbID> m_versionIds;
    // Catalog of the first id in m_versionIds, or 0 when there is none.
    DbIndex m_firstCatalog = 0;
    bool m_mixed = false;
};

// Text and finalize() come before the push because the command is handed over there. newVersion()
// and removeVersion() spell these steps out instead, as they need the result of push().
void ThumbActionRun::pushSelection(SelectionCommand *command, const QString &text)
{
    command->setText(text);
    command->finalize();
    Commander::the()->push(command);
}

void ThumbView::connectActions(MarletMainWindow &main)
{
    using W = MarletMainWindow;
    // These actions share one slot, which tells them apart by the sender and its "Action"
    // property, so a command added here also needs a case in ThumbActionRun::run().
    for (W::Actions id : {W::eNewVersionFromCurrent, W::eNewVersionFromMaster, W::eNewVersionFromImport,
                          W::eNewVersionFromDefaults, W::eRemoveVersion, W::eRenameVersion, W::eStack, W::eUnstack,
                          W::eRollStack, W::eRevertToInitial, W::eSetToDefault, W::eImportSelected, W::eQuickImport,
                          W::eWriteXmp, W::eWriteLumoraXmp, W::eShowMaster, W::eMergeMetadata}) {
        if (QAction *action = main.getAction(id))
            connect(action, &QAction::triggered, this, &ThumbView::actionTriggered);
    }
    // The commands whose makers the catalogue edit and defaults commands bring.
    using CommandAvailability::require;
    // The tests below capture a reference to the static hooks object, which outlives this call, so
    // they stay valid after it returns and notice makers installed later.
    const ThumbViewActionHooks &hooks = ThumbViewActionHooks::installed();
    for (W::Actions id : {W::eNewVersionFromCurrent, W::eNewVersionFromMaster, W::eNewVersionFromImport,
                          W::eNewVersionFromDefaults})
        require(main.getAction(id), [&hooks] { return bool(hooks.newVersion); });
    require(main.getAction(W::eRemoveVersion), [&hooks] { return bool(hooks.removeVersion); });
    // Renaming takes two hooks, one to ask for the name and one to make the command; with either
    // missing the action is unavailable.
    require(main.getAction(W::eRenameVersion), [&hooks] { return hooks.renameDialog && hooks.renameVersion; });
    require(main.getAction(W::eStack), [&hooks] { return bool(hooks.stack); });
    require(main.getAction(W::eUnstack), [&hooks] { return bool(hooks.unstack); });
    require(main.getAction(W::eRollStack), [&hooks] { return bool(hooks.toggleStack); });
    require(main.getAction(W::eSetToDefault), [&hooks] { return bool(hooks.setToDefaults); });
}

void ThumbView::updateStackAction()
{
    MarletMainWindow *main = globals ? globals->getMainWindow() : nullptr;
    if (main)
        main->setStackableSelection(int(m_selectionList.selected().size()));
}

void ThumbView::actionTriggered(bool)
{
    // sender() is null when the slot is called directly instead of through a signal, and then
    // nothing happens.
    auto *action = qobject_cast<QAction *>(sender());
    if (!action)
        return;
    // A new object for each trigger, so counts, ids and the working list never carry over from one
    // command to the next.
    ThumbActionRun(*this, *action).run();
}

void ThumbActionRun::run()
{
    ThumbView &v = m_view;
    auto *main = globals ? globals->getMainWindow() : nullptr;
    // The preference counts only while the main window is in some mode other than the thumbnail
    // view; without a main window the preference decides alone.
    m_multiImage = globals && globals->preferences().multiView
                   && (!main || main->viewMode() != MarletMainWindow::eThumbView);
    // With five thumbnails selected, a menu opened on one of the five acts on the selection,
    // whereas one opened on a sixth acts on the sixth alone.
    m_menuTargetUse = v.m_menuTarget.isValid() && !v.m_selectionList.hidSelected(v.m_menuTarget);

    m_working.beginChange();
    if (m_menuTargetUse) {
        m_working.addItem(SelectionRecord(v.m_menuTarget, DbID(), v.m_menuTargetId));
        // Made hot as well, because removeVersion() starts its search for the next thumbnail from
        // the working list's hot record when the menu target is in use.
        m_working.setHot(v.m_menuTarget, true);
    } else if (m_multiImage) {
        for (const SelectionRecord &record : v.m_selectionList.selected()) {
            // In multi-image mode the inactive part of the selection is left out.
            if (record.isActive())
                m_working.addItem(record);
        }
    }
    m_working.endChange();

    const SelectionList &acting = m_menuTargetUse || m_multiImage ? m_working : v.m_selectionList;
    m_records = acting.selected();
    // Nothing to act on still clears the menu target; left in place, it would become the target of
    // the next command.
    if (m_records.isEmpty()) {
        qDebug() << "No selection for ThumbView::actionTriggered()";
        v.setMenuTarget(HID(), DbID());
        return;
    }
    MasterTable *masters = CatalogTables::instance().masterTable();
    for (const SelectionRecord &record : std::as_const(m_records)) {
        // The tally feeds the removal prompt, and a single master version is enough to make
        // removeVersion() ask for confirmation.
        if (masters->isMasterHID(record.versionId(), record.hid()))
            ++m_masters;
        else
            ++m_derived;
    }

    if (m_menuTargetUse)
        m_versionIds = {v.m_menuTargetId};
    else
        m_versionIds = m_multiImage ? v.m_selectionList.activeDbIDs() : v.m_selectionList.visibleDbIDs();
    if (!m_versionIds.isEmpty()) {
        m_firstCatalog = m_versionIds.first().database();
        // Compares each id with the first: catalogs 1, 1, 2 give a first catalog of 1 and set
        // m_mixed; 1, 1, 1 leave it false. New version and stack refuse a mixed list.
        for (const DbID &id : std::as_const(m_versionIds))
            m_mixed = m_mixed || id.database() != m_firstCatalog;
    }

    const int id = m_action.property("Action").toInt();
    switch (id) {
    case MarletMainWindow::eNewVersionFromCurrent:
    case MarletMainWindow::eNewVersionFromMaster:
    case MarletMainWindow::eNewVersionFromImport:
    case MarletMainWindow::eNewVersionFromDefaults:
        newVersion(id);
        break;
    case MarletMainWindow::eRemoveVersion:
        removeVersion();
        break;
    case MarletMainWindow::eRenameVersion:
        renameVersion();
        break;
    case MarletMainWindow::eStack:
    case MarletMainWindow::eUnstack:
    case MarletMainWindow::eRollStack:
        stackAction(id);
        break;
    case MarletMainWindow::eRevertToInitial:
        applyInitial();
        break;
    case MarletMainWindow::eSetToDefault:
        applyDefaults();
        break;
    case MarletMainWindow::eImportSelected:
    case MarletMainWindow::eQuickImport:
        importSelected(id);
        break;
    case MarletMainWindow::eWriteXmp:
    case MarletMainWindow::eWriteLumoraXmp:
        writeXmp(id);
        break;
    case MarletMainWindow::eShowMaster:
        showMasterLocation();
        break;
    case MarletMainWindow::eMergeMetadata:
        mergeMetadata();
        break;
    default:
        break;
    }
    // Branches that give up early return to this point too, so a cancelled or refused command also
    // drops the menu target.
    v.setMenuTarget(HID(), DbID());
}

void ThumbActionRun::newVersion(int mode)
{
    // Checked before anything is changed, so a refused command leaves the list of created versions
    // from the previous one as it was.
    if (m_mixed) {
        Prompter::current()->tellInformationBox(
            ThumbView::tr("Lumora Warning"),
            ThumbView::tr("The new version command cannot process selections from multiple catalogs."),
            QStringLiteral("NewVersionMultiDB"), topWindow());
        return;
    }
    ThumbViewActionHooks &hooks = ThumbViewActionHooks::installed();
    // Emptied before the maker is even tested, so that afterwards the list can hold only entries
    // from this command.
    m_view.m_actionHids.clear();
    if (!needs([&] { return bool(hooks.newVersion); }, "new version"))
        return;
    const SelectionList &acting = m_menuTargetUse || m_multiImage ? m_working : m_view.m_selectionList;
    try {
        SelectionCommand *command = hooks.newVersion(m_view.m_selectionList, acting, mode);
        if (!command)
            return;
        command->setText(m_action.text());
        command->finalize();
        // Collected after finalize() but before push(), while the command still belongs to this
        // function.
        if (hooks.createdVersions)
            m_view.m_actionHids.append(hooks.createdVersions(*command));
        // Some commands ask for the undo history to be dropped. That is honoured only when push()
        // reports success, so a push that fails keeps the history.
        if (Commander::the()->push(command) && command->shouldClearUndoStack())
            Commander::the()->clear();
    } catch (int code) {
        qDebug().noquote() << QString::asprintf("New version command failed %d", code);
    }
}

// Works in four steps whose order matters: confirm, work out which entries go, choose the next
// thumbnail, then push. The choice must precede the push because it relies on the positions the
// view has before the removal.
void ThumbActionRun::removeVersion()
{
    ThumbView &v = m_view;
    const QString trash = ThumbView::tr("Trash Can");
    const QString count =
        m_derived > 0
            ? ThumbView::tr("<p>%1 Master Version(s) and %2 derived Version(s) are selected.</p>")
                  .arg(m_masters)
                  .arg(m_derived)
            : ThumbView::tr("<p>%1 Master Version(s) are selected.</p>").arg(m_masters);
    // With only derived versions selected no question is asked and this stays false, so master
    // files are not sent to the trash.
    bool toTrash = false;
    if (m_masters > 0) {
        const QString heading = ThumbView::tr("Confirm Removal of Master Versions");
        std::optional<bool> answer;
        // In the temporary catalog, removing a master always trashes its file, so the prompt
        // offers no separate choice. The test against 0 keeps an empty id list, which leaves
        // m_firstCatalog at 0, from being taken for that catalog.
        if (m_firstCatalog != 0 && m_firstCatalog == DbManager::tmpDb()) {
            answer = Prompter::current()->askRememberedWarning(
                heading,
                ThumbView::tr("%1This will delete and move the selected Master Files to your computer's %2, and will "
                              "remove all of the versions derived from the selected master versions.")
                    .arg(count, trash),
                QStringLiteral("removeFSMasters"), ThumbView::tr("Delete Master Files"), nullptr);
            toTrash = true;
        } else {
            answer = Prompter::current()->askDualWarning(
                heading,
                ThumbView::tr("%1This will remove all of the versions derived from the master version, even if they "
                              "are in a different folder.")
                    .arg(count),
                QStringLiteral("removeMasters"),
                ThumbView::tr("Move Master Files to Trash\nDelete the Master File and move it to your computer's %1.  "
                              "You could be deleting your only copy of the file.")
                    .arg(trash),
                QStringLiteral("deleteFiles"), ThumbView::tr("Remove Versions"), toTrash, nullptr);
        }
        // No answer is treated like a refusal: both end the command before anything has been
        // touched.
        if (!answer.value_or(false))
            return;
    }
    ThumbViewActionHooks &hooks = ThumbViewActionHooks::installed();
    if (!needs([&] { return bool(hooks.removeVersion); }, "remove version"))
        return;

    // The entries that go: a master version takes every placement of every version of its master.
    QSet<HID> going;
    {
        // The enclosing block ends this user's life before the command is made and pushed.
        AutoUser user;
        ContainerTable *containers = CatalogTables::instance().containerTable();
        for (const SelectionRecord &record : std::as_const(m_records)) {
            const AssetPtr<ImageMasterAsset> master = masterOf(record.versionId(), user);
            // A record without a reachable master adds nothing here. The set only steers the
            // choice of the next thumbnail; what is removed is up to the command.
            if (master.isNull())
                continue;
            if (record.hid() == master->masterVersionHID()) {
                for (const ContainerChildItem &child : containers->getCCIsByID(master->versions()))
                    going.insert(child.hid());
            } else {
                going.insert(record.hid());
            }
        }
    }

    // The thumbnail to make current afterwards: the master version when it stays, else the first
    // remaining one after the hot thumbnail, else the nearest one before it.
    const SelectionRecord &hot = m_menuTargetUse ? m_working.hotness() : v.m_selectionList.hotness();
    const int hotPosition = v.m_positionMap.value(hot.hid(), 0);
    int choice = -1;
    // When the hot record is not shown, the whole search is skipped and choice stays -1, so the
    // default position of 0 above is never mistaken for a real one.
    if (v.m_positionMap.contains(hot.hid())) {
        if (!CatalogTables::instance().masterTable()->isMasterHID(hot.versionId(), hot.hid())) {
            const DbID masterId = CatalogTables::instance().versionTable()->getMasterID(hot.versionId());
            // The hot record is a derived version here. Its master version is preferred wherever
            // it sits in the view, provided it is shown and is not going itself.
            if (masterId.isValid()) {
                const HID masterVersion = CatalogTables::instance().masterTable()->getItem(masterId).getMasterVersionHID();
                if (masterVersion.isValid() && !going.contains(masterVersion) && v.m_positionMap.contains(masterVersion))
                    choice = v.m_positionMap.value(masterVersion);
            }
        }
        if (choice < 0) {
            const int length = int(v.m_positionList.size());
            int direction = 1;
            // Counts changes of direction, which bounds the search. With 5 thumbnails, position 2
            // hot and 2, 3 and 4 going, it tries 3 and 4, turns at 5, comes back over 4, 3 and 2,
            // and settles on 1. If all five go, it turns again at -1 and stops with no choice.
            int turns = 0;
            // Nothing follows the last thumbnail, so the search starts backwards and the forward
            // pass counts as already done.
            if (hotPosition >= length - 1) {
                direction = -1;
                turns = 1;
            }
            int position = hotPosition + direction;
            while (true) {
                if (position < 0) {
                    direction = 1;
                    ++turns;
                } else if (position >= length) {
                    direction = -1;
                    ++turns;
                } else {
                    const HID at = v.hidAt(position);
                    if (at.isValid() && !going.contains(at)) {
                        choice = position;
                        break;
                    }
                }
                position += direction;
                if (turns > 1)
                    break;
            }
        }
    }
    const int last = int(v.m_positionList.size()) - 1;
    // An invalid HID stands for no choice. The hot thumbnail's own position does not count as one
    // either.
    const HID choiceHid = choice >= 0 && choice <= last && choice != hotPosition ? v.hidAt(choice) : HID();

    // Tells the handler whether a macro is open: a code thrown after beginMacro() must still close
    // it, while one thrown by the maker or finalize() must not close a macro that was never begun.
    bool macro = false;
    try {
        SelectionCommand *command = hooks.removeVersion(commandSelection(), false, toTrash, m_working);
        if (!command)
            return;
        command->setText(ThumbView::tr("Remove version"));
        command->finalize();
        Commander::the()->beginMacro(ThumbView::tr("Remove version"));
        macro = true;
        const bool pushed = Commander::the()->push(command);
        // Asked right after the push but acted on only after endMacro(), so the history is not
        // cleared while the macro is still open.
        const bool clear = pushed && command->shouldClearUndoStack();
        // A removal that did not apply leaves the selection as it was.
        if (pushed) {
            v.activateThumb(choiceHid, Qt::NoModifier);
            // The position is looked up again because the removal may have changed the layout
            // since the choice was made; a thumbnail no longer shown is not scrolled to.
            if (choiceHid.isValid() && v.m_positionMap.contains(choiceHid))
                v.ensureVisible(v.rectOf(choiceHid), 0, 0);
        }
        Commander::the()->endMacro();
        macro = false;
        if (clear)
            Commander::the()->clear();
    } catch (int code) {
        if (macro)
            Commander::the()->endMacro();
        if (code == kNothingToRemove)
            qDebug() << "Remove Version command no work to do";
        else
            qDebug().noquote() << QString::asprintf("Remove Version command failed %d", code);
    }
}

void ThumbActionRun::renameVersion()
{
    ThumbViewActionHooks &hooks = ThumbViewActionHooks::installed();
    if (!needs([&] { return hooks.renameDialog && hooks.renameVersion; }, "rename version"))
        return;
    const SelectionList &acting = m_menuTargetUse || m_multiImage ? m_working : m_view.m_selectionList;
    try {
        const std::optional<ThumbRenameChoice> choice = hooks.renameDialog(acting, mainWindow());
        // Cancelling the dialog ends the command with nothing made or pushed.
        if (!choice)
            return;
        if (SelectionCommand *command = hooks.renameVersion(acting, *choice))
            pushSelection(command, ThumbView::tr("Rename version"));
    } catch (int code) {
        qDebug().noquote() << QString::asprintf("Rename version command failed %d", code);
    }
}

void ThumbActionRun::stackAction(int id)
{
    // Only stacking is refused for several catalogs; unstacking and toggling go ahead with a mixed
    // selection.
    if (id == MarletMainWindow::eStack && m_mixed) {
        Prompter::current()->tellInformationBox(ThumbView::tr("Lumora Warning"),
                                                ThumbView::tr("Stacks can't contain versions from multiple catalogs."),
                                                QStringLiteral("StackActionMultiDB"), topWindow());
        return;
    }
    ThumbViewActionHooks &hooks = ThumbViewActionHooks::installed();
    // The three commands differ only in maker and undo text, so both are picked by id and the rest
    // is shared. Any id other than stack or unstack means toggle.
    const auto &maker = id == MarletMainWindow::eStack     ? hooks.stack
                        : id == MarletMainWindow::eUnstack ? hooks.unstack
                                                           : hooks.toggleStack;
    if (!needs([&] { return bool(maker); }, "stack"))
        return;
    const QString text = id == MarletMainWindow::eStack     ? ThumbView::tr("Stack versions")
                         : id == MarletMainWindow::eUnstack ? ThumbView::tr("Unstack versions")
                                                            : ThumbView::tr("Toggle stacks");
    try {
        // A maker may return null, in which case nothing reaches the undo stack.
        if (SelectionCommand *command = maker(commandSelection()))
            pushSelection(command, text);
    } catch (int code) {
        if (id == MarletMainWindow::eStack)
            qDebug().noquote() << QString::asprintf("stack command failed %d", code);
        else
            qDebug() << code;
    }
}

void ThumbActionRun::applyInitial()
{
    // run() has made sure there are records, but the ids come from their own list, which may still
    // be empty.
    if (m_versionIds.isEmpty())
        return;
    try {
        // No change: the text asks for the reset to each version's initial settings.
        auto *command = new BulkSettingsChangedCmd(m_versionIds, nullptr, ThumbView::tr("Apply initial settings"));
        command->setText(ThumbView::tr("Apply initial settings"));
        Commander::the()->push(command);
        Commander::the()->showMessage(ThumbView::tr("Apply initial settings"), 1, false);
    } catch (int code) {
        qDebug().noquote() << QString::asprintf("Apply Import command failed %d", code);
    }
}

void ThumbActionRun::applyDefaults()
{
    if (m_versionIds.isEmpty())
        return;
    ThumbViewActionHooks &hooks = ThumbViewActionHooks::installed();
    if (!needs([&] { return bool(hooks.setToDefaults); }, "apply default settings"))
        return;
    try {
        // The maker returns a plain MUndoCommand rather than a SelectionCommand, so
        // pushSelection() and its finalize() step do not apply.
        if (MUndoCommand *command = hooks.setToDefaults(m_versionIds)) {
            command->setText(ThumbView::tr("Apply default settings"));
            Commander::the()->push(command);
            Commander::the()->showMessage(ThumbView::tr("Apply default settings"), 1, false);
        }
    } catch (int code) {
        qDebug().noquote() << QString::asprintf("Apply default failed %d", code);
    }
}

void ThumbActionRun::importSelected(int id)
{
    QSettings *settingsStore = store();
    // Settings name their catalog by UUID text. Text that does not parse gives a null QUuid and is
    // refused, as is a UUID for which the manager has no valid spec, which remembered settings can
    // come to hold.
    const auto catalogKnown = [](const ImportSettings &settings) {
        DbManager *manager = DbManager::instance();
        const QUuid uuid(settings.LibraryUuid);
        if (!manager || uuid.isNull() || manager->spec(uuid) == DbSpec::Invalid) {
            qDebug() << "Catalog ID is not valid";
            return false;
        }
        return true;
    };
    try {
        ImportSettings settings;
        bool haveSettings = false;
        const QString remembered = settingsStore ? settingsStore->value(kSelectiveImportKey, QString()).toString()
                                                 : QString();
        // Only a quick import may skip the dialog, and only when the remembered text exists and
        // parses. Anything that fails here falls through to the dialog instead of ending the
        // command.
        if (id == MarletMainWindow::eQuickImport && !remembered.isEmpty() && settings.fromString(remembered)) {
            static const QRegularExpression jobToken(QStringLiteral("jobname|jobseq"),
                                                     QRegularExpression::CaseInsensitiveOption);
            // Without renaming, the templates do not matter. With it, the file template must not
            // be blank, and a job token in either template needs a job name: a file template of
            // shoot_jobseq with an empty JobName is not usable, but becomes usable once JobName is
            // filled in.
            const bool usable =
                !settings.RenameOn
                || (!blank(settings.FileTemplate)
                    && (!(settings.FileTemplate.contains(jobToken) || settings.FolderTemplate.contains(jobToken))
                        || !blank(settings.JobName)));
            haveSettings = usable && catalogKnown(settings);
        }
        if (!haveSettings) {
            ThumbViewActionHooks &hooks = ThumbViewActionHooks::installed();
            std::optional<ThumbImportChoice> choice;
            if (hooks.importDialog) {
                const QString start = settingsStore ? settingsStore->value(kLastSelectedPathKey, QString()).toString()
                                                    : QString();
                choice = hooks.importDialog(mainWindow(), ImportDialog::kSelectedFiles, start);
            }
            // A dismissed dialog, an invalid library and an unknown catalog all end the same way,
            // with the cancelled message below.
            if (choice && choice->libraryValid && catalogKnown(choice->settings)) {
                settings = choice->settings;
                haveSettings = true;
            }
        }
        if (!haveSettings) {
            Commander::the()->showMessage(ThumbView::tr("Import files cancelled"), 2, true);
            return;
        }
        Commander::the()->showMessage(ThumbView::tr("Importing selected files"), 3, false);
        // Saved before the loop fills in a folder and file names, which happens on a copy, so one
        // job's file list does not end up in the remembered settings.
        if (settingsStore)
            settingsStore->setValue(kSelectiveImportKey, settings.toString());

        // The selected files, filed by folder; std::map keeps the folders in order of their text.
        std::map<QString, QStringList> folders;
        for (const DbID &version : m_view.m_selectionList.selectedDbIDs()) {
            // Lives for one iteration; only the path text is kept from the master.
            AutoUser user;
            const AssetPtr<ImageMasterAsset> master = masterOf(version, user);
            if (master.isNull())
                continue;
            const QFileInfo file(QString(master->filePathName()));
            qDebug().noquote() << "Importing file " + file.absoluteFilePath();
            folders[file.absolutePath()] << file.fileName();
        }
        ImportJobTable *jobs = CatalogTables::instance().importJobTable();
        // One job per folder: /a/1.raw, /a/2.raw and /b/3.raw give a job for /a with two names and
        // another for /b with one.
        for (const auto &[folder, names] : folders) {
            ImportSettings job = settings;
            job.ImportPath = folder;
            // The job takes exactly the files selected: no other name of the folder, whatever its
            // letter case or the wildcard characters and commas a name holds.
            job.FolderFilter.clear();
            job.SelectedFiles = names;
            const QString text = job.toString();
            qDebug() << "===> Selective Import Settings";
            qDebug().noquote() << text;
            // Each job gets its own new UUID, and the import manager is told only after
            // createJob() has returned.
            jobs->createJob(ImportJobTable::ImportJob(QUuid(job.LibraryUuid), true, MString(text)), QUuid::createUuid());
            ImportManager::instance()->jobAdded();
        }
    } catch (int code) {
        qDebug().noquote() << QString::asprintf("import selected command failed %d", code);
    }
}

void ThumbActionRun::writeXmp(int id)
{
    const QList<DbID> versions = m_menuTargetUse ? QList<DbID>{m_view.m_menuTargetId} : m_view.m_selectionList.selectedDbIDs();
    // A query works on one catalog, so the ids are grouped first and each group gets its own
    // transaction. A failure in one catalog ends the command there; catalogs already committed
    // stay done and the rest are not started.
    std::map<DbIndex, QList<quint64>> byCatalog;
    for (const DbID &version : versions) {
        // Invalid ids are dropped before a group is created, so no group is ever empty.
        if (version.isValid())
            byCatalog[version.database()] << version.id();
    }
    const bool standard = id == MarletMainWindow::eWriteXmp;
    for (const auto &[index, ids] : byCatalog) {
        MSqlQuery query(index, true);
        // Logs first and rolls back second, so that the log entry concerns the statement that
        // failed and not the rollback.
        const auto fail = [&query] {
            query.logFailure();
            query.rollback();
        };
        // No transaction was begun, so there is nothing to roll back and the failure is only
        // logged.
        if (!query.transaction(true)) {
            query.logFailure();
            return;
        }
        // DISTINCT because several versions can share a master: three selected versions of one
        // master queue it once.
        if (!query.exec(QStringLiteral("SELECT DISTINCT masterID from Version where id in (") + idList(ids)
                        + QStringLiteral(")"))) {
            fail();
            return;
        }
        QList<quint64> masterIds;
        // Read out completely before going on, because the same query object runs the UPDATE
        // further down.
        while (query.next())
            masterIds << query.value(0).toULongLong();
        if (masterIds.isEmpty()) {
            // Nothing to export in this catalog, but the open transaction still has to be ended
            // before moving on to the next.
            if (!query.commit()) {
                query.logFailure();
                return;
            }
            continue;
        }
        QList<DbID> masters;
        for (quint64 master : std::as_const(masterIds))
            masters << DbID(index, master);
        XmpExportTable *table = standard ? CatalogTables::instance().xmpExportTable()
                                         : CatalogTables::instance().mxmpExportTable();
        // Queueing comes before the dirty flags are cleared. If it fails, the return skips the
        // UPDATE and the masters stay marked as dirty.
        if (!table->addMasters(masters, index == DbManager::tmpDb())) {
            qDebug() << "Queueing the masters' sidecars failed";
            query.rollback();
            return;
        }
        if (XmpManager *manager = standard ? XmpManager::instanceStandard() : XmpManager::instanceMarlet())
            manager->itemAdded();
        // Clears the flag for exactly the masters just queued, not for the whole catalog.
        if (!query.exec(QStringLiteral("UPDATE Master set dirty = 0 where id in (") + idList(masterIds)
                        + QStringLiteral(")"))) {
            fail();
            return;
        }
        if (!query.commit()) {
            query.logFailure();
            return;
        }
    }
    // Reached only when no catalog failed, since each failure above returns without a message to
    // the user.
    Commander::the()->showMessage(standard ? ThumbView::tr("Write Standard XMP Files")
                                           : ThumbView::tr("Write Lumora XMP File"),
                                  1, false);
}

// Works in two passes: the first reduces the versions to their distinct masters, the second
// reloads each master once. Six versions of two masters lead to two calls of syncMetaData().
void ThumbActionRun::mergeMetadata()
{
    const int total = int(m_versionIds.size());
    QProgressDialog progress(QString(), ThumbView::tr("Cancel"), 0, total, nullptr);
    // Being modal, the dialog processes events inside setValue(), which is how a click on Cancel
    // gets through while these loops keep the thread busy.
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setWindowTitle(ThumbView::tr("Merging Metadata..."));
    const auto label = [](const QString &step, int n, int of) {
        return QStringLiteral("%1 %2 %3 %4.").arg(step).arg(n).arg(ThumbView::tr("of")).arg(of);
    };
    try {
        // Declared outside both loops, so the same user covers the masters from the moment they
        // are gathered until the second pass is over.
        AutoUser user;
        QMap<DbID, AssetPtr<ImageMasterAsset>> masters;
        int n = 0;
        for (const DbID &version : std::as_const(m_versionIds)) {
            ++n;
            progress.setLabelText(label(ThumbView::tr("Preparing job"), n, total));
            progress.setValue(n);
            const AssetPtr<ImageMasterAsset> master = masterOf(version, user);
            if (!master.isNull() && !masters.contains(master->getID()))
                masters.insert(master->getID(), master);
            if (progress.wasCanceled())
                throw kCancelCode;
        }
        // The scale changes from versions to distinct masters, which are usually fewer, so the bar
        // starts again for the second pass.
        progress.setMaximum(int(masters.size()));
        progress.setValue(1);
        n = 0;
        for (auto it = masters.cbegin(); it != masters.cend(); ++it) {
            ++n;
            progress.setLabelText(label(ThumbView::tr("Processing"), n, int(masters.size())));
            progress.setValue(n);
            // One file that cannot be read does not keep the others from being merged.
            if (const int error = it.value()->syncMetaData(false); error != 0)
                qDebug().noquote() << "Reload meta data error : " + QString::number(error);
            // Checked between masters, so a reload in progress is finished first, and those
            // already done are not undone.
            if (progress.wasCanceled())
                throw kCancelCode;
        }
    } catch (int code) {
        // A cancel lands here as well and is logged in the same words, told apart only by its
        // code.
        qDebug().noquote() << "Reload meta data error : " + QString::number(code);
    }
}

void ThumbActionRun::showMasterLocation()
{
    // The command shows a single folder: that of the menu target whenever there is one, even
    // inside a larger selection, and otherwise that of the hot thumbnail.
    const DbID version = m_view.m_menuTargetId.isValid() ? m_view.m_menuTargetId
                                                         : m_view.m_selectionList.hotness().versionId();
    if (!version.isValid()) {
        qDebug() << "Show master location needs a valid target";
        return;
    }
    // Goes through much the same steps as masterOf(), but one at a time, so that each way of
    // failing gets its own log line with the version's id.
    VersionAllocator *allocator = versionAllocator();
    AssetPtr<VersionAsset> asset(allocator ? allocator->findAsset(version) : BaseAssetPtr());
    if (asset.isNull()) {
        qDebug().noquote() << "showMasterLocationAction couldn't get version asset " + idText(version);
        return;
    }
    AssetPtr<ImageMasterAsset> master = asset->imageMaster();
    if (master.isNull()) {
        qDebug().noquote() << "showMasterLocationAction couldn't get image master asset for " + idText(version);
        return;
    }
    AutoUser user;
    user.use(master);
    if (master->waitBlock(user) != 0) {
        qDebug().noquote() << "showMasterLocationAction couldn't validate image master asset for" + idText(version);
        return;
    }
    // A local-file URL, so that spaces, "#" and "?" in the path stay part of it.
    const QUrl url = QUrl::fromLocalFile(QFileInfo(QString(master->filePathName())).absolutePath());
    // The folder is opened, not the file, and a refusal by the desktop is only logged.
    if (!QDesktopServices::openUrl(url))
        qDebug().noquote() << "Failed to open path " + url.toLocalFile();
}
