#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class CIptcData;
class CIptcDataManagerWidget;

// Owns the metadata field tree: every field a metadata set can hold, built from the field display
// when the Metadata Set Manager window is first shown and never stored. The list of fields is the
// program's: nothing adds, renames, moves or deletes a field. GUI thread only.
class CIptcDataController : public QObject
{
    Q_OBJECT

public:
    CIptcDataController();
    ~CIptcDataController() override;

    virtual CIptcData *getRoot() const { return m_root; }
    // The manager window, whose field model is told of insertions; null until set.
    virtual void setView(CIptcDataManagerWidget *view);
    virtual CIptcDataManagerWidget *view() const;
    // The node of the path (";TIFFTAG_MAKE" or the bare "TIFFTAG_MAKE"); the root for an empty
    // path; null for a path that names no field.
    virtual CIptcData *findIptcData(const QString &path) const;
    // Builds the fields, labelled "Group:Name" (the bare name without a display name).
    virtual bool loadIptcData();
    // The nodes (owned from here on) under the parent at the row (-1 appends), with the model's
    // notices.
    virtual void doAddIptcData(CIptcData *parent, const QList<CIptcData *> &nodes, int row);

public slots:
    // The field list cannot be extended.
    virtual void addChildIptcData() {}
    // The tree is rebuilt each run: nothing is stored.
    virtual bool saveIptcData() { return true; }

private:
    CIptcData *m_root;
    QPointer<CIptcDataManagerWidget> m_view;
};
