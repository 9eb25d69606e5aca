/*
 * Replays a recorded catalogue change in either direction as a list of steps that share one
 * UndoReplay. The list runs once before the write begins and again inside it, and a step that
 * answers false ends the replay. Sidecar exports are queued only after the commit.
 */
#include "MUndoData.h"

#include "CatalogTables.h"
#include "DbManager.h"
#include "Globals.h"
#include "MAssert.h"
#include "UndoReplay.h"
#include "UndoSteps.h"
#include "XmpExportTable.h"
#include "XmpManager.h"

#include <QDebug>

#include <exception>

using namespace undosteps;

namespace {

std::function<void()> &sidecarWriterNotice()
{
    static std::function<void()> notice;
    return notice;
}

} // namespace

void MUndoData::setSidecarWriterNotice(std::function<void()> notice)
{
    sidecarWriterNotice() = std::move(notice);
}

void MUndoData::clear()
{
    *this = MUndoData();
}

bool MUndoData::redo()
{
    return replay(true);
}

bool MUndoData::undo()
{
    return replay(false);
}

bool MUndoData::runRedoSteps(UndoReplay &replay)
{
    if (!childRows(*this, replay))
        return false;
    // On the first redo only the child, master file and version rows are replayed; the steps in
    // this list join from the second redo on.
    if (!m_firstRedo) {
        for (auto step : {childrenAdded, containersAdded, childrenMoved, containersRemoved, mastersMoved, pathsAdded,
                          settingsRemoved, versionDataRemoved, versionsRemoved, associationsAdded,
                          associationsRemoved, mastersRemoved, toggledStacks}) {
            if (!step(*this, replay))
                return false;
        }
    }
    return masterFileRows(*this, replay) && versionRows(*this, replay);
}

bool MUndoData::runUndoSteps(UndoReplay &replay)
{
    // The order matters and is not simply the redo list reversed: containersRemoved runs before
    // childrenMoved and containersAdded after it, the other way round from redo.
    for (auto step : {childRows, childrenAdded, containersRemoved, childrenMoved, containersAdded, mastersMoved,
                      mastersRemoved, masterFileRows, versionsRemoved, settingsRemoved, versionDataRemoved,
                      associationsAdded, pathsAdded, associationsRemoved, versionRows, toggledStacks}) {
        if (!step(*this, replay))
            return false;
    }
    return true;
}

bool MUndoData::replay(bool forward)
{
    M_ASSERT(m_db != 0, "No db in mundodata::undo");
    UndoReplay replay(forward, m_db);
    try {
        // A refusal in this pass returns before beginWrite, so there is nothing to roll back; from
        // there on each failing step or exception rolls back.
        if (!(forward ? runRedoSteps(replay) : runUndoSteps(replay)))
            return false;
        replay.beginWrite();
        if (!(forward ? runRedoSteps(replay) : runUndoSteps(replay))) {
            replay.rollBack();
            return false;
        }
        if (!replay.commit())
            return false;
    } catch (const std::exception &error) {
        qDebug().noquote() << "MUndoData: a replay step failed:" << error.what();
        replay.rollBack();
        return false;
    } catch (...) {
        qDebug().noquote() << "MUndoData: a replay step failed";
        replay.rollBack();
        return false;
    }
    // The queue lives in the root database, outside the catalogue's transaction: it is told
    // only of a replay that committed.
    if (!m_xmpExport.isEmpty()) {
        queueSidecars(forward);
        if (sidecarWriterNotice())
            sidecarWriterNotice()();
        else
            XmpManager::instanceMarlet()->itemAdded();
    }
    // Cleared only after a commit, so a first redo that failed is tried again as a first redo.
    if (forward)
        m_firstRedo = false;
    return true;
}

void MUndoData::queueSidecars(bool forward) const
{
    // A redo always queues the masters; an undo does so only for the temporary catalogue or when
    // the preference allows it.
    const bool isTemporary = m_db == DbManager::tmpDb();
    if (forward || isTemporary || globals->preferences().allowCatalogXMPCreation)
        CatalogTables::instance().mxmpExportTable()->addMasters(m_xmpExport, isTemporary);
}
