#pragma once

#include "SortField.h"

#include <QList>
#include <QObject>

// The sort choices of the thumbnail browser, in the fixed order in which the sort combo lists
// them. The choice travels as an index into list(); the thumbnail filter reads the entry at that
// index. One registry per process, made on first use; used on the GUI thread only.
class SortFields : public QObject
{
    Q_OBJECT

public:
    // The index of the user's own order ("Custom").
    static constexpr int kCustom = 5;

    static SortFields *instance();

    // A copy of the list (implicitly shared, so cheap).
    QList<SortField> list() const { return m_list; }
    // Builds the list again, with the labels in the language installed now.
    void rebuildList();

public slots:
    void metadataUpdated();

signals:
    void listChanged();

private:
    SortFields();

    QList<SortField> m_list;
};
