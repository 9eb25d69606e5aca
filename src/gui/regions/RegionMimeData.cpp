/*
 * Turns dragged tree rows into plain records of position and id, so the payload holds no pointers
 * to layers or regions. The format queries depend on whether any record was kept: a drag whose
 * rows were all skipped does not offer the region type.
 */
#include "RegionMimeData.h"

#include "CRegionManager.h"
#include "Settings.h"

RegionMimeData::RegionMimeData() = default;

RegionMimeData::~RegionMimeData() = default;

QString RegionMimeData::regionMimeType()
{
    return QStringLiteral("application/marlet-region-list");
}

void RegionMimeData::setRegionData(const QList<QModelIndex> &indexes, CRegionManager *manager)
{
    m_regions.clear();
    for (const QModelIndex &index : indexes) {
        // The tree model's rows point at the layer interface of their layer or region.
        auto *item = static_cast<ILayer *>(index.internalPointer());
        if (!item)
            continue;
        if (auto *layer = dynamic_cast<SettingsLayer *>(item)) {
            // A parent position of -1 marks a layer: layer 5 at position 2 becomes (2, 5, -1),
            // whose type() is 0.
            m_regions.append(RegionInfo(layer->layerPos(), layer->layerID(), -1));
        } else if (auto *region = dynamic_cast<SettingsRegion *>(item)) {
            // The record needs the position of the region's layer, which the manager looks up.
            // With a null manager regions are skipped, while layers are still added.
            SettingsLayer *holder = manager ? manager->layerForRegion(region) : nullptr;
            if (holder)
                m_regions.append(RegionInfo(region->regionPos(), region->regionID(), holder->layerPos()));
        }
    }
}

QStringList RegionMimeData::formats() const
{
    QStringList all = QMimeData::formats();
    if (!m_regions.isEmpty())
        all.prepend(regionMimeType());
    return all;
}

bool RegionMimeData::hasFormat(const QString &mimeType) const
{
    if (mimeType.compare(regionMimeType(), Qt::CaseInsensitive) == 0)
        return !m_regions.isEmpty();
    return QMimeData::hasFormat(mimeType);
}
