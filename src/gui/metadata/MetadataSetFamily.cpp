/*
 * Binds the shared entry-set code to the metadata sets by plain forwarding: new objects come from
 * the static factories of CIptcDataSet and CIptcData, the mime types from the iptcdrag constants,
 * and edits go to the controller passed in, whose result is returned unchanged.
 */
#include "MetadataSetFamily.h"

#include "CIptcData.h"
#include "IptcDragData.h"
#include "CIptcDataSet.h"
#include "CIptcDataSetController.h"

QObject *MetadataSetFamily::createSet()
{
    return CIptcDataSet::createIptcDataSet();
}

QObject *MetadataSetFamily::createEntry()
{
    return CIptcData::createIptcData();
}

const char *MetadataSetFamily::entryMimeType()
{
    return iptcdrag::kFieldMimeType;
}

const char *MetadataSetFamily::setMimeType()
{
    return iptcdrag::kSetMimeType;
}

bool MetadataSetFamily::addDroppedEntries(CIptcDataSetController *controller, const QList<QObject *> &entries,
                                          CIptcDataSet *set, int row)
{
    return controller->addIptcData(entries, set, row);
}

bool MetadataSetFamily::moveDroppedEntries(CIptcDataSetController *controller, const QList<QObject *> &entries,
                                           CIptcDataSet *set, int row)
{
    return controller->moveIptcData(entries, set, row);
}

// Goes to doAddIptcData, not to the addIptcData that a drop uses, so the two stay separate entry
// points of the controller.
bool MetadataSetFamily::addEntries(CIptcDataSetController *controller, const QList<QObject *> &entries,
                                   CIptcDataSet *set, int row)
{
    return controller->doAddIptcData(entries, set, row);
}

bool MetadataSetFamily::removeEntry(CIptcDataSetController *controller, const QString &setName, const QString &path)
{
    return controller->doRemoveIptcData(setName, path);
}
