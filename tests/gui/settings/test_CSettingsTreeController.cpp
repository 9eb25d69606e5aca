// The settings selection tree over in-memory settings: which settings start checked against the
// baseline, what the tree lists, the check modes and layer rows, and what the copies hold.

#include "SettingsSelectionTestSupport.h"

#include "CurveArrays.h"
#include "XMPToolkit.h"

using namespace settingsselectiontest;

namespace {

// Every test starts with a new controller that has no tree until show() gives it settings. Those
// settings are locals of the test body and are destroyed before this member, so ending the
// controller must not depend on them.
class SettingsTreeControllerTest : public presetstest::PresetsHomeTest
{
protected:
    CSettingsTreeController controller;
};

// Builds a curve value whose cells are all 7, so curve(1, 4) is one row of four sevens. The tests
// look at whether a curve is listed or taken and not at its cells, so one filler value is enough.
// The pointer from constData() is good only until the function returns.
QVariant curve(int rows, int cols)
{
    QList<unsigned short> cells(rows * cols, 7);
    return QVariant::fromValue(int2Array(rows, cols, cells.constData()));
}

} // namespace

// One table over one main layer shown against a baseline holding the exposure and the colour
// temperature: equal values start unchecked, values the baseline lacks checked, metadata and
// "autorotate" never; a custom colour temperature checks kelvin and tint until a reset.
TEST_F(SettingsTreeControllerTest, StartStatesAgainstTheBaseline)
{
    // The kelvin of 5000 equals the one in the settings below, so a difference in value cannot be
    // what checks it. In the table it is checked on account of whitetype 7.
    const auto baseline = mainOnly({{"exposureval", 0.5}, {"kelvin", 5000}});
    auto settings = mainOnly({{"exposureval", 0.5},
                              {"fillamount", 10.0},
                              {"autorotate", 1},
                              {"GPSLatitude", QStringLiteral("12,3N")},
                              {"title", QStringLiteral("A title")},
                              {"rating", 3},
                              {"whitetype", 7},
                              {"kelvin", 5000},
                              {"curves_m_cx", curve(1, 3)},
                              {"curves_m_cy", curve(1, 3)}});
    // The main layer sets the x and y curves, this layer sets cn and x. Neither sets all three,
    // yet each tree has to show them as one row, found under "curves_m_cn".
    settings->addLayer(layer(1, 1, {{"curves_m_cn", curve(1, 4)}, {"curves_m_cx", curve(1, 3)}, {"fillamount", 2.0}}));
    show(controller, settings.get(), baseline.get());
    CSettingsItem *root = controller.getRootItem();
    ASSERT_NE(root, nullptr);

    // The settings set neither tint nor cropleft, but the main layer's tree lists both: cropleft
    // unchecked, tint checked through the custom colour temperature. "curves_m_cn" is likewise not
    // set in the main layer, and its row is checked because the x and y curves are.
    const struct
    {
        const char *name;
        bool checked;
    } cases[] = {
            {"exposureval", false}, {"fillamount", true}, {"autorotate", false}, {"GPSLatitude", false},
            {"title", false},       {"rating", false},    {"whitetype", true},   {"kelvin", true},
            {"tint", true},         {"curves_m_cn", true}, {"cropleft", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CSettingsItem *item = findSetting(root, QLatin1String(c.name));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->isEnabled(), c.checked ? Qt::Checked : Qt::Unchecked);
    }
    // The channel curves are one setting in each layer that sets them.
    for (int position = 0; position < 2; ++position) {
        SCOPED_TRACE(position);
        // The group is looked up by its translated title, so the text has to go through the same
        // tr() call as here to match in another language.
        CSettingsItem *curves = findGroup(controller.rootItem(position), QObject::tr("Curves"));
        ASSERT_NE(curves, nullptr);
        QStringList names;
        for (int i = 0; i < curves->childCount(); ++i)
            names << curves->child(i)->displayName();
        // Counting instead of asking contains() also fails when the row appears twice, once for
        // each curve array that is set.
        EXPECT_EQ(names.count(QStringLiteral("Channel Curves")), 1);
        EXPECT_FALSE(names.contains(QStringLiteral("Curves X Points")));
        // The row shows a fixed text in place of the array, since the value column has no way to
        // print a curve.
        EXPECT_EQ(findSetting(controller.rootItem(position), QStringLiteral("curves_m_cn"))->value(),
                  QVariant(QStringLiteral("Curve Points")));
    }
    // An additional layer lists only what it sets.
    EXPECT_EQ(findSetting(controller.rootItem(1), QStringLiteral("cropleft")), nullptr);
    // This is the counterpart of the null result above: it shows that the layer's tree is filled
    // and that cropleft is missing because the layer does not set it.
    EXPECT_NE(findSetting(controller.rootItem(1), QStringLiteral("fillamount")), nullptr);
    // Options that do not persist, or are not displayed.
    for (const char *absent : {"hasSettings", "optionchanged", "metaDirty", "version", "cropdpi", "whitered",
                               "croppercent", "lkelvin"})
        EXPECT_EQ(findSetting(root, QLatin1String(absent)), nullptr) << absent;

    // Groups without regard to case, settings by id.
    for (int i = 1; i < root->childCount(); ++i)
        EXPECT_LT(root->child(i - 1)->name().toLower(), root->child(i)->name().toLower());
    // Comparing neighbours with a strict "less than" also rules out the same id twice in a group.
    // The order holds within a group, not across groups, and a group with a single setting
    // compares nothing.
    for (int i = 0; i < root->childCount(); ++i)
        for (int j = 1; j < root->child(i)->childCount(); ++j)
            EXPECT_LT(root->child(i)->child(j - 1)->settingsInfo()->id(), root->child(i)->child(j)->settingsInfo()->id());

    // The reset leaves the plain comparison with the baseline: kelvin is 5000 on both sides, tint
    // is set on neither, and fillamount is missing from the baseline. The root pointer is used
    // again afterwards, so the reset has to change states in place and may not rebuild the tree.
    controller.resetEnabled();
    EXPECT_EQ(findSetting(root, QStringLiteral("kelvin"))->isEnabled(), Qt::Unchecked);
    EXPECT_EQ(findSetting(root, QStringLiteral("tint"))->isEnabled(), Qt::Unchecked);
    EXPECT_EQ(findSetting(root, QStringLiteral("fillamount"))->isEnabled(), Qt::Checked);
}

// A group is partly checked when some of its settings are; set to partly checked it goes back to
// its starting state, or checks everything when nothing started checked.
TEST_F(SettingsTreeControllerTest, GroupsAreTriState)
{
    // Without a baseline the one value set here starts checked. Its group is then partly checked,
    // while the crop group has nothing checked to go back to.
    auto settings = mainOnly({{"fillamount", 10.0}});
    show(controller, settings.get(), nullptr);
    // Going through the parent finds the group without depending on its title.
    CSettingsItem *exposure = findSetting(controller.getRootItem(), QStringLiteral("fillamount"))->parent();
    CSettingsItem *crop = findGroup(controller.getRootItem(), QObject::tr("Crop"));
    ASSERT_NE(crop, nullptr);
    EXPECT_EQ(exposure->isEnabled(), Qt::PartiallyChecked);
    controller.setItemEnabled(exposure, Qt::Checked);
    EXPECT_EQ(exposure->isEnabled(), Qt::Checked);
    // The group was fully checked a step earlier, so this has to clear the other settings again
    // and leave fillamount as the checked one. Checking the group must therefore not overwrite the
    // remembered starting state.
    controller.setItemEnabled(exposure, Qt::PartiallyChecked);
    EXPECT_EQ(exposure->isEnabled(), Qt::PartiallyChecked);
    EXPECT_EQ(findSetting(controller.getRootItem(), QStringLiteral("fillamount"))->isEnabled(), Qt::Checked);
    EXPECT_EQ(crop->isEnabled(), Qt::Unchecked);
    // The starting state of this group is entirely unchecked, which could not show as partly
    // checked. The request ends in Checked instead, so the user's click still has an effect.
    controller.setItemEnabled(crop, Qt::PartiallyChecked);
    EXPECT_EQ(crop->isEnabled(), Qt::Checked);
}

// The rows of the layer choice: the additional layers' names, or the four copy-set rows with
// All and None as the check modes leave them.
TEST_F(SettingsTreeControllerTest, LayerRows)
{
    auto settings = mainOnly({});
    settings->addLayer(layer(1, 1, {{"fillamount", 1.0}}, "Sky"));
    settings->addLayer(layer(2, 2, {{"fillamount", 2.0}}, "Face"));
    show(controller, settings.get(), nullptr);
    // The main layer has no row, so row n stands for the layer at position n + 1: "Sky" is row 0
    // and position 1.
    EXPECT_EQ(controller.layerNames(), QStringList({QStringLiteral("Sky"), QStringLiteral("Face")}));

    controller.isCopySetMode(true);
    EXPECT_EQ(controller.layerNames(), QStringList({QStringLiteral("Heal/Clone"), QStringLiteral("All"),
                                                    QStringLiteral("Current"), QStringLiteral("None")}));
    // The map is filled after the switch to copy-set mode, because its keys are rows and the mode
    // decides which rows exist.
    controller.setupLayerPosCheckStateMap();
    controller.enableAll();
    // The four rows exclude one another: enableAll() checks row 1, "All", and leaves the other
    // three unchecked. Map equality compares keys as well as states, so the unchecked rows have to
    // be present too.
    const QMap<int, Qt::CheckState> all{{0, Qt::Unchecked}, {1, Qt::Checked}, {2, Qt::Unchecked}, {3, Qt::Unchecked}};
    EXPECT_EQ(controller.layerPosToCheckStateMap(), all);
    EXPECT_EQ(controller.copySetSelectedLayer(), CSettingsTreeController::CopyAllLayers);
    controller.enableNone();
    // value() gives Unchecked for a missing key, so a map without row 3 fails here and is not
    // changed by the question.
    EXPECT_EQ(controller.layerPosToCheckStateMap().value(3), Qt::Checked);
    EXPECT_EQ(controller.copySetSelectedLayer(), CSettingsTreeController::CopyNoLayers);
}

// Without a tree the check modes change nothing and there is nothing to copy.
TEST_F(SettingsTreeControllerTest, WithoutATree)
{
    controller.enableAll();
    controller.enableForCopyAllSettings();
    controller.resetEnabled();
    EXPECT_EQ(controller.getRootItem(), nullptr);
    EXPECT_EQ(controller.copyEnabledSettings(), nullptr);
}

// What one checked setting brings along: the crop rectangle, the whole white balance, the three
// channel curves; metadata alone is not "settings".
TEST_F(SettingsTreeControllerTest, CopiesCompleteWhatTheyTake)
{
    auto settings = mainOnly({{"cropleft", 0.1},   {"croptop", 0.2},    {"cropwidth", 0.5}, {"cropheight", 0.4},
                              {"croppercent", 50.0}, {"cropstyle", 0},  {"cropon", true},   {"whitetype", 7},
                              {"kelvin", 4000},    {"tint", 5},         {"title", QStringLiteral("A title")},
                              {"curves_m_cx", curve(1, 3)}, {"curves_m_cy", curve(1, 3)}, {"curves_m_cn", curve(1, 4)}});
    show(controller, settings.get(), nullptr);
    // The settings set three of these twelve, namely whitetype, kelvin and tint. The copy is
    // expected to hold the other nine as well, so a white balance is taken as a unit even where
    // parts were not set.
    const QStringList whiteBalance{"whitetype", "whitered", "whiteblue", "whitegreen", "lmb", "lmr",
                                   "kelvin", "tint", "lkelvin", "ltint", "ckelvin", "ctint"};
    // Each row names the one setting that is checked and the exact options the copy may then hold.
    // Checking "cropon" brings no rectangle, and cropleft brings cropdpi although the settings do
    // not set it.
    const struct
    {
        const char *checked;
        QStringList held;
        bool hasSettings;
    } cases[] = {
            {"cropleft", {"cropleft", "croptop", "cropwidth", "cropheight", "croppercent", "cropstyle", "cropdpi"}, true},
            {"cropon", {"cropon"}, true},
            {"kelvin", whiteBalance, true},
            {"title", {"title"}, false},
            {"curves_m_cn", {"curves_m_cn", "curves_m_cx", "curves_m_cy"}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.checked);
        // Clearing everything first keeps the previous case, and the states the tree started with,
        // out of this copy.
        controller.enableNone();
        controller.setItemEnabled(findSetting(controller.getRootItem(), QLatin1String(c.checked)), Qt::Checked);
        // The copy belongs to the caller, and a new one is made for each case.
        const std::unique_ptr<Settings> copy(controller.copyEnabledSettings());
        ASSERT_TRUE(copy);
        const OptionList &options = *copy->mainLayer()->options();
        bool found = false;
        EXPECT_EQ(options.contains(QStringLiteral("hasSettings"), 0), c.hasSettings);
        // The "hasSettings" marker is an option itself and counts as one. For kelvin that makes 12
        // + 1 = 13, for title 1 + 0 = 1. Together with the contains() checks below, the exact
        // count shows that nothing else was taken.
        EXPECT_EQ(options.count(), c.held.size() + (c.hasSettings ? 1 : 0));
        for (const QString &name : c.held)
            EXPECT_TRUE(options.contains(name, 0)) << name.toStdString();
        if (options.contains(QStringLiteral("cropdpi"), 0)) {
            EXPECT_EQ(options.getDouble(QStringLiteral("cropdpi"), 0, found), -1.0);
        }
        // When cropleft is the checked row, 0.2 shows that croptop came along with its source
        // value and not with a default.
        if (options.contains(QStringLiteral("croptop"), 0)) {
            EXPECT_EQ(options.getDouble(QStringLiteral("croptop"), 0, found), 0.2);
        }
        if (options.contains(QStringLiteral("kelvin"), 0)) {
            EXPECT_EQ(options.getInt(QStringLiteral("kelvin"), 0, found), 4000);
        }
        EXPECT_EQ(copy->numLayers(), 1);
    }
}

// Rows 0 and 2 checked take the layers at positions 1 and 3, renumbered 1 and 2; the heal-and-
// clone layer keeps its id. The copy-set modes and their rows both ways.
TEST_F(SettingsTreeControllerTest, LayerCopies)
{
    auto settings = mainOnly({});
    // The ids 5 and 6 differ from the positions 1 and 2 on purpose, so renumbering can be told
    // apart from keeping the id.
    settings->addLayer(layer(5, 1, {{"fillamount", 1.0}}, "One"));
    settings->addLayer(layer(6, 2, {{"fillamount", 2.0}}, "Two"));
    settings->addLayer(layer(Settings::kCloneLayerID, 3, {{"fillamount", 3.0}}, "Heal"));
    // The argument is a position: the current layer is later expected to be "Two", which has id 6
    // and position 2.
    settings->setCurrentLayer(2);
    show(controller, settings.get(), nullptr);
    controller.setupLayerPosCheckStateMap();
    // The accessor hands out the map itself, so assigning through it checks the row.
    controller.layerPosToCheckStateMap()[0] = Qt::Checked;
    controller.layerPosToCheckStateMap()[2] = Qt::Checked;
    Settings target(true);
    controller.copyEnabledLayers(&target);
    // The target starts with its main layer, so the two layers taken make three. "Two", in row 1,
    // stays unchecked and leaves no gap: the heal layer moves from position 3 to position 2.
    ASSERT_EQ(target.numLayers(), 3);
    EXPECT_EQ(target.layerByPos(1)->layerID(), 1);
    EXPECT_EQ(target.layerByPos(1)->name().qstring(), QStringLiteral("One"));
    EXPECT_EQ(target.layerByPos(2)->layerID(), Settings::kCloneLayerID);

    controller.isCopySetMode(true);
    // Each mode is paired with the row that shows it and the number of layers it takes. The mode
    // for all layers counts the heal-and-clone layer too, hence 3.
    const struct
    {
        CSettingsTreeController::CopyLayers mode;
        int row;
        int layersTaken;
    } modes[] = {{CSettingsTreeController::CopyNoLayers, 3, 0},
                 {CSettingsTreeController::CopyAllLayers, 1, 3},
                 {CSettingsTreeController::CopyCurrentLayer, 2, 1},
                 {CSettingsTreeController::CopyHealCloneLayer, 0, 1}};
    for (const auto &m : modes) {
        SCOPED_TRACE(m.mode);
        controller.copySetSelectedLayer(m.mode);
        EXPECT_EQ(controller.layerPosToCheckStateMap().value(m.row), Qt::Checked);
        // Three rows were in use before copy-set mode; now exactly the four fixed rows may be
        // left.
        EXPECT_EQ(controller.layerPosToCheckStateMap().size(), 4);
        EXPECT_EQ(controller.copySetSelectedLayer(), m.mode);
        Settings taken(true);
        controller.copyEnabledLayers(m.mode, &taken);
        // The main layer that every new target has is subtracted, so taking no layers gives 1 - 1
        // = 0.
        EXPECT_EQ(taken.numLayers() - 1, m.layersTaken);
    }
    Settings current(true);
    controller.copyEnabledLayers(CSettingsTreeController::CopyCurrentLayer, &current);
    ASSERT_NE(current.layerByPos(1), nullptr);
    // "Two" had id 6 and is numbered 1 here, because numbering starts again in the target.
    EXPECT_EQ(current.layerByPos(1)->layerID(), 1);
    EXPECT_EQ(current.layerByPos(1)->name().qstring(), QStringLiteral("Two"));
}

// Copying all settings, as the command stack does: the text read back holds every displayed
// setting of the main layer with its value, except "autorotate" and metadata, and every layer.
TEST_F(SettingsTreeControllerTest, CopyAllSettingsThroughTheClipboardText)
{
    auto settings = mainOnly({{"exposureval", 1.5}, {"fillamount", 20.0}, {"autorotate", 1},
                              {"rating", 4}, {"title", QStringLiteral("A title")}, {"kelvin", 4100}});
    settings->addLayer(layer(1, 1, {{"fillamount", 1.0}}, "One"));
    settings->addLayer(layer(2, 2, {{"exposureval", -1.0}}, "Two"));
    show(controller, settings.get(), nullptr);
    controller.enableForCopyAllSettings();
    const std::unique_ptr<Settings> copy(controller.copyEnabledSettings());
    ASSERT_TRUE(copy);
    // copyEnabledSettings() supplies the main layer's values; the additional layers are added in
    // this separate step, which has to come before the text is written.
    controller.copyAllLayers(copy.get());
    XQString text;
    ASSERT_TRUE(copy->writeToString(text));
    Settings read(false);
    ASSERT_TRUE(read.readFromString(text));

    const OptionList &readMain = *read.mainLayer()->options();
    const OptionList &source = *settings->mainLayer()->options();
    bool found = false;
    EXPECT_EQ(readMain.getDouble(QStringLiteral("exposureval"), 0, found), 1.5);
    EXPECT_EQ(readMain.getDouble(QStringLiteral("fillamount"), 0, found), 20.0);
    EXPECT_EQ(readMain.getInt(QStringLiteral("kelvin"), 0, found), 4100);
    for (int index = 0; index < source.maxOptions(); ++index) {
        int id = 0;
        int group = 0;
        // The index runs over all option slots, and a slot without an id and group is skipped.
        if (!source.getIdGroup(index, id, group))
            continue;
        const QString name = source.getName(id, group);
        SCOPED_TRACE(name.toStdString());
        const bool listed = source.persists(id, group) && !source.noDisplay(id, group);
        const bool excluded = source.metaData(id, group) || name == QLatin1String("autorotate")
                              || source.getGroup(id, group) == QLatin1String("GPS")
                              || source.getGroup(id, group) == QLatin1String("IPTC")
                              || source.getGroup(id, group) == QLatin1String("Metadata");
        // Excluded options must be missing from the text. Listed options of fixed size must be
        // there, even those this test never set. Variable-size options and unlisted ones are not
        // checked either way.
        if (excluded) {
            EXPECT_FALSE(readMain.contains(id, group));
        } else if (listed && !source.isVariableSize(id, group)) {
            EXPECT_TRUE(readMain.contains(id, group));
        }
    }
    ASSERT_EQ(read.numLayers(), 3);
    EXPECT_EQ(read.layerByPos(1)->options()->getDouble(QStringLiteral("fillamount"), 0, found), 1.0);
    EXPECT_EQ(read.layerByPos(2)->options()->getDouble(QStringLiteral("exposureval"), 0, found), -1.0);
    EXPECT_EQ(read.layerByPos(2)->name().qstring(), QStringLiteral("Two"));
}
