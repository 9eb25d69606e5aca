// The layer tree model over the region manager: Qt's model checks while the settings change, the
// items' flags, the roles it answers and the edits it hands the manager, the payloads it makes and
// takes, a drop through a tree view, and a screenshot of the tree.

#include "RegionManagerTestSupport.h"

#include "CRegionDataModel.h"
#include "RegionMimeData.h"
#include "Screenshot.h"

#include <QAbstractItemModelTester>
#include <QTest>
#include <QTreeView>

namespace {

using namespace regionmanagertest;

// Checks the tree model from both sides: what it answers for an index, and what an edit or a drop
// through it does to the settings behind the region manager. The fixture joins the two with the
// view's update callback, so a refresh of the manager resets the model. Tests build their layers
// with makeLayers, act through the model, the manager or a real tree view, call settle, then
// compare the live settings, the undo stack and the model's rows. Because a refresh resets the
// model, an index taken before a change must be fetched again afterwards.
class CRegionDataModelTest : public RegionManagerTest
{
protected:
    void SetUp() override
    {
        // A skip or a fatal failure in the base set-up returns only from that function, so it has
        // to be asked for here before manager is used.
        RegionManagerTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        model = std::make_unique<CRegionDataModel>(manager.get());
        // As the layer panel does on every refresh.
        view.onUpdate = [this] { model->resetData(); };
        // Comes after the callback is in place, so the refresh that follows the version becoming
        // hot already reaches the model.
        makeHot();
    }
    void TearDown() override
    {
        // The callback dereferences model, so it is unhooked first: a refresh during the base
        // tear-down then no longer reaches the model, which is let go last.
        view.onUpdate = nullptr;
        RegionManagerTest::TearDown();
        model.reset();
    }

    // Main layer, heal/clone layer at 1 (a polygon clone and a circle clone), "Sky" (id 1) at 2
    // with two circles and a polygon, "Shade" (id 2, disabled) at 3 with a disabled circle.
    void makeLayers()
    {
        // Ids and positions differ on purpose: Sky has id 1 but stands at position 2, so a test
        // that mixes up the two lands on the heal/clone layer.
        SettingsLayer *heal = layerRecord(Settings::kCloneLayerID, 1, QStringLiteral("Heal/Clone Layer"));
        heal->addRegion(polygonClone(0, 0));
        heal->addRegion(circleClone(1, 1));
        SettingsLayer *sky = layerRecord(1, 2, QStringLiteral("Sky"));
        SettingsRegion *sun = circle(0, 0);
        sun->setName(QStringLiteral("Sun"));
        sky->addRegion(sun);
        sky->addRegion(circle(1, 1));
        sky->addRegion(polygon(2, 2));
        SettingsLayer *shade = layerRecord(2, 3, QStringLiteral("Shade"));
        SettingsRegion *off = circle(0, 0);
        off->setEnabled(false);
        shade->addRegion(off);
        shade->setEnabled(false);
        // The second argument names the current layer by id, so 1 is Sky and not the layer at
        // position 1.
        apply(changeOf({heal, sky, shade}, 1));
    }

    // Takes the layer's position, which is its row, and not its id: layerIndex(3) is Shade, whose
    // id is 2.
    QModelIndex layerIndex(int position) const { return model->index(position, 0); }
    QModelIndex regionIndex(int layerPosition, int position) const
    {
        return model->index(position, 0, layerIndex(layerPosition));
    }

    std::unique_ptr<CRegionDataModel> model;
};

TEST_F(CRegionDataModelTest, PassesQtsModelChecksWhileTheSettingsChange)
{
    // With Fatal reporting the tester aborts the test at the first broken model rule. It listens
    // to the model's signals, so it has to exist before the first change.
    QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    makeLayers();
    EXPECT_EQ(model->rowCount(), 4);
    manager->addLayer();
    settle();
    manager->deleteRegion(manager->getRegion(manager->getLayer(2), 1));
    settle();
    // mimeData hands its payload to the caller. The temporary unique_ptr lives until the end of
    // the whole statement, so the payload outlasts the dropMove call that reads it.
    manager->dropMove(std::unique_ptr<RegionMimeData>(
                              static_cast<RegionMimeData *>(model->mimeData({layerIndex(4)})))
                              .get(),
                      2, 0, nullptr);
    settle();
    manager->deleteLayer(manager->getLayer(3));
    settle();
    Commander::the()->undo();
    settle();
    // Four rows at first, five after addLayer, four after deleteLayer and five again after its
    // undo; the region's deletion and the layer's move leave the number of rows alone.
    EXPECT_EQ(model->rowCount(), 5);
    Commander::the()->setHotness(AssetPtr<VersionAsset>());
    EXPECT_EQ(model->rowCount(), 0);
}

TEST_F(CRegionDataModelTest, ItemsAndTheirFlags)
{
    makeLayers();
    EXPECT_EQ(model->columnCount(), 1);
    EXPECT_EQ(model->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Name"));
    EXPECT_FALSE(model->headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());
    EXPECT_EQ(model->mimeTypes(), QStringList{RegionMimeData::regionMimeType()});
    EXPECT_EQ(model->supportedDropActions(), Qt::MoveAction);

    struct Case {
        const char *name;
        QModelIndex index;
        int flags;
    };
    // The numbers are sums of Qt::ItemFlag values: selectable 1, editable 2, drag 4, drop 8,
    // checkable 16, enabled 32. The main layer's 33 is 32 + 1, so it can't be renamed, ticked or
    // dragged. The heal/clone layer's 59 is 63 without drag, and a region's 55 is 63 without drop.
    // The root's 8 lets layers be dropped between the top rows.
    const QList<Case> cases = {
        {"the root", QModelIndex(), 8},
        {"the main layer", layerIndex(0), 33},
        {"the heal/clone layer", layerIndex(1), 59},
        {"an adjustment layer", layerIndex(2), 63},
        {"a region", regionIndex(2, 1), 55},
        {"a clone region", regionIndex(1, 0), 55},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(int(model->flags(c.index)), c.flags);
    }

    // Rows and parents.
    EXPECT_FALSE(model->index(4, 0).isValid());
    EXPECT_FALSE(model->index(0, 1).isValid());
    // Regions are leaves, so an index asked for below one is invalid.
    EXPECT_FALSE(model->index(0, 0, regionIndex(2, 0)).isValid());
    EXPECT_EQ(model->rowCount(regionIndex(2, 0)), 0);
    EXPECT_EQ(model->rowCount(layerIndex(2)), 3);
    EXPECT_EQ(model->parent(regionIndex(2, 2)), layerIndex(2));
    EXPECT_FALSE(model->parent(layerIndex(2)).isValid());
    // Without a region the index is the layer's own; with one it is the region's row below that
    // layer.
    EXPECT_EQ(model->createModelIndex(manager->getLayer(2), nullptr), layerIndex(2));
    EXPECT_EQ(model->createModelIndex(manager->getLayer(2), manager->getRegion(manager->getLayer(2), 1)),
              regionIndex(2, 1));
    EXPECT_FALSE(model->createModelIndex(nullptr, nullptr).isValid());
}

TEST_F(CRegionDataModelTest, RolesItAnswers)
{
    makeLayers();
    EXPECT_EQ(model->data(layerIndex(0)).toString(), QStringLiteral("Main Layer"));
    // No check state at all, rather than unchecked, so a view draws no box; this agrees with the
    // missing checkable flag.
    EXPECT_FALSE(model->data(layerIndex(0), Qt::CheckStateRole).isValid());
    EXPECT_EQ(model->data(layerIndex(2), Qt::EditRole).toString(), QStringLiteral("Sky"));
    EXPECT_EQ(model->data(layerIndex(2), Qt::CheckStateRole).toInt(), int(Qt::Checked));
    EXPECT_EQ(model->data(layerIndex(3), Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    EXPECT_EQ(model->data(regionIndex(2, 0)).toString(), QStringLiteral("Sun"));
    EXPECT_EQ(model->data(regionIndex(2, 0), Qt::CheckStateRole).toInt(), int(Qt::Checked));
    EXPECT_EQ(model->data(regionIndex(3, 0), Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    EXPECT_FALSE(model->data(regionIndex(2, 0), Qt::ToolTipRole).isValid());
    EXPECT_FALSE(model->data(QModelIndex()).isValid());
}

TEST_F(CRegionDataModelTest, EditsInTheTreeReachTheManager)
{
    makeLayers();
    struct Case {
        const char *name;
        // A function rather than a stored index, because the edit of the case before has reset the
        // model and old indexes no longer hold.
        std::function<QModelIndex()> index;
        QVariant value;
        int role;
        QString text;
    };
    // The check state comes once as an int and once as the Qt::CheckState enum, and both must
    // work. The texts of the renames carry the old name, and the unnamed circle goes by its
    // generic name.
    const QList<Case> cases = {
        {"untick a layer", [this] { return layerIndex(2); }, int(Qt::Unchecked), Qt::CheckStateRole, "Disable Layer: Sky"},
        {"tick a region", [this] { return regionIndex(3, 0); }, QVariant::fromValue(Qt::Checked), Qt::CheckStateRole,
         "Enable Region: " + CircularSettingsRegion().genericName().qstring()},
        {"rename a region", [this] { return regionIndex(2, 0); }, QStringLiteral("Moon"), Qt::EditRole,
         "Change Region Name: Sun"},
        {"rename a layer", [this] { return layerIndex(3); }, QStringLiteral("Shadow"), Qt::EditRole,
         "Change Layer Name: Shade"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString before = packet();
        EXPECT_TRUE(model->setData(c.index(), c.value, c.role));
        settle();
        EXPECT_EQ(lastCommandText(), c.text);
        // Undoing here also brings back the starting settings for the next case, which is why the
        // first region is called Sun again after the loop.
        expectUndoGives(before);
    }
    EXPECT_EQ(model->data(regionIndex(2, 0)).toString(), QStringLiteral("Sun"));

    // The display role, and no item, change nothing.
    Commander::the()->clear();
    EXPECT_FALSE(model->setData(regionIndex(2, 0), QStringLiteral("Moon"), Qt::DisplayRole));
    EXPECT_FALSE(model->setData(QModelIndex(), QStringLiteral("Moon"), Qt::EditRole));
    EXPECT_EQ(Commander::the()->count(), 0);
}

TEST_F(CRegionDataModelTest, PayloadsItMakesAndTakes)
{
    makeLayers();
    EXPECT_EQ(model->mimeData({}), nullptr);
    std::unique_ptr<QMimeData> dragged(model->mimeData({regionIndex(2, 1)}));
    auto *regions = qobject_cast<RegionMimeData *>(dragged.get());
    ASSERT_NE(regions, nullptr);
    ASSERT_EQ(regions->regionData().size(), 1);
    // The payload records the layer's position, 2, and not Sky's id, 1.
    EXPECT_EQ(regions->regionData()[0].parentPosition(), 2);

    // A copy, a payload of another class listing the type, a region as parent: refused.
    EXPECT_FALSE(model->dropMimeData(regions, Qt::CopyAction, -1, 0, layerIndex(3)));
    QMimeData foreign;
    foreign.setData(RegionMimeData::regionMimeType(), QByteArray("1 1 1 2"));
    ASSERT_TRUE(foreign.hasFormat(RegionMimeData::regionMimeType()));
    EXPECT_FALSE(model->dropMimeData(&foreign, Qt::MoveAction, -1, 0, layerIndex(3)));
    EXPECT_FALSE(model->dropMimeData(regions, Qt::MoveAction, -1, 0, regionIndex(3, 0)));
    EXPECT_EQ(Commander::the()->count(), 0);

    // Row -1 with a valid parent is Qt's way of saying that the drop fell on the item itself and
    // not between its children.
    EXPECT_TRUE(model->dropMimeData(regions, Qt::MoveAction, -1, 0, layerIndex(3)));
    settle();
    EXPECT_EQ(lastCommandText(), QStringLiteral("Move region"));
    // Looked up by id: 2 is Shade, the layer at position 3, which held one circle before the drop.
    EXPECT_EQ(live()->layerByID(2)->numRegions(), 2);
}

TEST_F(CRegionDataModelTest, ADropOnATreeViewMovesTheRegion)
{
    makeLayers();
    QTreeView tree;
    tree.setModel(model.get());
    tree.setDragDropMode(QAbstractItemView::DragDrop);
    tree.setSelectionMode(QAbstractItemView::SingleSelection);
    tree.resize(320, 360);
    tree.expandAll();
    tree.show();
    // The item rectangles below and the drag events need a view that is laid out and on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));

    std::unique_ptr<QMimeData> dragged(model->mimeData({regionIndex(2, 0)}));
    const QRect target = tree.visualRect(layerIndex(3));
    ASSERT_TRUE(target.isValid());
    // The centre of the row means a drop on Shade itself, not above or below it. The events only
    // borrow the payload, which dragged keeps alive to the end of the test.
    QDropEvent drop(QPointF(target.center()), Qt::MoveAction, dragged.get(), Qt::LeftButton, Qt::NoModifier);
    // As a drag over the view ends: entering, moving to the target, dropping.
    QDragEnterEvent enter(target.center(), Qt::MoveAction, dragged.get(), Qt::LeftButton, Qt::NoModifier);
    // Drag events go to the viewport, since a scroll area receives them there and not on its
    // frame.
    QCoreApplication::sendEvent(tree.viewport(), &enter);
    QDragMoveEvent move(target.center(), Qt::MoveAction, dragged.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(tree.viewport(), &move);
    // Stops here if the view turned the target down, as the drop after it would then say nothing
    // about the model.
    ASSERT_TRUE(move.isAccepted());
    QCoreApplication::sendEvent(tree.viewport(), &drop);
    settle();
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(lastCommandText(), QStringLiteral("Move region"));
    // The sun is the last region of Shade now, under the next id there.
    const SettingsLayer *shade = live()->layerByID(2);
    ASSERT_EQ(shade->numRegions(), 2);
    EXPECT_EQ(shade->regionByPos(1)->name().qstring(), QStringLiteral("Sun"));
    // Shade already held region 0, so the moved circle, also 0 in Sky, becomes 1.
    EXPECT_EQ(shade->regionByPos(1)->regionID(), 1);
    EXPECT_EQ(live()->layerByID(1)->numRegions(), 2);
    tree.expandAll();
    EXPECT_EQ(model->rowCount(layerIndex(3)), 2);
}

// Compares no pixels: it passes once the window is exposed and saveScreenshot returns something
// that isn't empty.
TEST_F(CRegionDataModelTest, Screenshot)
{
    makeLayers();
    QTreeView tree;
    tree.setModel(model.get());
    tree.resize(300, 330);
    tree.expandAll();
    // Makes Sun the current item, so the picture shows a highlighted row too.
    tree.setCurrentIndex(regionIndex(2, 0));
    tree.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
    EXPECT_FALSE(lumoratest::saveScreenshot(&tree, QStringLiteral("CRegionDataModel")).isEmpty());
}

} // namespace
