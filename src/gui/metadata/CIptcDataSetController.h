#pragma once

#include "EntrySetList.h"
#include "MetadataSetFamily.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class CIptcData;
class CIptcDataController;
class CIptcDataManagerWidget;
class CIptcDataSet;
class CIptcDataSetModel;

// Owns the metadata sets of the application, reads them from and writes them to the metadata-set
// file, turns the user's gestures into undoable commands on the application command stack and
// carries out the changes those commands ask for (the direct operations, do... and setItem...),
// which notify the set model of the manager window. GUI thread only. The list of sets, its file
// and the gestures on whole sets are the shared set list's (EntrySetList.h).
//
// The entries are matched with the field tree (labels, parent links; entries whose fields the
// tree lacks are dropped) when the manager window is first shown, which builds the tree, and
// after each addition. Before that an entry read from the file has only its name and path.
//
// The file is the user home's "locale/<language code>/metaDataSets.xml", read once when the
// controller is made. A file there that cannot be read is moved aside and the user is told, as
// the keyword files are; should the move fail, saves to the file are refused for this run.
class CIptcDataSetController : public QObject, public EntrySetList<MetadataSetFamily>
{
    Q_OBJECT

public:
    // The metadata-set file of the user home and the interface language.
    explicit CIptcDataSetController(CIptcDataController *fields);
    // The given file instead.
    CIptcDataSetController(CIptcDataController *fields, const QString &file);
    ~CIptcDataSetController() override;

    static QString iptcDataSetFile();
    CIptcDataController *iptcDataController() const { return m_fields; }

    virtual void setView(CIptcDataManagerWidget *view);
    virtual CIptcDataManagerWidget *managerView() const;

    // --- Gestures beside the set list's: each builds a command and pushes it ---
    // Dropped fields (owned from here on) for the set at the row (-1 appends); false, with them
    // deleted, when refused.
    virtual bool addIptcData(const QList<QObject *> &fields, CIptcDataSet *set, int row);
    // An entry stands for a field of the tree: moving it means nothing. False.
    virtual bool moveIptcData(const QList<QObject *> &fields, CIptcDataSet *set, int row);
    virtual void synchronizeIptcData();
    // Re-sent to the views that show a set, after the display preferences that choose it changed.
    virtual void preferencesChanged();

    // --- Direct operations: what the commands' redo and undo call ---
    // The set (owned from here on) at the row; outside the list it is appended.
    virtual void doAddSet(CIptcDataSet *set, int row);
    virtual bool doRemoveSet(CIptcDataSet *set);
    // The entries (owned from here on) at the row of the set (-1 appends).
    virtual bool doAddIptcData(const QList<QObject *> &fields, CIptcDataSet *set, int row);
    // The first entry of the path in the first set of the name.
    virtual bool doRemoveIptcData(const QString &setName, const QString &path);
    virtual void setItemName(CIptcDataSet *set, const QString &name);

    // Links the set's entries to the tree and gives them its labels; entries whose fields the
    // tree lacks are dropped.
    virtual void synchronizeSet(CIptcDataSet *set);

signals:
    void setCountChanged(int n);
    // The set's name changed from the old one.
    void setNameChanged(CIptcDataSet *pSet, QString sOldName);
    void setDataChanged(CIptcDataSet *pSet);
    void preferenceChanged();

private:
    void start();
    CIptcDataSetModel *setModel() const override;
    QTreeView *setsTree() const override;
    bool removeEntry(CIptcDataSet *set, CIptcData *entry);

    CIptcDataController *m_fields;
    QPointer<CIptcDataManagerWidget> m_view;
};

extern template class EntrySetList<MetadataSetFamily>;
