// The main window's queue hot keys: one QShortcut per batch queue, print queue or favourite
// folder that has a key, the check that a key is free (queues, copy sets and menu shortcuts
// compete for the same keys) and what a pressed queue key does.

#include "MarletMainWindow.h"

#include "BatchQueue.h"
#include "BrowserWindow.h"
#include "CopySetHotkeys.h"
#include "Globals.h"
#include "Prompter.h"
#include "QueueNotifier.h"
#include "ShortcutSettingsModel.h"

#include <QDebug>
#include <QShortcut>

namespace {

// Binds keys to queues and routes key presses back to them. Loading runs first, then
// updateAccelerators hands each queue that has a key to setQueueHotkey, which checks for rivals,
// replaces the QShortcut and records its id both in the queue and in m_queueShortcuts. That shared
// id is how doAccel gets from the shortcut that fired to its queue. The copy sets and the loader
// are held at file level and may be unset, so they are tested before use.
CopySetHotkeys *s_copySets = nullptr;
std::function<void()> s_loadQueues;

enum class QueueKind { Batch, Print, Folder };

struct KindList
{
    QueueKind kind;
    // Kind name plus a bar: queueNameForHotkey puts it before the queue's name, and
    // setHotkeyForQueue cuts the bar off to compare kinds.
    const char *prefix;
};

// The three lists in the order in which they are searched and bound.
constexpr KindList kKinds[] = {{QueueKind::Batch, "Batch|"}, {QueueKind::Print, "Print|"}, {QueueKind::Folder, "Folder|"}};

// Builds a separate list of pointers it does not own, empty while globals is null. Entries that
// are not a Queue are left out.
QList<Queue *> queuesOf(QueueKind kind)
{
    QList<Queue *> queues;
    if (!globals)
        return queues;
    const QList<RegisteredQueue *> &list = kind == QueueKind::Batch   ? globals->getBatchList()
                                           : kind == QueueKind::Print ? globals->getPrintList()
                                                                      : globals->getFolderList();
    for (RegisteredQueue *entry : list) {
        if (auto *queue = dynamic_cast<Queue *>(entry))
            queues << queue;
    }
    return queues;
}

QString portable(const QKeySequence &key)
{
    return key.toString(QKeySequence::PortableText);
}

} // namespace

void MarletMainWindow::setCopySetHotkeys(CopySetHotkeys *copySets)
{
    s_copySets = copySets;
}

void MarletMainWindow::setQueueLoading(std::function<void()> load)
{
    s_loadQueues = std::move(load);
}

void MarletMainWindow::setupQueueHotkeys()
{
    // Loading has to come first, because updateAccelerators binds only what the lists hold at that
    // moment.
    if (s_loadQueues)
        s_loadQueues();
    updateAccelerators();
}

// Looks at the queues' m_hotkey, not at the live shortcuts, and the first match in list order
// wins. Pass a non-empty key: an empty one equals the m_hotkey of a queue that has none.
QString MarletMainWindow::queueNameForHotkey(const QKeySequence &key) const
{
    for (const KindList &list : kKinds) {
        for (Queue *queue : queuesOf(list.kind)) {
            if (queue->m_hotkey == key)
                return QLatin1String(list.prefix) + queue->name();
        }
    }
    return s_copySets ? s_copySets->copySetNameForHotkey(key) : QString();
}

bool MarletMainWindow::hotkeyInUse(const QKeySequence &key, QString &userName, ShortcutSettingsModel *model)
{
    return hotkeyTaken(key, userName, model, -1);
}

// Asks the bound queue shortcuts, then the copy sets, then the menu shortcuts, where an empty name
// means the key is free. ownShortcut is the id to overlook; -1 overlooks none. A null model falls
// back to m_shortcuts.
bool MarletMainWindow::hotkeyTaken(const QKeySequence &key, QString &userName, ShortcutSettingsModel *model,
                                   int ownShortcut)
{
    userName.clear();
    for (auto it = m_queueShortcuts.cbegin(); it != m_queueShortcuts.cend(); ++it) {
        if (it.key() != ownShortcut && it.value()->key() == key) {
            userName = queueNameForHotkey(key);
            return true;
        }
    }
    if (s_copySets && s_copySets->hotkeyInUse(key, userName))
        return true;
    ShortcutSettingsModel *shortcuts = model ? model : m_shortcuts;
    userName = shortcuts ? shortcuts->keyInUse(key) : QString();
    return !userName.isEmpty();
}

// An id without a shortcut, such as -1, yields null and does nothing. m_hotkeyId keeps its old
// value here, so the caller must set it afterwards.
void MarletMainWindow::dropQueueShortcut(Queue *queue)
{
    if (QShortcut *shortcut = m_queueShortcuts.take(queue->m_hotkeyId)) {
        disconnect(shortcut, nullptr, this, nullptr);
        delete shortcut;
    }
}

bool MarletMainWindow::setQueueHotkey(const QKeySequence &key, Queue *queue, bool report)
{
    if (!queue) {
        qDebug("MarletMainWindow::setQueueHotkey() - queue is NULL");
        return false;
    }
    // The queue's own shortcut is no other user: giving a queue the key it has keeps it.
    QString userName;
    // An empty key means removal and cannot clash, so it skips the check.
    if (!key.isEmpty() && hotkeyTaken(key, userName, nullptr, queue->m_hotkeyId)) {
        if (report)
            Prompter::current()->tellInformationBox(
                    tr("The shortcut was not set."),
                    tr("The shortcut %1 is being used by %2").arg(portable(key), userName),
                    QStringLiteral("hotkeyInUse"), this);
        qDebug().noquote() << QStringLiteral("The shortcut ") + portable(key) + QStringLiteral("is in use by ") + userName;
        dropQueueShortcut(queue);
        // updateAccelerators passes this very field as key, by reference, so key may be empty from
        // here on. The messages that print it have to come before.
        queue->m_hotkey = QKeySequence();
        queue->m_hotkeyId = -1;
        return false;
    }

    // The old shortcut goes before the new one is made: two active ones with the same key would
    // make Qt signal ambiguity instead of activation.
    dropQueueShortcut(queue);
    const QKeySequence previous = queue->m_hotkey;
    queue->m_hotkey = key;
    if (key.isEmpty()) {
        queue->m_hotkeyId = -1;
    } else {
        qDebug().noquote() << QStringLiteral("Trying to set queue hotkey ") + portable(key) +
                                      QStringLiteral(" for queue ") + queue->name();
        auto *shortcut = new QShortcut(key, this);
        connect(shortcut, &QShortcut::activated, this, &MarletMainWindow::doAccel);
        connect(shortcut, &QShortcut::activatedAmbiguously, this, &MarletMainWindow::doAmbiguous);
        // Our own counter: QShortcut::id() is deprecated.
        queue->m_hotkeyId = m_nextShortcutId++;
        m_queueShortcuts.insert(queue->m_hotkeyId, shortcut);
    }
    // Rebinding an unchanged key, as updateAccelerators does, writes nothing. A failed save is
    // reported, but the key stays bound and the result is still true.
    if (key != previous && !queue->saveQueue()) {
        qWarning().noquote() << QStringLiteral("MarletMainWindow::setQueueHotkey() - could not save ") + queue->name();
        Prompter::current()->showTransientMessage(tr("The shortcut of %1 could not be saved.").arg(queue->name()), 4);
    }
    QueueNotifier::staticItemUpdated(queue);
    return true;
}

void MarletMainWindow::setHotkeyForQueue(const QString &kind, const QString &name, const QKeySequence &key)
{
    if (kind.compare(QLatin1String("CopySet"), Qt::CaseInsensitive) == 0) {
        if (s_copySets)
            s_copySets->setHotkeyForCopySet(name, key);
        return;
    }
    for (const KindList &list : kKinds) {
        // "Batch|" becomes "Batch", so a kind of "batch" matches too; the queue's name must match
        // exactly.
        const QString listKind = QString::fromLatin1(list.prefix).chopped(1);
        if (kind.compare(listKind, Qt::CaseInsensitive) != 0)
            continue;
        for (Queue *queue : queuesOf(list.kind)) {
            if (queue->name() == name) {
                setQueueHotkey(key, queue, false);
                return;
            }
        }
        return;
    }
}

// On a first binding, list order settles clashes: if a batch and a print queue both hold Ctrl+1,
// the batch queue binds it and the print queue, finding it taken, loses its key.
void MarletMainWindow::updateAccelerators()
{
    for (const KindList &list : kKinds) {
        for (Queue *queue : queuesOf(list.kind)) {
            if (queue->m_hotkey.isEmpty())
                queue->m_hotkeyId = -1;
            else
                setQueueHotkey(queue->m_hotkey, queue, false);
        }
    }
}

void MarletMainWindow::doAccel()
{
    auto *browser = dynamic_cast<BrowserWindow *>(globals ? globals->getTopWindow() : nullptr);
    auto *shortcut = qobject_cast<QShortcut *>(sender());
    if (!browser || !shortcut)
        return;
    int id = m_queueShortcuts.key(shortcut, -1);
    // Ids are never reused, so at most one queue claims the shortcut's.
    for (const KindList &list : kKinds) {
        for (Queue *queue : queuesOf(list.kind)) {
            // Queues without a key also carry -1, so an unknown shortcut must be stopped here or
            // it would match them.
            if (id == -1 || queue->m_hotkeyId != id)
                continue;
            switch (list.kind) {
            case QueueKind::Batch:
                if (auto *batch = dynamic_cast<BatchQueue *>(queue))
                    browser->batchSelected(batch);
                break;
            case QueueKind::Print:
                browser->printSelected(queue);
                break;
            case QueueKind::Folder:
                browser->folderSelected(queue);
                break;
            }
            // Marks the press as handled; both loops run on but skip the remaining queues.
            id = -1;
        }
    }
    qDebug().noquote() << QStringLiteral("MarletMainWindow::doAccel() ") + portable(shortcut->key());
}

void MarletMainWindow::doAmbiguous()
{
    if (auto *shortcut = qobject_cast<QShortcut *>(sender()))
        qDebug().noquote() << QStringLiteral("MarletMainWindow::doAmbiguous() ") + portable(shortcut->key());
}
