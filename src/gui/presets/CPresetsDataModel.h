#pragma once

#include "ItemTreeModel.h"

#include <QIcon>

#include "CPresetsItem.h"

class CPresetsController;

// The item model through which tree views show a presets controller's tree: column 0 the
// items' display names (folders with the folder icon), column 1 a check box putting a preset
// into the presets menu. The invalid index stands for the root, which is never shown. Names are
// edited in place and presets dragged as "text/uri-list" file URLs in manage mode; drops on a
// folder move preset files there through an undoable command. The model owns its controller.
// GUI thread only.
class CPresetsDataModel : public ItemTreeModel<CPresetsItem>
{
    Q_OBJECT

public:
    explicit CPresetsDataModel(CPresetsController *controller, QObject *parent = nullptr);
    ~CPresetsDataModel() override;

    CPresetsController *controller() const { return m_controller; }

    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QStringList mimeTypes() const override;
    Qt::DropActions supportedDropActions() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;

    // What the controller calls to keep the views in step with its tree (with createModelIndex).
    // Both items given: their rows changed; else the whole tree.
    void dataChanged(CPresetsItem *first, CPresetsItem *last);
    void beginRemove(CPresetsItem *item);
    void endRemove();
    void beginInsert(CPresetsItem *parent, int first, int last);
    void endInsert();
    // Frames a reload, during which the items the indexes point to are replaced.
    void beginReset();
    void endReset();

protected:
    CPresetsItem *treeRoot() const override;

private:
    CPresetsController *m_controller;
    QIcon m_folderIcon;
};
