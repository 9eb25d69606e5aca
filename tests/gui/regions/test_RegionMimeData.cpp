// The drag payload of layers and regions: its records from the tree's rows, and the MIME type it
// offers only while it holds some.

#include "RegionManagerTestSupport.h"

#include "CRegionDataModel.h"
#include "RegionMimeData.h"

namespace {

using namespace regionmanagertest;

using RegionMimeDataTest = RegionManagerTest;

TEST_F(RegionMimeDataTest, RecordsFollowTheRowsInTheirOrder)
{
    makeHot();
    SettingsLayer *one = layerRecord(1, 1);
    SettingsLayer *four = layerRecord(4, 2);
    four->addRegion(circle(3, 0));
    four->addRegion(polygon(7, 1));
    apply(changeOf({one, four}));
    CRegionDataModel model(manager.get());
    SettingsLayer *layer = manager->getLayer(2);
    ASSERT_EQ(layer->layerID(), 4);
    const std::unique_ptr<SettingsRegion> stray(circle(0, 0));

    RegionMimeData data;
    data.setRegionData({model.createModelIndex(layer, layer->regionByID(7)), model.createModelIndex(layer, nullptr),
                        QModelIndex(), model.createModelIndex(nullptr, stray.get())},
                       manager.get());
    // The row without an item and the region no layer holds add nothing.
    ASSERT_EQ(data.regionData().size(), 2);
    const RegionMimeData::RegionInfo &region = data.regionData()[0];
    EXPECT_EQ(region.position(), 1);
    EXPECT_EQ(region.id(), 7);
    EXPECT_EQ(region.type(), 1);
    EXPECT_EQ(region.parentPosition(), 2);
    const RegionMimeData::RegionInfo &dragged = data.regionData()[1];
    EXPECT_EQ(dragged.position(), 2);
    EXPECT_EQ(dragged.id(), 4);
    EXPECT_EQ(dragged.type(), 0);
    EXPECT_EQ(dragged.parentPosition(), -1);

    // Filling again replaces the records.
    data.setRegionData({model.createModelIndex(manager->getLayer(1), nullptr)}, manager.get());
    ASSERT_EQ(data.regionData().size(), 1);
    EXPECT_EQ(data.regionData()[0].id(), 1);
}

TEST(RegionMimeDataFormats, OffersItsTypeOnlyWhileItHoldsRecords)
{
    const QString type = RegionMimeData::regionMimeType();
    EXPECT_EQ(type, QStringLiteral("application/marlet-region-list"));

    RegionMimeData empty;
    empty.setText(QStringLiteral("text"));
    EXPECT_FALSE(empty.hasFormat(type.toUpper()));
    EXPECT_FALSE(empty.hasFormat(type));
    EXPECT_FALSE(empty.formats().contains(type));
    EXPECT_TRUE(empty.hasFormat(QStringLiteral("text/plain")));

    // Filled through a layer's row of a model without rows of its own.
    SettingsLayer layer;
    layer.setLayerID(4);
    layer.setLayerPos(2);
    class OneRowModel : public QAbstractListModel
    {
    public:
        explicit OneRowModel(ILayer *item) : m_item(item) {}
        int rowCount(const QModelIndex &) const override { return 1; }
        QVariant data(const QModelIndex &, int) const override { return {}; }
        QModelIndex row() const { return createIndex(0, 0, m_item); }

    private:
        ILayer *m_item;
    } model(&layer);
    RegionMimeData filled;
    filled.setText(QStringLiteral("text"));
    filled.setRegionData({model.row()}, nullptr);
    ASSERT_EQ(filled.regionData().size(), 1);
    EXPECT_TRUE(filled.hasFormat(type.toUpper()));
    EXPECT_TRUE(filled.hasFormat(type));
    EXPECT_EQ(filled.formats(), (QStringList{type, QStringLiteral("text/plain")}));
    // No bytes travel under the type.
    EXPECT_TRUE(filled.data(type).isEmpty());
}

} // namespace
