#pragma once

#include <QAbstractItemModel>

class CRegionManager;
class SettingsLayer;
class SettingsRegion;

// The item model of the layer panel's tree: the hot version's layers at the top level, by
// position, and each layer's regions under it, one column of names with check boxes for the
// enabled state. It holds nothing of its own: every answer comes from the region manager and
// every edit in the tree (a name, a check box, a drop) goes to it as an undoable change. The
// internal pointer of an index is the layer interface (ILayer) of its live layer or region, so
// the panel resets the model (resetData) whenever the manager tells it the settings changed.
// GUI thread.
class CRegionDataModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    // The manager is not owned.
    explicit CRegionDataModel(CRegionManager *manager);
    ~CRegionDataModel() override;

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &index) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    // The edit role renames, the check-state role switches a layer or region on or off.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;
    Qt::DropActions supportedDropActions() const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // The index of the region when one is given, else of the layer, else an invalid index.
    QModelIndex createModelIndex(SettingsLayer *layer, SettingsRegion *region) const;
    // The whole model shows the manager's state anew.
    void resetData();

private:
    CRegionManager *m_manager;
};
