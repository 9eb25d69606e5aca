#pragma once

#include "AssetPtr.h"
#include "ContainerChildItem.h"
#include "DbID.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <memory>

class FileMover;
class MSqlQuery;
class SyncedCommit;

// One replay of a catalogue change record (MUndoData): what its two passes share.
//
// The lookup pass finds and waits for every asset the steps touch and keeps them, so that the
// write pass, which holds the catalogue's writer connection and so must not wait for an asset,
// only takes them from here. The write pass writes rows inside the one transaction, moves master
// files (remembered, so that a roll-back moves them back) and queues its changes to assets in
// memory, which run only after the commit: a failed replay changes no asset and sends nothing.
// GUI thread only; lives for one replay.
class UndoReplay
{
public:
    enum class Pass { Lookup, Write };

    UndoReplay(bool forward, quint64 db);
    ~UndoReplay();
    UndoReplay(const UndoReplay &) = delete;
    UndoReplay &operator=(const UndoReplay &) = delete;

    bool forward() const { return m_forward; }
    quint64 db() const { return m_db; }
    Pass pass() const { return m_pass; }
    bool writing() const { return m_pass == Pass::Write; }
    // The text of the replay's direction.
    const char *said(const char *redoText, const char *undoText) const { return m_forward ? redoText : undoText; }

    // Opens the write pass: the writer query and its transaction.
    void beginWrite();
    // Closes the write pass: commit, then the queued asset changes. False when the commit failed
    // (then everything is rolled back as by rollBack()).
    bool commit();
    // Rolls the transaction back and moves the files moved in this pass back, last first.
    void rollBack();

    // The asset of a catalogue id: in the lookup pass found through the asset manager and waited
    // for (kept in use until the replay ends); in the write pass the one the lookup pass found.
    // Null when there is none or its wait failed.
    BaseAssetPtr lookup(const DbID &id);
    template <typename T>
    AssetPtr<T> lookupAs(const DbID &id)
    {
        return AssetPtr<T>(lookup(id));
    }
    // Waits for an asset found by other means (a parent node) in the lookup pass; in the write
    // pass only tells whether it was waited for then. False when the wait failed.
    bool waitFor(const BaseAssetPtr &asset);

    // Runs after the commit, in the order queued.
    void afterCommit(std::function<void()> change);
    // The mover of the master files this pass moves: its groups are finished once the
    // transaction committed, and taken back, last first, when it rolls back.
    FileMover &mover() { return *m_mover; }

    // The shared scratch list of child items.
    QList<ContainerChildItem> &scratch() { return m_scratch; }
    // The open state a stack will have once the queued changes ran.
    bool stackOpen(const DbID &stack, bool current) const { return m_stackStates.value(stack, current); }
    void setStackOpen(const DbID &stack, bool open) { m_stackStates.insert(stack, open); }

    // A step's failure: the debug log line.
    static bool fail(const char *message);

private:
    const bool m_forward;
    const quint64 m_db;
    Pass m_pass = Pass::Lookup;
    AutoUser m_user;
    std::unique_ptr<MSqlQuery> m_query;
    // The write pass commits synced: the journal of the files it moved lets go of them after.
    std::unique_ptr<SyncedCommit> m_synced;
    QHash<DbID, BaseAssetPtr> m_assets;
    QHash<Asset *, bool> m_waited;
    QList<std::function<void()>> m_afterCommit;
    std::unique_ptr<FileMover> m_mover;
    QList<ContainerChildItem> m_scratch;
    QHash<DbID, bool> m_stackStates;
};
