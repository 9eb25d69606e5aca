#pragma once

#include <QList>
#include <QMimeData>
#include <QModelIndex>

class CRegionManager;

// The payload of a drag of layers and regions in the layer panel's tree: the dragged rows by
// position and id under the program's own MIME type. It carries no bytes: the drop side casts
// the drag's data object back to this class, so only a drag inside the program carries it.
class RegionMimeData : public QMimeData
{
    Q_OBJECT

public:
    // One dragged row.
    class RegionInfo
    {
    public:
        // A layer when the parent position is -1, else a region of the layer at that position.
        RegionInfo(int position, int id, int parentPosition)
            : m_position(position), m_id(id), m_type(parentPosition == -1 ? 0 : 1), m_parentPosition(parentPosition)
        {
        }
        // A layer: its layer position; a region: its position in its layer.
        int position() const { return m_position; }
        // The layer id or the region id.
        int id() const { return m_id; }
        // 0 a layer, 1 a region.
        int type() const { return m_type; }
        // A region: the position of its layer; a layer: -1.
        int parentPosition() const { return m_parentPosition; }

    private:
        int m_position;
        int m_id;
        int m_type;
        int m_parentPosition;
    };

    RegionMimeData();
    ~RegionMimeData() override;

    // "application/marlet-region-list"
    static QString regionMimeType();

    // Replaces the rows with those of the model indexes, in their order. Rows that are neither a
    // layer nor a region, and regions that no layer of the manager holds, add nothing.
    void setRegionData(const QList<QModelIndex> &indexes, CRegionManager *manager);
    const QList<RegionInfo> &regionData() const { return m_regions; }

    // QMimeData's, with the region type first while rows are held.
    QStringList formats() const override;
    // The region type (in any letter case) while rows are held; other types as QMimeData.
    bool hasFormat(const QString &mimeType) const override;

private:
    QList<RegionInfo> m_regions;
};
