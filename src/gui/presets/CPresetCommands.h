#pragma once

#include "MCommand.h"

#include <QList>
#include <QStringList>
#include <QUrl>

class CPresetsController;
class CPresetsItem;

// The undoable move of dropped preset files into a preset folder. It keeps paths, never items:
// every step reloads the controller's tree. The controller must outlive it.
class CPresetsMoveCmd : public MCommand
{
public:
    // Refused (invalid) unless the target is an existing folder and every URL names an
    // existing ".xmp" file (any case) whose name the folder does not hold yet. The row has no
    // effect: the folder's order is by name.
    CPresetsMoveCmd(CPresetsController *controller, CPresetsItem *target, const QList<QUrl> &urls, int row);

    bool undo() override;
    bool redo() override;
    bool isValid() const { return m_valid; }

    const QStringList &sources() const { return m_sources; }
    const QStringList &destinations() const { return m_destinations; }

private:
    CPresetsController *m_controller;
    QStringList m_sources;
    QStringList m_destinations;
    bool m_valid = true;
};

// The undoable removal of presets and preset folders to the freedesktop trash; undo brings them
// back from there. A folder given with items inside it is removed once, as the folder.
class CPresetRemoveCmd : public MCommand
{
public:
    CPresetRemoveCmd(CPresetsController *controller, const QList<CPresetsItem *> &items);

    bool undo() override;
    bool redo() override;

    // The items none of whose ancestors is in the list, in the list's order.
    static QList<CPresetsItem *> prunePresets(const QList<CPresetsItem *> &items);

    const QStringList &itemPaths() const { return m_itemPaths; }
    const QStringList &trashPaths() const { return m_trashPaths; }

private:
    CPresetsController *m_controller;
    QStringList m_itemPaths;
    QStringList m_trashPaths;
};
