#pragma once

#include <QList>
#include <QMutex>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

class CIptcDataSetController;

// The metadata sets as field names, for readers off the GUI thread (the web gallery writer runs
// on the batch workers, while the sets are the GUI thread's): a copy of every set's name and
// field names, taken again on the GUI thread whenever the manager window's set model changes.
class IptcDataSetTable : public QObject
{
    Q_OBJECT

public:
    explicit IptcDataSetTable(CIptcDataSetController *controller);

    // The field names (the last part of each entry's path) of the first set of that name, else of
    // the first set; none when there is no set. Any thread.
    std::optional<QStringList> fieldsOf(const QString &set) const;

public slots:
    // Takes the copy again; GUI thread.
    void refresh();

private:
    CIptcDataSetController *m_controller;
    mutable QMutex m_mutex;
    QList<QPair<QString, QStringList>> m_sets;
};
