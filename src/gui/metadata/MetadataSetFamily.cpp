#include "MetadataSetFamily.h"

#include "CIptcData.h"
#include "CIptcDataSet.h"
#include "CIptcDataSetController.h"

QObject *MetadataSetFamily::createSet()
{
    return CIptcDataSet::createIptcDataSet();
}

bool MetadataSetFamily::addEntries(CIptcDataSetController *controller, const QList<QObject *> &entries,
                                   CIptcDataSet *set, int row)
{
    return controller->doAddIptcData(entries, set, row);
}

bool MetadataSetFamily::removeEntry(CIptcDataSetController *controller, const QString &setName, const QString &path)
{
    return controller->doRemoveIptcData(setName, path);
}
