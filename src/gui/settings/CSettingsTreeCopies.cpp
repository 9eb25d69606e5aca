/*
 * Builds the Settings that a copy takes away from the selection tree. copyEnabledSettings makes a
 * fresh Settings and fills its position 0 from the checked items; the layer methods then append
 * copies of whole layers to a Settings the caller passes in. Which copyEnabledLayers overload does
 * anything depends on m_copySetMode: outside that mode the rows of m_layerStates stand for layers,
 * inside it they stand for the CopyLayers choices. The source settings in m_current are only read.
 */
#include "CSettingsTreeController.h"

#include "CSettingsItem.h"
#include "OptionIds.h"
#include "OptionList.h"
#include "Settings.h"

namespace {

// One crop value and how to copy it: with isInt it goes through getInt and setInt, otherwise
// through the double pair.
struct CropOption
{
    int id;
    bool isInt;
};
// The crop rectangle's values, then its style.
constexpr CropOption kCropCompletion[] = {{optionid::cropleft, false}, {optionid::croptop, false},
                                          {optionid::cropwidth, false}, {optionid::cropheight, false},
                                          {optionid::croppercent, false}, {optionid::cropstyle, true}};
// The options that name a crop rectangle; "cropon" alone is a switch, not a crop.
constexpr int kCropRectangle[] = {optionid::cropleft, optionid::croptop, optionid::cropwidth,
                                  optionid::cropheight, optionid::cropstyle, optionid::cropmenuitem};
// White balance travels whole: the type, the multipliers and every temperature and tint.
constexpr int kWhiteBalance[] = {optionid::whitetype, optionid::whitered, optionid::whiteblue,
                                 optionid::whitegreen, optionid::lmb, optionid::lmr,
                                 optionid::kelvin, optionid::tint, optionid::lkelvin,
                                 optionid::ltint, optionid::ckelvin, optionid::ctint};
// The channel curves' point counts and coordinates.
constexpr int kChannelCurves[] = {optionid::curves_m_cn, optionid::curves_m_cx, optionid::curves_m_cy};

// Copies one option's value as the source reads it (its default when it does not hold it).
void copyTyped(const BaseOptionList &source, BaseOptionList &target, int id, int group)
{
    bool found = false;
    // The type code picks the matching getter and setter. An option whose type is not found, or
    // whose code is not 1 to 5, is left out of the target.
    const int type = source.getType(id, group, found);
    if (!found)
        return;
    switch (type) {
    case 1: target.setInt(id, group, source.getInt(id, group, found), false); break;
    case 2: target.setDouble(id, group, source.getDouble(id, group, found), false); break;
    case 3: target.setBool(id, group, source.getBool(id, group, found), false); break;
    case 4: target.setString(id, group, source.getString(id, group, found).qstring(), false); break;
    case 5: target.setVariant(id, group, source.getVariant(id, group, found), false); break;
    default: break;
    }
}

SettingsLayer *copyLayer(const SettingsLayer *layer)
{
    return new SettingsLayer(layer);
}

} // namespace

Settings *CSettingsTreeController::copyEnabledSettings()
{
    CSettingsItem *root = getRootItem();
    // m_currentLayer chooses the layer that is read, but its values land in position 0 of the
    // result whichever layer it is.
    const SettingsLayer *sourceLayer = m_current ? m_current->layerByPos(m_currentLayer) : nullptr;
    if (!root || !sourceLayer || !sourceLayer->options())
        return nullptr;
    const OptionList &source = *sourceLayer->options();
    auto *result = new Settings(true);
    // Relies on a new Settings already having a layer with options at position 0.
    OptionList &target = *result->layerByPos(0)->options();

    bool onlyMetadata = true;
    bool channelCurves = false;
    for (int i = 0; i < root->childCount(); ++i) {
        const CSettingsItem *group = root->child(i);
        for (int j = 0; j < group->childCount(); ++j) {
            const CSettingsItem *setting = group->child(j);
            // A partly checked setting is copied just like a checked one.
            if (setting->isEnabled() == Qt::Unchecked)
                continue;
            const CSettingsInfo *info = setting->settingsInfo();
            // This one item stands for three options, the point counts and both coordinate sets.
            // It is only noted here, and the three are copied together after the loop, since
            // counts without their coordinates describe no curve.
            if (info->id() == optionid::curves_m_cn) {
                channelCurves = true;
                continue;
            }
            onlyMetadata = onlyMetadata && source.metaData(info->id(), info->owner());
            copyTyped(source, target, info->id(), info->owner());
        }
    }
    if (channelCurves)
        for (const int id : kChannelCurves)
            target.copyOption(&source, id, 0);
    // Asks the target, not the source, so it must come after the loop has filled it. The group is
    // looked up by its translated name, so this text has to stay the same as the name the options
    // are grouped under.
    if (target.groupPresent(QObject::tr("White Balance"), 0))
        for (const int id : kWhiteBalance)
            target.copyOption(&source, id, 0);

    bool cropRectangle = false;
    for (const int id : kCropRectangle)
        cropRectangle = cropRectangle || target.contains(id, 0);
    if (cropRectangle && target.groupPresent(QObject::tr("Crop"), 0)) {
        bool found = false;
        // Read from the source, because the target may lack the style until the loop below adds
        // it.
        const int cropStyle = source.getInt(optionid::cropstyle, 0, found);
        // A free crop has no print size.
        if (cropStyle == 0)
            target.setDouble(optionid::cropdpi, 0, -1.0, false);
        // Completes a crop of which only a part was checked. With cropleft alone in the target,
        // the loop skips cropleft and adds the other five entries from the source.
        for (const CropOption &option : kCropCompletion) {
            if (target.contains(option.id, 0))
                continue;
            if (option.isInt)
                target.setInt(option.id, 0, source.getInt(option.id, 0, found), false);
            else
                target.setDouble(option.id, 0, source.getDouble(option.id, 0, found), false);
        }
    }
    // onlyMetadata starts true and one copied option that is not metadata turns it false for good,
    // so an empty selection or one of pure metadata leaves hasSettings unwritten.
    if (!onlyMetadata)
        target.setBool(optionid::hasSettings, 0, true, false);
    return result;
}

void CSettingsTreeController::copyAllLayers(Settings *target)
{
    if (!m_current || !target)
        return;
    // Starts at 1 because position 0 is what copyEnabledSettings fills. The copies are not
    // renumbered here.
    for (int position = 1; position < m_current->numLayers(); ++position)
        if (const SettingsLayer *layer = m_current->layerByPos(position))
            target->addLayer(copyLayer(layer));
}

void CSettingsTreeController::copyEnabledLayers(Settings *target)
{
    if (!m_current || !target || m_copySetMode)
        return;
    // Positions are handed out without gaps: with rows 0 and 2 checked, the layers at positions 1
    // and 3 become 1 and 2.
    int next = 1;
    for (int row = 0; row < m_layerStates.size(); ++row) {
        if (!m_layerStates.contains(row) || m_layerStates.value(row) != Qt::Checked)
            continue;
        // Position 0 has no row, so row 0 is the layer at position 1.
        const SettingsLayer *layer = m_current->layerByPos(row + 1);
        if (!layer)
            continue;
        SettingsLayer *copy = copyLayer(layer);
        copy->setLayerPos(next);
        // The clone layer is found by its ID elsewhere, so it must keep that ID. It still uses up
        // a position, which is why next advances for it too.
        if (copy->layerID() != Settings::kCloneLayerID)
            copy->setLayerID(next);
        ++next;
        target->addLayer(copy);
    }
}

void CSettingsTreeController::copyEnabledLayers(CopyLayers mode, Settings *target)
{
    if (mode == CopyNoLayers || !target || !m_copySetMode || !m_current)
        return;
    switch (mode) {
    case CopyHealCloneLayer:
        // Found by ID wherever it sits, then put at position 1 because it is the only layer this
        // mode adds.
        if (const SettingsLayer *layer = m_current->layerByID(Settings::kCloneLayerID)) {
            SettingsLayer *copy = copyLayer(layer);
            copy->setLayerPos(1);
            target->addLayer(copy);
        }
        break;
    case CopyCurrentLayer: {
        const int current = m_current->currentLayer();
        // With position 0 current there is no extra layer to copy, and the target stays as it was.
        const SettingsLayer *layer = current > 0 ? m_current->layerByPos(current) : nullptr;
        if (layer) {
            SettingsLayer *copy = copyLayer(layer);
            copy->setLayerID(1);
            copy->setLayerPos(1);
            target->addLayer(copy);
        }
        break;
    }
    case CopyAllLayers: copyAllLayers(target); break;
    default: break;
    }
}

namespace {

// Must stay the inverse of modeOfRow, since a mode stored as a checked row is read back through
// that function. CopyCurrentLayer goes to row 2 and row 2 gives it back; a mode not listed goes to
// row 3, which reads as CopyNoLayers.
int rowOfMode(int mode)
{
    switch (mode) {
    case CSettingsTreeController::CopyAllLayers: return 1;
    case CSettingsTreeController::CopyCurrentLayer: return 2;
    case CSettingsTreeController::CopyHealCloneLayer: return 0;
    default: return 3;
    }
}

CSettingsTreeController::CopyLayers modeOfRow(int row)
{
    switch (row) {
    case 0: return CSettingsTreeController::CopyHealCloneLayer;
    case 1: return CSettingsTreeController::CopyAllLayers;
    case 2: return CSettingsTreeController::CopyCurrentLayer;
    default: return CSettingsTreeController::CopyNoLayers;
    }
}

} // namespace

void CSettingsTreeController::copySetSelectedLayer(CopyLayers mode)
{
    if (!m_copySetMode)
        return;
    m_layerStates.clear();
    const int rows = int(layerNames().size());
    for (int row = 0; row < rows; ++row)
        m_layerStates.insert(row, Qt::Unchecked);
    // Overwrites one of the rows just cleared, so a single row ends up checked.
    m_layerStates.insert(rowOfMode(mode), Qt::Checked);
}

CSettingsTreeController::CopyLayers CSettingsTreeController::copySetSelectedLayer()
{
    if (!m_copySetMode)
        return CopyNoLayers;
    // The first checked row decides. If none is checked, the answer is CopyNoLayers.
    const int rows = int(layerNames().size());
    for (int row = 0; row < rows; ++row)
        if (m_layerStates.value(row, Qt::Unchecked) == Qt::Checked)
            return modeOfRow(row);
    return CopyNoLayers;
}
