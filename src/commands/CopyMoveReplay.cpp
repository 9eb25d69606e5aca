// The undo and redo of the catalogue copy and move: the recorded rows, stacks and master files
// in one transaction of the target's catalogue, both ways.

#include "CopyMoveDRUdozuze.h"

#include "CatalogTables.h"
#include "ContainerAsset.h"
#include "ContainerInfoTable.h"
#include "ContainerItem.h"
#include "DurableFiles.h"
#include "UndoReplay.h"
#include "UndoSteps.h"

#include <QDebug>
#include <QFileInfo>

#include <exception>

using namespace undosteps;

bool CopyMoveDRUdozuze::redo()
{
    // The construction did the work; the push's redo has nothing left to do.
    if (m_firstRedo) {
        m_firstRedo = false;
        return true;
    }
    return replay(true);
}

bool CopyMoveDRUdozuze::undo()
{
    return replay(false);
}

bool CopyMoveDRUdozuze::stacksMovedStep(UndoReplay &replay)
{
    for (const auto &[stack, parents] : m_stacksMoved.asKeyValueRange()) {
        const AssetPtr<ContainerAsset> asset = replay.lookupAs<ContainerAsset>(stack);
        const DbID parent = replay.forward() ? parents.second : parents.first;
        const AssetPtr<ContainerAsset> parentAsset = replay.lookupAs<ContainerAsset>(parent);
        if (asset.isNull() || parentAsset.isNull())
            return UndoReplay::fail(replay.said("Redo Copy/Move can't get a moved stack's parent",
                                                "Undo Copy/Move can't get a moved stack's parent"));
        if (!replay.writing())
            continue;
        ContainerItem info;
        info.setID(stack);
        if (!CatalogTables::instance().containerInfoTable()->getItem(info))
            return UndoReplay::fail("Copy/Move could not read a moved stack");
        info.setParentItemID(parent);
        if (!CatalogTables::instance().containerInfoTable()->updateItem(info))
            return UndoReplay::fail("Copy/Move could not set a moved stack's parent");
        replay.afterCommit([asset, parentAsset] { asset->setParent(parentAsset); });
    }
    return true;
}

bool CopyMoveDRUdozuze::replay(bool forward)
{
    if (!m_target.isValid() || !changedAnything())
        return true;
    using Step = bool (*)(MUndoData &, UndoReplay &);
    const QList<Step> steps = forward ? QList<Step>{childrenAdded, containersAdded, childrenMoved, containersRemoved}
                                      : QList<Step>{childrenAdded, containersRemoved, childrenMoved, containersAdded};
    UndoReplay replay(forward, m_target.database());
    // Both passes run the same steps: the first finds and waits for the assets, the second
    // writes, all of it or nothing, the master files last (a roll-back moves them back).
    auto run = [&] {
        for (Step step : steps) {
            if (!step(m_data, replay))
                return false;
        }
        return stacksMovedStep(replay) && mastersMoved(m_data, replay);
    };
    try {
        if (!run())
            return false;
        replay.beginWrite();
        if (!run()) {
            replay.rollBack();
            return false;
        }
        if (!replay.commit())
            return false;
    } catch (const std::exception &error) {
        qDebug().noquote() << "CopyMoveDRUdozuze: a replay step failed:" << error.what();
        replay.rollBack();
        return false;
    } catch (...) {
        qDebug().noquote() << "CopyMoveDRUdozuze: a replay step failed";
        replay.rollBack();
        return false;
    }
    // The previews follow their masters both ways, so that an undone move leaves no preview in
    // the target's cache and none missing from the source's; a preview is only a cache, so one
    // that cannot follow is logged and left.
    for (const auto &[from, to] : std::as_const(m_data.m_fileMoves)) {
        const QString source = (forward ? from : to).qstring();
        const QString destination = (forward ? to : from).qstring();
        if (QFileInfo::exists(source) && !marlet::moveFileDurably(source, destination))
            qDebug().noquote() << QStringLiteral("Failed to rename preview file %1 to %2").arg(source, destination);
    }
    return true;
}
