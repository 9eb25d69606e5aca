/*
 * Turns a drop of preset files or a removal of presets into lists of paths that the controller can
 * replay in either direction. The constructors read the items and the disk once; from then on redo
 * and undo hand the stored paths to the controller and pass on its answer. The move merely swaps
 * its two lists, while the removal learns its trash paths anew at every redo.
 */
#include "CPresetCommands.h"

#include "CPresetsController.h"
#include "CPresetsItem.h"

#include <QDir>
#include <QFileInfo>
#include <QObject>

CPresetsMoveCmd::CPresetsMoveCmd(CPresetsController *controller, CPresetsItem *target, const QList<QUrl> &urls, int)
    : m_controller(controller)
{
    if (!target || !target->isFolder()) {
        m_valid = false;
        return;
    }
    const QDir folder(target->filePath());
    if (!folder.exists()) {
        m_valid = false;
        return;
    }
    for (const QUrl &url : urls) {
        if (!url.isValid()) {
            m_valid = false;
            break;
        }
        const QFileInfo file(url.toLocalFile());
        if (!file.isFile() || file.suffix().toLower() != QLatin1String("xmp") || folder.exists(file.fileName())) {
            m_valid = false;
            break;
        }
        // Files of one name from two different folders both get this far, as neither is in the
        // target yet; the second rename then fails and doFileMove takes the first back.
        m_sources.append(file.filePath());
        m_destinations.append(folder.filePath(file.fileName()));
    }
    setText(m_sources.size() < 2 ? QObject::tr("move preset") : QObject::tr("move presets"));
}

bool CPresetsMoveCmd::redo()
{
    return m_controller->doFileMove(m_sources, m_destinations);
}

bool CPresetsMoveCmd::undo()
{
    return m_controller->doFileMove(m_destinations, m_sources);
}

CPresetRemoveCmd::CPresetRemoveCmd(CPresetsController *controller, const QList<CPresetsItem *> &items)
    : m_controller(controller)
{
    for (const CPresetsItem *item : prunePresets(items))
        m_itemPaths.append(item->filePath());
    setText(items.size() < 2 ? QObject::tr("remove preset") : QObject::tr("remove presets"));
}

QList<CPresetsItem *> CPresetRemoveCmd::prunePresets(const QList<CPresetsItem *> &items)
{
    QList<CPresetsItem *> kept;
    for (CPresetsItem *item : items) {
        bool inside = false;
        for (const CPresetsItem *above = item->parent(); above && !inside; above = above->parent())
            inside = items.contains(const_cast<CPresetsItem *>(above));
        if (!inside)
            kept.append(item);
    }
    return kept;
}

bool CPresetRemoveCmd::redo()
{
    // Each run gets its own trash paths, so those of an earlier run must not linger for undo.
    m_trashPaths.clear();
    return m_controller->doMoveToTrash(m_itemPaths, m_trashPaths);
}

bool CPresetRemoveCmd::undo()
{
    return m_controller->doRestoreFromTrash(m_itemPaths, m_trashPaths);
}
