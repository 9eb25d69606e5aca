/*
 * Replays a change record in two passes over one asset cache. Until beginWrite() is called,
 * lookup() and waitFor() fetch, block and remember the outcome; after it they answer from those
 * maps only. commit() or rollBack() then ends the write pass, and both settle the query, the moved
 * files and the queued changes in a fixed order.
 */
#include "UndoReplay.h"

#include "Asset.h"
#include "AssetManager.h"
#include "FileMover.h"
#include "MSqlQuery.h"
#include "SyncedCommit.h"

#include <QDebug>

UndoReplay::UndoReplay(bool forward, quint64 db) : m_forward(forward), m_db(db), m_mover(std::make_unique<FileMover>())
{
}

UndoReplay::~UndoReplay()
{
    // An exception that left the write pass open: nothing of it may stay.
    if (m_query)
        rollBack();
}

void UndoReplay::beginWrite()
{
    m_pass = Pass::Write;
    m_scratch.clear();
    m_stackStates.clear();
    m_query = std::make_unique<MSqlQuery>(DbIndex(m_db), true);
    m_synced = std::make_unique<SyncedCommit>(*m_query);
    m_query->transaction(false);
}

bool UndoReplay::commit()
{
    // The order matters: a failed commit moves the files back to match the old rows, and the
    // queued changes run only after finishAll().
    const bool committed = m_query->commit();
    m_synced.reset();
    if (!committed) {
        qDebug() << "MUndoData: the replay's transaction did not commit";
        m_query.reset();
        m_mover->moveBackAll();
        return false;
    }
    m_query.reset();
    // The rows naming the files' new places are in: the journal lets go of the moves.
    m_mover->finishAll();
    // The queue is emptied before it runs, so a change that calls afterCommit() does not alter the
    // list being walked.
    const QList<std::function<void()>> changes = std::exchange(m_afterCommit, {});
    for (const std::function<void()> &change : changes)
        change();
    return true;
}

void UndoReplay::rollBack()
{
    if (m_query) {
        m_query->rollback();
        m_synced.reset();
        m_query.reset();
    }
    m_afterCommit.clear();
    m_mover->moveBackAll();
}

BaseAssetPtr UndoReplay::lookup(const DbID &id)
{
    if (const auto found = m_assets.constFind(id); found != m_assets.constEnd())
        return *found;
    if (writing()) {
        // Everything the steps touch was found in the lookup pass; whatever was not is missing.
        return BaseAssetPtr();
    }
    BaseAssetPtr asset(AssetManager::instance().getAsset(id, ""));
    if (!asset.isNull() && !waitFor(asset))
        asset = BaseAssetPtr();
    // A null result is stored too, so a missing or failed asset is not fetched again.
    m_assets.insert(id, asset);
    return asset;
}

bool UndoReplay::waitFor(const BaseAssetPtr &asset)
{
    if (asset.isNull())
        return false;
    if (const auto waited = m_waited.constFind(asset.asset()); waited != m_waited.constEnd())
        return *waited;
    // An asset that was never waited for counts as failed here, because blocking now would hold up
    // the writer.
    if (writing())
        return false;
    const bool ok = asset->waitBlock(m_user) == 0;
    m_waited.insert(asset.asset(), ok);
    return ok;
}

void UndoReplay::afterCommit(std::function<void()> change)
{
    m_afterCommit.append(std::move(change));
}

bool UndoReplay::fail(const char *message)
{
    qDebug().noquote() << message;
    return false;
}
