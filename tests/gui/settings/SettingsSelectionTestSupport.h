#pragma once

// In-memory settings for the settings selection tests: a layer with options set by name, and a
// controller shown those settings against a baseline, without a version.

#include "PresetsTestSupport.h"

#include "CSettingsItem.h"
#include "CSettingsTreeController.h"
#include "OptionList.h"
#include "Settings.h"

#include <QVariant>

#include <utility>

namespace settingsselectiontest {

using Values = QList<std::pair<const char *, QVariant>>;

inline void setValues(OptionList &options, const Values &values)
{
    for (const auto &[name, value] : values) {
        switch (value.typeId()) {
        case QMetaType::Int: EXPECT_TRUE(options.setInt(QLatin1String(name), 0, value.toInt())) << name; break;
        case QMetaType::Double: EXPECT_TRUE(options.setDouble(QLatin1String(name), 0, value.toDouble())) << name; break;
        case QMetaType::Bool: EXPECT_TRUE(options.setBool(QLatin1String(name), 0, value.toBool())) << name; break;
        case QMetaType::QString: EXPECT_TRUE(options.setString(QLatin1String(name), 0, value.toString())) << name; break;
        default: EXPECT_TRUE(options.setVariant(QLatin1String(name), 0, value)) << name; break;
        }
    }
}

// A layer with the id and position, named, holding the values.
inline SettingsLayer *layer(int id, int position, const Values &values, const char *name = "")
{
    auto *made = new SettingsLayer();
    made->setLayerID(id);
    made->setLayerPos(position);
    made->setName(MString(QString::fromLatin1(name)));
    made->setOptions(new OptionList(true));
    setValues(*made->options(), values);
    return made;
}

inline std::unique_ptr<Settings> mainOnly(const Values &values)
{
    auto settings = std::make_unique<Settings>(true);
    setValues(*settings->mainLayer()->options(), values);
    return settings;
}

// The setting of the shown tree with the option name (the combined channel curves by
// "curves_m_cn"), null when the tree does not list it.
inline CSettingsItem *findSetting(CSettingsItem *root, const QString &name)
{
    for (int i = 0; root && i < root->childCount(); ++i)
        for (int j = 0; j < root->child(i)->childCount(); ++j)
            if (root->child(i)->child(j)->name() == name)
                return root->child(i)->child(j);
    return nullptr;
}

inline CSettingsItem *findGroup(CSettingsItem *root, const QString &name)
{
    for (int i = 0; root && i < root->childCount(); ++i)
        if (root->child(i)->name() == name)
            return root->child(i);
    return nullptr;
}

// Shows the settings against the baseline (null: every set option counts as changed).
inline void show(CSettingsTreeController &controller, Settings *settings, Settings *baseline)
{
    controller.setImportSettings(baseline);
    controller.settingsChanged(AssetPtr<SettingsAsset>(), AssetPtr<VersionAsset>(), settings, false);
}

} // namespace settingsselectiontest
