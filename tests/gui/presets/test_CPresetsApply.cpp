// Applying and adding presets over test catalogues whose versions are rows written by sqlite3.

#include "BulkSettingsTestSupport.h"

#include "AssetManager.h"
#include "CPresetsController.h"
#include "CPresetsItem.h"
#include "PresetsViewDouble.h"
#include "SelectionList.h"
#include "SettingsAsset.h"
#include "SettingsReach.h"
#include "VersionAsset.h"

#include <QDir>

#include <memory>

using namespace bulktest;

namespace {

// Fixture wiring view, controller and model over a real catalog. The controller is given the view,
// the model is given the controller, and the view is then pointed at the model. The versions a
// preset goes to come from m_selection, through the hook set in SetUp().
class PresetsApplyTest : public BulkSettingsTest
{
public:
    void SetUp() override
    {
        BulkSettingsTest::SetUp();
        // A skip or a fatal failure in the base's SetUp() returns only from that function, so it
        // has to be asked for here before going on.
        if (IsSkipped() || HasFatalFailure())
            return;
        m_presets = CPresetsController::presetsHome();
        // Presets left by an earlier test would change names and row counts, so the folder is
        // emptied before a controller can load it.
        QDir(m_presets).removeRecursively();
        // The lambda captures this fixture, so TearDown() has to take it out again: the neighbours
        // object outlives the test.
        CommanderNeighbours::installed().thumbnailSelection = [this] { return &m_selection; };
        m_model = std::make_unique<CPresetsDataModel>(new CPresetsController(&m_view));
        m_view.model = m_model.get();
    }
    void TearDown() override
    {
        m_model.reset();
        Commander::the()->setHotness(AssetPtr<VersionAsset>());
        CommanderNeighbours::installed().thumbnailSelection = nullptr;
        QDir(m_presets).removeRecursively();
        BulkSettingsTest::TearDown();
    }
    CPresetsController &controller() { return *m_model->controller(); }
    // Replaces the whole selection within one beginChange/endChange pair. Records are numbered
    // from 1 in the order given, so two versions get 1 and 2; an empty list leaves nothing
    // selected.
    void select(const QList<DbID> &versions)
    {
        m_selection.beginChange();
        m_selection.setList({});
        for (int n = 0; const DbID &version : versions) {
            SelectionRecord record(HID(version.database(), ++n), DbID(version.database(), 7), version);
            m_selection.addItem(record);
        }
        m_selection.endChange();
    }
    // A preset file written under the presets folder from the settings, with the tree reloaded.
    CPresetsItem *preset(const QString &name, Settings *settings)
    {
        // The name is passed by pointer because addSettings() also accepts null, and then picks an
        // untitled name itself.
        CPresetsItem *item = controller().addSettings(settings, &name);
        EXPECT_NE(item, nullptr);
        return item;
    }
    QString m_presets;
    SelectionList m_selection;
    // The controller keeps working with this object's address, so the view has to outlive m_model;
    // being declared earlier, it is destroyed later.
    PresetsViewDouble m_view;
    std::unique_ptr<CPresetsDataModel> m_model;
};

// The preset: a layered option (kelvin) and one that only the main layer holds (rating).
Settings *warmAndRated()
{
    auto *settings = new Settings(true);
    settings->mainLayer()->options()->setInt(QStringLiteral("kelvin"), 0, 6100);
    settings->mainLayer()->options()->setInt(QStringLiteral("rating"), 0, 4);
    return settings;
}

// A change that adds the adjustment layer 2 ("Dodge", at position 1) and makes it current.
Settings onLayer2()
{
    Settings change(false);
    auto *layer = new SettingsLayer;
    layer->setLayerID(2);
    layer->setLayerPos(1);
    layer->setName(MString("Dodge"));
    layer->setOptions(new OptionList(true));
    change.addLayer(layer);
    // This decides where a preset lands when a single version is the target: its layered options
    // go to the current layer.
    change.setCurrentLayer(2);
    return change;
}

// Rows of the second list that the first lacks. A changed value counts as a new row, and rows that
// vanished do not show, so callers swap the arguments to find those.
QStringList added(const QStringList &before, const QStringList &after)
{
    QStringList rows;
    for (const QString &row : after)
        if (!before.contains(row))
            rows << row;
    return rows;
}

// The same preset is applied to one version and then to two, because the number of targets decides
// the layer: one gets it on its current layer, several on the preset's own.
TEST_F(PresetsApplyTest, OneVersionOnAnAdjustmentLayerGetsOnlyTheLayeredOptionsThere)
{
    const AssetPtr<VersionAsset> a = madeVersion(QStringLiteral("a.jpg"));
    const AssetPtr<VersionAsset> b = madeVersion(QStringLiteral("b.jpg"));
    ASSERT_FALSE(a.isNull());
    ASSERT_FALSE(b.isNull());
    const Settings layer2 = onLayer2();
    ASSERT_TRUE(Commander::the()->push(new BulkSettingsChangedCmd({a->id()}, &layer2, QStringLiteral("layer"))));
    // Drops the command that made the layer from the history, so that the count of 1 below is the
    // preset's command alone.
    Commander::the()->clear();
    const DbID aRows = a->settingsAsset()->settingsRow().getID();
    const DbID bRows = b->settingsAsset()->settingsRow().getID();
    {
        const SettingsReach reach(a->id());
        ASSERT_TRUE(reach);
        ASSERT_EQ(reach->settings()->currentLayer(), 2);
    }
    const QStringList beforeA = rowsOf(aRows);
    const QStringList beforeB = rowsOf(bRows);
    // A row reads layer, option, value: this one is the name of layer 2, and rows of the main
    // layer start with 0.
    ASSERT_TRUE(beforeA.contains(QStringLiteral("2|-name|Dodge"))) << beforeA.join(u'\n').toStdString();

    Commander::the()->setHotness(a);
    CPresetsItem *item = preset(QStringLiteral("Warm"), warmAndRated());
    ASSERT_NE(item, nullptr);
    select({a->id()});
    controller().postSettingsChange(item);
    ASSERT_EQ(Commander::the()->count(), 1);
    EXPECT_EQ(Commander::the()->undoText(), QStringLiteral("Apply Preset: Warm"));
    // Of the two options only kelvin is written, and on layer 2. The rating belongs to the main
    // layer alone and is left out.
    EXPECT_EQ(added(beforeA, rowsOf(aRows)), QStringList{QStringLiteral("2|kelvin|6100")});
    // With the arguments swapped, this shows that no earlier row was lost or altered.
    EXPECT_EQ(added(rowsOf(aRows), beforeA), QStringList());

    // Two versions: every option, on the preset's own layers.
    Commander::the()->undo();
    EXPECT_EQ(rowsOf(aRows), beforeA);
    select({a->id(), b->id()});
    controller().postSettingsChange(item);
    for (const auto &[rows, before] : {std::pair{aRows, beforeA}, std::pair{bRows, beforeB}}) {
        const QStringList now = added(before, rowsOf(rows));
        EXPECT_TRUE(now.contains(QStringLiteral("0|kelvin|6100"))) << now.join(u' ').toStdString();
        EXPECT_TRUE(now.contains(QStringLiteral("0|rating|4"))) << now.join(u' ').toStdString();
        // Version a still has layer 2 current, yet with two targets its kelvin goes to the main
        // layer.
        EXPECT_FALSE(now.contains(QStringLiteral("2|kelvin|6100")));
    }

    // A folder, or no target, applies nothing.
    const int count = Commander::the()->count();
    // Version a is still the hot one here, so the hot version does not stand in for an empty
    // selection.
    select({});
    controller().postSettingsChange(item);
    select({a->id()});
    controller().postSettingsChange(controller().getPresetsRoot());
    EXPECT_EQ(Commander::the()->count(), count);
}

TEST_F(PresetsApplyTest, AddedPresetsAreNamedOnAndNeverReplaceAFile)
{
    const AssetPtr<VersionAsset> a = madeVersion(QStringLiteral("a.jpg"));
    ASSERT_FALSE(a.isNull());
    // A value unlike the preset's 6100, so that the file read back below can be traced to this
    // version.
    librarytest::changeMainOptions(a, [](OptionList &options) { options.setInt(QStringLiteral("kelvin"), 0, 5300); });
    // Without a hot version nothing is added.
    EXPECT_EQ(controller().addSettings(nullptr, nullptr), nullptr);
    Commander::the()->setHotness(a);
    CPresetsItem *first = controller().addSettings(nullptr, nullptr);
    CPresetsItem *second = controller().addSettings(nullptr, nullptr);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Relative paths carry no suffix; the file behind this one is "Untitled 1.xmp".
    EXPECT_EQ(first->relativePath(), QStringLiteral("Presets/Untitled 1"));
    EXPECT_EQ(second->relativePath(), QStringLiteral("Presets/Untitled 2"));
    EXPECT_EQ(m_model->rowCount(), 2);
    std::unique_ptr<Settings> read(CPresetsItem::loadSettings(m_presets + QStringLiteral("/Untitled 1")));
    ASSERT_NE(read, nullptr);
    bool found = false;
    EXPECT_EQ(read->mainLayer()->options()->getInt(QStringLiteral("kelvin"), 0, found), 5300) << "the hot version's settings";

    // A taken name gets a number; the preset that had it stays as it was.
    const QByteArray before = lumoratest::readBytes(m_presets + QStringLiteral("/Untitled 1.xmp"));
    const QString taken = QStringLiteral("Untitled 1");
    CPresetsItem *third = controller().addSettings(warmAndRated(), &taken);
    ASSERT_NE(third, nullptr);
    // The number is appended to the whole name asked for: "Untitled 1" becomes "Untitled 1 2", not
    // "Untitled 3".
    EXPECT_EQ(third->name(), QStringLiteral("Untitled 1 2"));
    EXPECT_EQ(lumoratest::readBytes(m_presets + QStringLiteral("/Untitled 1.xmp")), before);
}

} // namespace
