#pragma once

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
class CIptcDataSet : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName)
    Q_PROPERTY(QStringList iptcDataList READ iptcDataList WRITE setIptcDataList)
    Q_PROPERTY(bool isExpanded READ isExpanded WRITE setExpanded)

public:
    explicit CIptcDataSet(const QString &name);
    // A deep copy: name, expanded flag and copies of the entries.
    explicit CIptcDataSet(const CIptcDataSet *other);
    ~CIptcDataSet() override;
    CIptcDataSet(const CIptcDataSet &) = delete;
    CIptcDataSet &operator=(const CIptcDataSet &) = delete;

    // A set with an empty name: the factory of the file and of drag data.
    static QObject *createIptcDataSet();

    QString name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded) { m_expanded = expanded; }

    int iptcDataCount() const { return int(m_fields.size()); }
    CIptcData *iptcData(int row) const;
    const QList<CIptcData *> &fields() const { return m_fields; }
    int row(const CIptcData *field) const;
    // The first entry whose internal path is the path.
    CIptcData *findIptcData(const QString &path) const;
    // Appends the entry (owned from here on); null is ignored.
    void addIptcData(CIptcData *field);
    // Inserted in their order at the row, appended when the row is not inside the list; objects
    // that are not fields are skipped.
    void addIptcData(const QList<QObject *> &objects, int row);
    // Removes every occurrence of the entry and deletes it.
    bool removeIptcData(CIptcData *field);
    bool removeIptcData(const QString &path);
    void removeIptcData(const QList<CIptcData *> &fields);

    QStringList iptcDataList() const;
    // Replaces the entries by new ones for the paths, named after their last part.
    void setIptcDataList(const QStringList &paths);

private:
    QString m_name;
    bool m_expanded = false;
    QList<CIptcData *> m_fields;
};
