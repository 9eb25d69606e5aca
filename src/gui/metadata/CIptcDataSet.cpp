/*
 * Creates metadata sets and their entries, either by name or as a copy of another set that shares
 * no entry with it.
 */
#include "CIptcDataSet.h"

#include "CIptcData.h"

template class EntrySet<CIptcDataSet, CIptcData>;

CIptcDataSet::CIptcDataSet(const QString &name) : EntrySet(name) {}

CIptcDataSet::CIptcDataSet(const CIptcDataSet *other) : EntrySet(QString())
{
    if (!other)
        return;
    setName(other->name());
    setExpanded(other->isExpanded());
    // Each entry is copied deeply and has no label until it is synchronised with the field tree.
    for (const CIptcData *field : other->fields())
        addIptcData(new CIptcData(field));
}

CIptcDataSet::~CIptcDataSet() = default;

QObject *CIptcDataSet::createIptcDataSet()
{
    return new CIptcDataSet(QString());
}

CIptcData *CIptcDataSet::makeEntry(const QString &name)
{
    return new CIptcData(name, nullptr);
}

void CIptcDataSet::removeIptcData(const QList<CIptcData *> &fields)
{
    for (CIptcData *field : fields)
        removeIptcData(field);
}
