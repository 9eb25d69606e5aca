#pragma once

#include "EntrySet.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class CIptcData;

// A named, ordered list of metadata fields, as the HUD, the metadata panel and the web gallery
// show them. A set owns its entries: field nodes of no tree, each standing for the tree field its
// internal path names (";TIFFTAG_MAKE"). The controller links each entry to that field's parent
// and gives it the field's label.
//
// The stored properties are what the XML property scribe writes in metaDataSets.xml, in this
// order.
class CIptcDataSet : public QObject, public EntrySet<CIptcDataSet, CIptcData>
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName)
    Q_PROPERTY(QStringList iptcDataList READ entryPaths WRITE setEntryPaths)
    Q_PROPERTY(bool isExpanded READ isExpanded WRITE setExpanded)

public:
    explicit CIptcDataSet(const QString &name);
    // A deep copy: name, expanded flag and copies of the entries.
    explicit CIptcDataSet(const CIptcDataSet *other);
    ~CIptcDataSet() override;

    // A set with an empty name: the factory of the file and of drag data.
    static QObject *createIptcDataSet();
    // An entry of that name for a path read back.
    static CIptcData *makeEntry(const QString &name);

    // The entries under the metadata sets' names.
    int iptcDataCount() const { return entryCount(); }
    CIptcData *iptcData(int row) const { return entry(row); }
    const QList<CIptcData *> &fields() const { return entries(); }
    CIptcData *findIptcData(const QString &path) const { return findEntry(path); }
    void addIptcData(CIptcData *field) { addEntry(field); }
    void addIptcData(const QList<QObject *> &objects, int row) { addEntries(objects, row); }
    bool removeIptcData(CIptcData *field) { return removeEntry(field); }
    bool removeIptcData(const QString &path) { return removeEntry(path); }
    void removeIptcData(const QList<CIptcData *> &fields);
    QStringList iptcDataList() const { return entryPaths(); }
    void setIptcDataList(const QStringList &paths) { setEntryPaths(paths); }
};

extern template class EntrySet<CIptcDataSet, CIptcData>;
