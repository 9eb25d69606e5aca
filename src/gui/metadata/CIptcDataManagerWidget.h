#pragma once

#include "EntrySetWindow.h"

#include <QList>
#include <QModelIndexList>

#include <functional>
#include <memory>

class CIptcData;
class CIptcDataManager;
class CIptcDataModel;
class CIptcDataProxyModel;
class CIptcDataSetModel;
class QAction;
class QTreeView;
class Ui_IptcDataManager;

// The Metadata Set Manager window: the metadata fields on the left, sorted by label, and the
// metadata sets on the right with two small buttons to add a set and remove the selected sets and
// entries. Fields are dragged into a set; sets are renamed in place and reordered by drag and drop.
// The edits are the set controller's commands on the application command stack, whose Undo and
// Redo the window takes from the main window at its first show, which also builds the field list
// and matches the sets against it. Leaving the window saves the sets file; its size is kept under
// "IptcManagerWidget".
class CIptcDataManagerWidget : public EntrySetWindow
{
    Q_OBJECT

public:
    CIptcDataManagerWidget(QWidget *parent, CIptcDataManager *manager);
    // Saves the sets file when its content changed.
    ~CIptcDataManagerWidget() override;

    // The main window's Undo and Redo actions, which the start-up installs; the window goes without
    // them when none is installed.
    static std::function<QList<QAction *>()> &commandActions();

    CIptcDataModel *iptcDataModel() const { return m_fieldModel.get(); }
    CIptcDataProxyModel *iptcDataProxy() const { return m_proxy; }
    CIptcDataSetModel *setsModel() const { return m_setModel.get(); }
    QTreeView *iptcDataTreeView() const;
    QModelIndexList selectedIptcDataRows() const;
    // Forwarded to the field model's change notice.
    void dataChanged(CIptcData *first, CIptcData *last);

    // Applies the stored expanded flags to the trees, without writing them back.
    void expandIptcData();
    void expandIptcData(CIptcData *field);
    void expandSets();

public slots:
    void addIptcData() {}
    void addChildIptcData();
    void removeIptcData() {}
    void saveIptcData();
    void addSet();
    void removeSets();
    void expandedIptcData(const QModelIndex &index);
    void collapsedIptcData(const QModelIndex &index);
    void expandedSet(const QModelIndex &index);
    void collapsedSet(const QModelIndex &index);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void saveOnLeaving() override { saveIptcData(); }
    CIptcData *fieldOfRow(const QModelIndex &proxyIndex) const;

    std::unique_ptr<Ui_IptcDataManager> m_ui;
    CIptcDataManager *m_manager;
    std::unique_ptr<CIptcDataModel> m_fieldModel;
    CIptcDataProxyModel *m_proxy;
    std::unique_ptr<CIptcDataSetModel> m_setModel;
    bool m_firstShow = true;
};
