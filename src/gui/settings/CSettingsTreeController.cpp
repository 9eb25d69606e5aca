/*
 * Builds check trees from a version's settings in two passes. createSettingsMaps() compares the
 * options of each layer with a baseline and files them by group name, then createSettingsItems()
 * turns those maps into items. setVersion() and setImportSettings() put the baseline in place
 * first and then go through settingsChanged(), which runs both passes in that order and tells the
 * visible views. The check modes change flags in the shown layer's tree, and some of them the
 * layer rows, then notify all views; the next build replaces the trees and with them the flags set
 * there.
 */
#include "CSettingsTreeController.h"

#include "CBaseSettingsWidget.h"
#include "CSettingsItem.h"
#include "CSettingsTreeModel.h"
#include "Commander.h"
#include "CurveArrays.h"
#include "Globals.h"
#include "MModulator.h"
#include "OptionIds.h"
#include "OptionList.h"
#include "Settings.h"
#include "SettingsAsset.h"
#include "VersionAsset.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// The whitetype value at which createSettingsMaps() checks kelvin and tint even when they equal
// the baseline.
constexpr int kCustomKelvin = 7;

bool caseInsensitiveLessThan(const QString &a, const QString &b)
{
    return a.toLower() < b.toLower();
}

// What a setting's value reads as in the list, and whether the list itself holds it.
struct ReadValue
{
    // False for a type code outside 1 to 5, for which nothing is read and the value stays invalid.
    bool known = false;
    bool present = false;
    QVariant value;
};

ReadValue readValue(const BaseOptionList &list, int id, int group, int type)
{
    // The getters report through read.present whether the list holds the option, so a value can
    // come back while present is false.
    ReadValue read;
    read.known = true;
    switch (type) {
    case 1: read.value = list.getInt(id, group, read.present); break;
    case 2: read.value = list.getDouble(id, group, read.present); break;
    case 3: read.value = list.getBool(id, group, read.present); break;
    case 4: read.value = list.getString(id, group, read.present).qstring(); break;
    case 5: read.value = list.getVariant(id, group, read.present); break;
    default: read.known = false; break;
    }
    return read;
}

// Whether two values of one option differ; a NaN double differs from everything.
bool valuesDiffer(const QVariant &a, const QVariant &b, int type)
{
    switch (type) {
    case 1: return a.toInt() != b.toInt();
    case 2: {
        const double x = a.toDouble();
        const double y = b.toDouble();
        return std::isnan(x) || std::isnan(y) || x != y;
    }
    case 3: return a.toBool() != b.toBool();
    case 4: return a.toString() != b.toString();
    default: break;
    }
    const QByteArray typeName(a.typeName() ? a.typeName() : "");
    // Array types are compared as arrays, and a baseline value that cannot be converted to the
    // same type counts as different.
    if (typeName == "int2Array")
        return !(b.canConvert<int2Array>() && a.value<int2Array>() == b.value<int2Array>());
    if (typeName == "float2Array") {
        if (!b.canConvert<float2Array>())
            return true;
        const float2Array x = a.value<float2Array>();
        const float2Array y = b.value<float2Array>();
        if (!(x == y))
            return true;
        // Defaulted equality holds NaN cells equal bit for bit; the comparison does not.
        const QString text = BaseOptionList::myVarToString(a);
        // Searching one side is enough: the arrays were found equal just above, so a NaN cell in
        // one is in the other too.
        return text.contains(QStringLiteral("nan"), Qt::CaseInsensitive);
    }
    return a != b;
}

} // namespace

CSettingsTreeController::CSettingsTreeController(CBaseSettingsWidget *view)
{
    // The view is added before the first build so that the build can reach it. Virtual calls made
    // in a constructor run this class's versions, so an override in a subclass takes no part here.
    addView(view);
    Commander *commander = Commander::the();
    const AssetPtr<VersionAsset> hot = commander->hotness();
    if (!hot.isNull())
        setVersion(hot, nullptr);
    connect(commander, &Commander::hotnessChanged, this, &CSettingsTreeController::hotVersionChanged);
}

CSettingsTreeController::~CSettingsTreeController()
{
    // Undoes the two addAsset() calls of setVersion(); the settings asset is not kept in a member
    // and is fetched through the version again.
    if (!m_version.isNull()) {
        removeAsset(BaseAssetPtr(m_version));
        const AssetPtr<SettingsAsset> asset = m_version->settingsAsset();
        if (!asset.isNull())
            removeAsset(BaseAssetPtr(asset));
    }
    deleteRoots();
}

void CSettingsTreeController::hotVersionChanged(const AssetPtr<VersionAsset> &version)
{
    setVersion(version, nullptr);
}

CSettingsItem *CSettingsTreeController::getRootItem()
{
    // value() returns null for an index outside the list, which covers the layer -1 that a build
    // without layers sets.
    return m_roots.value(m_currentLayer, nullptr);
}

void CSettingsTreeController::setItemEnabled(CSettingsItem *item, Qt::CheckState state)
{
    if (!item)
        return;
    item->setEnabled(state);
    // Hidden views are told here as well, unlike in settingsChanged().
    for (CBaseSettingsWidget *view : std::as_const(m_views))
        view->dataChanged(item, item);
}

QStringList CSettingsTreeController::layerNames()
{
    // The order is fixed, since rows are addressed by number: enableAll() checks row 1, "All", and
    // enableNone() row 3, "None".
    if (m_copySetMode)
        return {tr("Heal/Clone"), tr("All"), tr("Current"), tr("None")};
    QStringList names;
    if (!m_current)
        return names;
    for (int position = 1; position < m_current->numLayers(); ++position) {
        const SettingsLayer *layer = m_current->layerByPos(position);
        // A missing layer still takes a row, with an empty name; leaving it out would shift all
        // later rows away from their layer positions.
        names.append(layer ? layer->name().qstring() : QString());
    }
    return names;
}

void CSettingsTreeController::addView(CBaseSettingsWidget *view)
{
    if (view)
        m_views.append(view);
}

void CSettingsTreeController::setupLayerPosCheckStateMap()
{
    // Earlier choices are dropped. The rows come from layerNames(), so the copy-set mode and the
    // settings must be in place before this call.
    m_layerStates.clear();
    const int rows = int(layerNames().size());
    for (int row = 0; row < rows; ++row)
        m_layerStates.insert(row, Qt::Unchecked);
    for (CBaseSettingsWidget *view : std::as_const(m_views))
        view->dataChanged(nullptr, nullptr);
}

void CSettingsTreeController::notifyViews()
{
    CSettingsItem *root = getRootItem();
    for (CBaseSettingsWidget *view : std::as_const(m_views))
        view->dataChanged(root, root);
}

void CSettingsTreeController::deleteRoots()
{
    // Item pointers held by views or the model are dead after this, which is why
    // createSettingsItems() starts the model's reset first.
    qDeleteAll(m_roots);
    m_roots.clear();
}

// --- Following the hot version -------------------------------------------------------------------

void CSettingsTreeController::setVersion(const AssetPtr<VersionAsset> &version, Settings *settings)
{
    // The old assets are let go before m_version changes, because the old settings asset can be
    // reached only through it.
    if (!m_version.isNull()) {
        removeAsset(BaseAssetPtr(m_version));
        const AssetPtr<SettingsAsset> old = m_version->settingsAsset();
        if (!old.isNull())
            removeAsset(BaseAssetPtr(old));
    }
    m_version = version;
    // A null version, or a wait below that fails, returns early and leaves the trees of the last
    // build in place.
    if (version.isNull())
        return;
    addAsset(BaseAssetPtr(version), 0);
    AutoUser user;
    if (!version->valid() && version->waitBlock(user) != 0)
        return;
    const AssetPtr<SettingsAsset> asset = version->settingsAsset();
    if (asset.isNull())
        return;
    addAsset(BaseAssetPtr(asset), 0);
    if (!asset->valid() && asset->waitBlock(user) != 0)
        return;
    // The image's defaults, else (no camera reader, no file, or one that does not load) the
    // factory defaults.
    m_baseline = Commander::referenceSettings(version);
    // The baseline was just replaced, so one given through setImportSettings() lasts only until
    // the next version is loaded and must then be given again. Settings passed by the caller take
    // the place of the asset's own.
    settingsChanged(asset, version, settings ? settings : asset->settings(), false);
}

void CSettingsTreeController::setImportSettings(Settings *settings)
{
    if (settings) {
        m_baseline = std::make_unique<Settings>(static_cast<const Settings *>(settings));
    } else {
        m_baseline = std::make_unique<Settings>(true);
        // With the main layer's options emptied, the baseline lookup finds nothing present, and
        // createSettingsMaps() takes that as changed.
        m_baseline->mainLayer()->options()->clearAll();
    }
    if (m_version.isNull())
        return;
    const AssetPtr<SettingsAsset> asset = m_version->settingsAsset();
    // An asset that is not valid yet is not waited for; the new baseline then first counts at the
    // next settingsChanged().
    if (!asset.isNull() && asset->valid())
        settingsChanged(asset, m_version, asset->settings(), false);
}

void CSettingsTreeController::settingsChanged(const AssetPtr<SettingsAsset> &, const AssetPtr<VersionAsset> &,
                                              Settings *settings, bool before)
{
    if (before || !settings)
        return;
    // The items are made from the maps, so the maps come first. A build covers all layers,
    // whatever part of the settings changed.
    createSettingsMaps(settings);
    createSettingsItems();
    CSettingsItem *root = getRootItem();
    for (CBaseSettingsWidget *view : std::as_const(m_views)) {
        // The trees are rebuilt even when no view is visible; a hidden view just gets no notice of
        // it from here.
        if (!view->isVisible())
            continue;
        view->layersChanged();
        view->dataChanged(root, root);
    }
}

// --- Building ------------------------------------------------------------------------------------

void CSettingsTreeController::createSettingsMaps(Settings *settings)
{
    if (!settings)
        return;
    // Made for each build, over the option table in force: a list kept from an earlier build
    // would answer through the table of that time, which may have been rebuilt since.
    const OptionList noBaseline(true);
    // Adjustment layers are compared with the baseline's main layer too, not with a layer of their
    // own position.
    const SettingsLayer *baselineMain = m_baseline ? m_baseline->layerByID(0) : nullptr;
    const BaseOptionList &baseline =
            baselineMain && baselineMain->options() ? *baselineMain->options() : noBaseline;

    m_layerMaps.clear();
    // A caller may pass currentSettings() back in; the held copy is then used as it is, and the
    // caller's pointer stays good.
    if (settings != m_current.get())
        m_current = std::make_unique<Settings>(static_cast<const Settings *>(settings));
    const Settings &current = *m_current;
    const QString curvesGroup = QObject::tr("Curves");
    const QString whiteBalanceGroup = QObject::tr("White Balance");
    const MModulator *modulator = globals ? globals->modulator() : nullptr;

    for (int position = 0; position < current.numLayers(); ++position) {
        QMultiMap<QString, CSettingsInfo> map;
        const SettingsLayer *layer = current.layerByPos(position);
        const OptionList *options = layer ? layer->options() : nullptr;
        bool channelCurvesAdded = false;
        bool channelCurvesChanged = false;
        bool customKelvin = false;
        const int count = options ? options->maxOptions() : 0;
        for (int index = 0; index < count; ++index) {
            int id = 0;
            int group = 0;
            if (!options->getIdGroup(index, id, group))
                continue;
            // Options that are not stored or not meant for display get no entry, so no check mode
            // can reach them.
            if (!options->persists(id, group) || options->noDisplay(id, group))
                continue;
            bool found = false;
            CSettingsInfo info(id, group, options->getName(id, group), options->getDisplayName(id, group),
                               options->getDescription(id, group, found));
            const QString groupName = options->getGroup(id, group);
            bool typeFound = false;
            const int type = options->getType(id, group, typeFound);
            ReadValue own;
            bool changed = false;
            if (typeFound) {
                own = readValue(*options, id, group, type);
                if (own.known && own.present) {
                    const ReadValue base = readValue(baseline, id, group, type);
                    // An option the baseline lacks counts as changed whatever its value; the
                    // values are compared only when both lists hold it.
                    changed = !base.present || valuesDiffer(own.value, base.value, type);
                    if (changed && type == 5 && base.present)
                        qDebug().noquote() << info.displayName() << " value: " << own.value << ", default: "
                                           << base.value;
                }
                if (own.known && type == 1 && id == optionid::whitetype && own.value.toInt() == kCustomKelvin)
                    customKelvin = true;
            }
            // These groups and autorotate start unchecked even when they differ from the baseline,
            // so the user has to choose them.
            if (groupName == QLatin1String("GPS") || groupName == QLatin1String("IPTC")
                || groupName == QLatin1String("Metadata") || id == optionid::autorotate)
                changed = false;
            info.setEnabled(changed);
            // Both flags start equal; the check modes move only the first, and resetEnabled()
            // copies the second back over it.
            info.setDefaultEnabled(changed);

            if (!changed && m_hideUncheckedValues) {
                info.setValue(QString());
            } else {
                const QString text = modulator ? modulator->displayString(own.value, info.name()) : QString();
                // A null text means there is no display form, and the raw value is shown; an empty
                // text that is not null is kept.
                info.setValue(text.isNull() ? own.value : QVariant(text));
            }
            // The main layer lists its options whether set or not, while an adjustment layer lists
            // only those it holds itself.
            if (position != 0 && !own.present)
                continue;
            const bool channelCurve = info.name() == QLatin1String("curves_m_cx")
                                      || info.name() == QLatin1String("curves_m_cy")
                                      || info.name() == QLatin1String("curves_m_cn");
            if (groupName == curvesGroup && channelCurve) {
                // The three lists are one curve: it counts as changed when any of them is.
                channelCurvesAdded = true;
                channelCurvesChanged = channelCurvesChanged || changed;
                // The parts get no entry of their own; the combined entry after the loop stands
                // for them.
                continue;
            }
            map.insert(groupName, info);
        }
        if (channelCurvesAdded) {
            // The entry carries the id of curves_m_cn, so later lookups by id and owner treat it
            // as that option.
            CSettingsInfo combined(optionid::curves_m_cn, 0, QStringLiteral("curves_m_cn"), tr("Channel Curves"),
                                   tr("Curve adjustment for RGB, Red, Green, and Blue"));
            combined.setEnabled(channelCurvesChanged);
            combined.setDefaultEnabled(channelCurvesChanged);
            combined.setValue(tr("Curve Points"));
            map.insert(curvesGroup, combined);
        }
        // A custom colour temperature is the point of kelvin and tint, whatever the baseline
        // says; their starting state stays, so a reset compares them again.
        if (customKelvin) {
            // This runs after the option loop because whitetype may come later in the list than
            // kelvin or tint. Entries with equal keys lie next to each other in a QMultiMap, so
            // the walk ends at the first other key. For example, with whitetype 7 and a tint equal
            // to the baseline, tint starts checked, and resetEnabled() unchecks it.
            for (auto it = map.find(whiteBalanceGroup); it != map.end() && it.key() == whiteBalanceGroup; ++it)
                if (it->id() == optionid::kelvin || it->id() == optionid::tint)
                    it->setEnabled(true);
        }
        m_layerMaps.append(map);
    }
    // Each build goes back to the main layer; -1 makes getRootItem() return null.
    m_currentLayer = current.numLayers() > 0 ? 0 : -1;
}

void CSettingsTreeController::createSettingsItems()
{
    // The reset has to enclose both the deletion and the rebuilding, or the model could be asked
    // about items that are gone.
    if (m_model)
        m_model->beginReset();
    deleteRoots();
    for (const QMultiMap<QString, CSettingsInfo> &map : std::as_const(m_layerMaps)) {
        auto *root = new CSettingsItem();
        QStringList groups = map.uniqueKeys();
        // uniqueKeys() is sorted with capitals first; this puts "crop" before "Detail" as a reader
        // expects.
        std::sort(groups.begin(), groups.end(), caseInsensitiveLessThan);
        for (const QString &group : std::as_const(groups)) {
            auto *groupItem = new CSettingsItem(CSettingsInfo(0, 0, group, group, group));
            root->addChild(groupItem);
            QList<CSettingsInfo> settings = map.values(group);
            // Settings are ordered by id alone: 9, 4, 7 become 4, 7, 9. Equal ids from different
            // owners keep the order values() gives, the last inserted first.
            std::stable_sort(settings.begin(), settings.end());
            for (const CSettingsInfo &info : std::as_const(settings))
                groupItem->addChild(new CSettingsItem(info));
        }
        // A layer without entries gets a bare root too, so that the index in m_roots stays the
        // layer position.
        m_roots.append(root);
    }
    if (m_model)
        m_model->endReset();
}

// --- Check modes ---------------------------------------------------------------------------------

void CSettingsTreeController::setLayerRows(int checkedRow)
{
    // A row that is not in the map, such as -1, unchecks them all.
    for (auto it = m_layerStates.begin(); it != m_layerStates.end(); ++it)
        *it = it.key() == checkedRow ? Qt::Checked : Qt::Unchecked;
}

void CSettingsTreeController::enableAll()
{
    // The state is set group by group, because setEnabled() reaches only direct children and on
    // the root would mark the groups' own infos instead of the settings.
    if (CSettingsItem *root = getRootItem())
        for (int i = 0; i < root->childCount(); ++i)
            root->child(i)->setEnabled(Qt::Checked);
    // The copy-set rows exclude each other, so only "All" is checked; ordinary layer rows can all
    // be checked together.
    if (m_copySetMode) {
        setLayerRows(1);
    } else {
        for (auto it = m_layerStates.begin(); it != m_layerStates.end(); ++it)
            *it = Qt::Checked;
    }
    notifyViews();
}

void CSettingsTreeController::enableNone()
{
    if (CSettingsItem *root = getRootItem())
        for (int i = 0; i < root->childCount(); ++i)
            root->child(i)->setEnabled(Qt::Unchecked);
    // In copy-set mode "no layers" is a row of its own that has to be checked, while otherwise it
    // means that no row is.
    if (m_copySetMode)
        setLayerRows(3);
    else
        setLayerRows(-1);
    notifyViews();
}

void CSettingsTreeController::resetEnabled()
{
    if (CSettingsItem *root = getRootItem()) {
        // Each setting is reset directly: setting the groups to partly checked would check every
        // setting of a group in which none starts checked. The layer rows stay as they are.
        for (int i = 0; i < root->childCount(); ++i) {
            CSettingsItem *group = root->child(i);
            for (int j = 0; j < group->childCount(); ++j) {
                CSettingsInfo *info = group->child(j)->settingsInfo();
                info->setEnabled(info->defaultEnabled());
            }
        }
    }
    notifyViews();
}

void CSettingsTreeController::enableForCopyAllSettings()
{
    CSettingsItem *root = getRootItem();
    const SettingsLayer *layer = m_current ? m_current->layerByPos(m_currentLayer) : nullptr;
    const OptionList *options = layer ? layer->options() : nullptr;
    if (root) {
        const QString rotation = tr("Rotation");
        for (int i = 0; i < root->childCount(); ++i) {
            CSettingsItem *group = root->child(i);
            const QString name = group->name();
            if (name == rotation) {
                // The whole group is checked first and autorotate taken out after; the other way
                // round, the group call would check it again.
                group->setEnabled(Qt::Checked);
                for (int j = 0; j < group->childCount(); ++j)
                    if (group->child(j)->name() == QLatin1String("autorotate"))
                        group->child(j)->setEnabled(Qt::Unchecked);
            } else if (name == tr("IPTC") || name == tr("GPS") || name == tr("Metadata")) {
                group->setEnabled(Qt::Unchecked);
            } else {
                group->setEnabled(Qt::Checked);
                for (int j = 0; j < group->childCount(); ++j) {
                    CSettingsItem *setting = group->child(j);
                    const CSettingsInfo *info = setting->settingsInfo();
                    // Metadata options can also sit in groups with other names, so they are looked
                    // up one by one by id and owner.
                    if (options && options->metaData(info->id(), info->owner()))
                        setting->setEnabled(Qt::Unchecked);
                }
            }
        }
    }
    notifyViews();
}

void CSettingsTreeController::enableForSpecificSettings(Settings *settings)
{
    if (!settings)
        return;
    // Clears everything and already notifies the views, so the early return below leaves a
    // consistent display with nothing checked. In copy-set mode it also moves the layer choice to
    // "None".
    enableNone();
    const SettingsLayer *layer = settings->layerByPos(m_currentLayer);
    CSettingsItem *root = getRootItem();
    if (!layer || !layer->options() || !root)
        return;
    for (int i = 0; i < root->childCount(); ++i) {
        CSettingsItem *group = root->child(i);
        for (int j = 0; j < group->childCount(); ++j) {
            CSettingsInfo *info = group->child(j)->settingsInfo();
            // Being in the given layer is enough; the value is not compared, so an option equal to
            // the baseline is checked too.
            if (layer->options()->contains(info->id(), info->owner()))
                info->setEnabled(true);
        }
    }
    notifyViews();
}
