// The thumbnail view's feature clicks (stars, flag, label, stack marker), the stack toggle, the
// thumbnail context menu with its two queue sub-menus, and the label pop-up it owns.

#include "ThumbView.h"

#include "AssetManager.h"
#include "BatchQueue.h"
#include "BulkSettingsPush.h"
#include "CatalogTables.h"
#include "CommandAvailability.h"
#include "Commander.h"
#include "ContainerAsset.h"
#include "ContainerChildItem.h"
#include "ContainerTable.h"
#include "ExternalEditor.h"
#include "FilterEntry.h"
#include "Globals.h"
#include "LabelPopup.h"
#include "MSqlQuery.h"
#include "MarletMainWindow.h"
#include "OptionList.h"
#include "SelectionCommand.h"
#include "Settings.h"
#include "SettingsAsset.h"
#include "ThumbFilter.h"
#include "ThumbViewActions.h"
#include "ThumbViewReach.h"
#include "VersionAsset.h"

#include <QAction>
#include <QActionGroup>
#include <QDebug>
#include <QGraphicsSceneMouseEvent>
#include <QMenu>

namespace {

// Clicks on children of another type are turned away before their asset is fetched.
constexpr int kChildVersion = 2;

// The undo texts of the pick flag's values, in the view's context.
QString tagText(int tag)
{
    // The text describes the value being set, not the one replaced. nextTag yields only 0, 1 or 2,
    // so the default case means 2.
    switch (tag) {
    case 0:
        return ThumbView::tr("Untag");
    case 1:
        return ThumbView::tr("Tag");
    default:
        return ThumbView::tr("Reject");
    }
}

// The flag a press sets: Alt alone rejects what is not rejected; any press on a rejected (or
// unknown) value clears it.
int nextTag(int current, bool altAlone)
{
    // Repeated plain presses go 0, 1, 0, and repeated Alt presses go 0, 2, 0. Alt on 1 moves
    // straight to 2, and the next press of either kind returns to 0.
    if (current == 0)
        return altAlone ? 2 : 1;
    if (current == 1)
        return altAlone ? 2 : 0;
    return 0;
}

// The integer option of group 0 in layer 0 of the settings, or 0 when that layer lacks it.
int mainLayerInt(const Settings &settings, const QString &name)
{
    // A missing layer, a missing option and a stored 0 all read as 0, so callers treat a version
    // without the option as unrated or untagged.
    const SettingsLayer *layer = settings.layersByID().value(0, nullptr);
    const OptionList *options = layer ? layer->options() : nullptr;
    if (!options || !options->contains(name, 0))
        return 0;
    bool found = false;
    const int value = options->getInt(name, 0, found);
    return found ? value : 0;
}

// Sets one option of group 0 of the version as one undoable bulk settings change: a change of a
// single layer (id 0, position 0) holding only that option, with the version's current layer.
void pushOptionChange(const AssetPtr<VersionAsset> &version, const Settings &current, const QString &name, int value,
                      const QString &text)
{
    auto *options = new OptionList;
    options->setInt(name, 0, value);
    QMap<int, SettingsRegion *> noRegions;
    auto *layer = new SettingsLayer(options, noRegions);
    layer->setLayerID(0);
    layer->setLayerPos(0);
    Settings change(false);
    change.addLayer(layer);
    change.setCurrentLayer(current.currentLayer());
    pushBulkSettingsChange({version->getID()}, change, text);
}

// One entry per queue: no text, the queue's name as its icon text (which the menu shows and by
// which the choice finds the queue again) and its hot key.
void addQueueEntry(QMenu &menu, const Queue &queue)
{
    // The menu is the parent because addAction alone does not take ownership; this way the entry
    // goes when the menu does.
    auto *action = new QAction(&menu);
    action->setIconText(queue.name());
    action->setShortcut(queue.m_hotkey);
    menu.addAction(action);
}

bool listedBatchQueue(const RegisteredQueue *queue)
{
    // The cast comes first because it also fails on a null pointer, so the later tests run only on
    // a real Queue. A queue that carries an import job's uid is not offered.
    return dynamic_cast<const Queue *>(queue) && !BatchQueue::isExcluded(queue) && queue->importJobUid().isNull();
}

bool listedPrintQueue(const RegisteredQueue *queue)
{
    // The hook may be unset. Then no queue counts as built in and each Queue in the print list is
    // offered.
    const auto &builtIn = ThumbViewReach::installed().isBuiltInPrintQueue;
    return dynamic_cast<const Queue *>(queue) && !(builtIn && builtIn(queue));
}

} // namespace

void ThumbView::setupFeatures()
{
    // Made without a parent widget, so the view's pointer alone decides how long the pop-up lives.
    // Its target stays empty until a label click names a version.
    m_labelPopup = std::make_unique<LabelPopup>(nullptr);
    m_labelPopup->setTarget(DbID());
}

// Loads the version, its settings and its parent, then turns the click into an undoable change, a
// stack toggle or the label pop-up. False means that the row or an asset could not be had or that
// the feature is unknown. True does not promise a change: a stack mark on a child whose parent is
// no stack also answers true.
bool ThumbView::thumbFeatureSelected(const HID &hid, int feature, QGraphicsSceneMouseEvent *event)
{
    qDebug().noquote() << QString::asprintf("#### hid %lld:%lld feature selected - %d ####", qint64(hid.database()),
                                            qint64(hid.id()), feature);
    ContainerChildItem row;
    row.setHid(hid);
    // The row goes in with only its HID set. The type, id and parent id used below come from this
    // lookup, so they may be read only after it succeeded.
    if (!CatalogTables::instance().containerTable()->getItemByHid(row) || row.type() != kChildVersion)
        return false;

    AutoUser user;
    const AssetPtr<VersionAsset> version(
        dynamic_cast<VersionAsset *>(AssetManager::instance().getAsset(row.id(), "", false).asset()));
    if (version.isNull())
        return false;
    // The same order holds for all three assets: register the use first, then wait for the asset,
    // and read from it only afterwards.
    user.use(version);
    if (version->waitBlock(user) != 0)
        return false;
    const AssetPtr<SettingsAsset> settingsAsset = version->settingsAsset();
    if (settingsAsset.isNull())
        return false;
    user.use(settingsAsset);
    if (settingsAsset->waitBlock(user) != 0)
        return false;
    const AssetPtr<ContainerAsset> parent(
        dynamic_cast<ContainerAsset *>(AssetManager::instance().getAsset(row.parentID(), "", false).asset()));
    // Only the stack mark needs the parent, so a missing one does not stop a rating, flag or label
    // click.
    if (!parent.isNull()) {
        user.use(parent);
        parent->waitBlock(user);
    }
    const Settings &settings = *settingsAsset->settings();

    switch (feature) {
    case ThumbController::Star1:
    case ThumbController::Star2:
    case ThumbController::Star3:
    case ThumbController::Star4:
    case ThumbController::Star5: {
        // Counts on Star1 to Star5 having consecutive values: Star3 gives 3. Clicking the star
        // that equals the current rating clears it, so Star3 on a version rated 3 stores 0, and
        // the undo text reads "0 Star(s)".
        int rating = feature - ThumbController::Star1 + 1;
        if (mainLayerInt(settings, QStringLiteral("rating")) == rating)
            rating = 0;
        pushOptionChange(version, settings, QStringLiteral("rating"), rating, QString::asprintf("%d Star(s)", rating));
        break;
    }
    case ThumbController::StackMark:
        if (!parent.isNull() && parent->isStack())
            toggleStack(parent->id());
        break;
    case ThumbController::PickFlag: {
        // Compares the whole set of modifiers, so Alt with Shift counts as a plain press, as does
        // a call without an event.
        const bool altAlone = event && event->modifiers() == Qt::AltModifier;
        const int tag = nextTag(mainLayerInt(settings, QStringLiteral("tag")), altAlone);
        pushOptionChange(version, settings, QStringLiteral("tag"), tag, tagText(tag));
        break;
    }
    case ThumbController::Label:
        if (m_labelPopup) {
            m_labelPopup->setTarget(version->getID());
            // Shown before it is moved, because a widget that was never shown may not have its
            // final size yet, and the position is worked out from that size.
            m_labelPopup->show();
            const QPoint at = event ? event->screenPos() : QPoint();
            // Puts the pop-up's lower right corner at the click: for a click at (500, 400) and a
            // pop-up of 200 by 100 it moves to (300, 300).
            m_labelPopup->move(at.x() - m_labelPopup->width(), at.y() - m_labelPopup->height());
        }
        break;
    default:
        return false;
    }
    return true;
}

// Looks up the stack's own HID, wraps it in a selection of one record and lets the installed hook
// make the command from that. Nothing happens when the stack has no catalogue row or the hook is
// not installed.
void ThumbView::toggleStack(const DbID &stack)
{
    HID member;
    {
        // Let go of the catalogue before the command waits for the stack's asset.
        MSqlQuery query(stack.database(), false);
        if (!query.run(QStringLiteral("select hid from Container where id = ?"), {qint64(stack.id())}) || !query.next())
            return;
        member = HID(stack.database(), query.value(0).toULongLong());
    }

    const auto &maker = ThumbViewActionHooks::installed().toggleStack;
    if (!maker) {
        qDebug() << "The stack toggle is not available";
        return;
    }
    SelectionList list;
    list.beginChange();
    list.addItem(SelectionRecord(member, stack, DbID()));
    list.endChange();
    try {
        // A null command means there is nothing to push. The text is set before finalize, and the
        // command is pushed last.
        if (SelectionCommand *command = maker(list)) {
            command->setText(tr("Toggle stacks"));
            command->finalize();
            Commander::the()->push(command);
        }
    } catch (int code) {
        // Only a thrown int is caught, whether it comes from the hook, finalize or push; any other
        // exception passes on to the caller.
        qDebug().noquote() << QString::asprintf("Toggle stacks command failed %d", code);
    }
}

// Fills the context menu from the top down: external editor, the main window's action groups, then
// the two queue menus. Without a main window the four group menus are still added, but empty.
void ThumbView::setupVItemMenu(QMenu &menu)
{
    if (QAction *editor = ExternalEditor::instance()->action())
        menu.addAction(editor);

    MarletMainWindow *main = globals ? globals->getMainWindow() : nullptr;
    using W = MarletMainWindow;
    // QT_TR_NOOP only marks the titles for translation; the lookup happens in tr(title) below, so
    // a new title needs the mark too.
    const std::pair<const char *, W::Groups> groups[] = {
        {QT_TR_NOOP("Settings"), W::eSettingsGroup},
        {QT_TR_NOOP("Version"), W::eVersionGroup},
        {QT_TR_NOOP("Stacking"), W::eStackingGroup},
        {QT_TR_NOOP("XMP"), W::eXmpGroup},
    };
    for (const auto &[title, group] : groups) {
        QMenu *sub = menu.addMenu(tr(title));
        // These are the main window's own actions, shared with the sub-menu and not copied, so
        // their enabled and checked states show here as well.
        if (QActionGroup *actions = main ? main->getActionGroup(group) : nullptr)
            sub->addActions(actions->actions());
    }
    menu.addSeparator();

    // Both queue menus belong to the menu passed in, so the stored pointers are good only while it
    // lives. They are new on each call, so the connections do not pile up.
    m_batchMenu = menu.addMenu(tr("Send selected files to batch"));
    connect(m_batchMenu, &QMenu::triggered, this, &ThumbView::doSendToBatch);
    m_printMenu = menu.addMenu(tr("Send selected files to print"));
    connect(m_printMenu, &QMenu::triggered, this, &ThumbView::doSendToPrint);
    if (!globals)
        return;
    for (RegisteredQueue *queue : globals->getBatchList()) {
        if (listedBatchQueue(queue))
            addQueueEntry(*m_batchMenu, *dynamic_cast<Queue *>(queue));
    }
    for (RegisteredQueue *queue : globals->getPrintList()) {
        if (listedPrintQueue(queue))
            addQueueEntry(*m_printMenu, *dynamic_cast<Queue *>(queue));
    }
    const ThumbViewReach &reach = ThumbViewReach::installed();
    // Comes after both loops, once the menus hold their entries, and passes on whether a send hook
    // is installed.
    CommandAvailability::offerQueues(*m_batchMenu, bool(reach.sendToBatch), tr("There is no batch queue to send to."));
    CommandAvailability::offerQueues(*m_printMenu, bool(reach.sendToPrint), tr("There is no print queue to send to."));
}

void ThumbView::setupMenu(QMenu &) {}

void ThumbView::setupSItemMenu(QMenu &) {}

void ThumbView::enableActions() {}

void ThumbView::setupActions(bool) {}

QList<HID> ThumbView::visibleSelectedHids() const
{
    // Selected records that are not visible are left out, so a queue never receives a thumbnail
    // the user cannot see as selected.
    QList<HID> hids;
    for (const SelectionRecord &record : m_selectionList.visible())
        hids.append(record.hid());
    return hids;
}

// Finds the queue again by the entry's icon text and hands it the visible selection. Names are the
// only key: if two listed queues share one, the first in the list gets the files.
void ThumbView::sendToQueue(QAction *action, bool print)
{
    if (!action || !globals)
        return;
    const QString name = action->iconText();
    for (RegisteredQueue *queue : print ? globals->getPrintList() : globals->getBatchList()) {
        auto *named = dynamic_cast<Queue *>(queue);
        const bool listed = print ? listedPrintQueue(queue) : !BatchQueue::isExcluded(queue);
        if (!named || !listed || named->name() != name)
            continue;
        const ThumbViewReach &reach = ThumbViewReach::installed();
        const auto &send = print ? reach.sendToPrint : reach.sendToBatch;
        // Without a top window or an installed hook the choice is dropped silently.
        if (globals->getTopWindow() && send)
            send(*named, visibleSelectedHids());
        return;
    }
}

void ThumbView::doSendToBatch(QAction *action)
{
    sendToQueue(action, false);
}

void ThumbView::doSendToPrint(QAction *action)
{
    sendToQueue(action, true);
}

ThumbViewReach &ThumbViewReach::installed()
{
    // Built on first use and returned by reference, so hooks set through it are seen by later
    // callers. Users test a hook before calling it, since it may be unset.
    static ThumbViewReach reach;
    return reach;
}
