#include "MetadataReload.h"

#include "Commander.h"
#include "OptionList.h"
#include "Settings.h"
#include "SettingsAsset.h"
#include "SettingsChangedCmd.h"
#include "SettingsReach.h"

#include <QStringList>

#include <memory>

bool applyMetadataReload(const DbID &version, const Settings &change, const QString &undoText,
                         const QString &deletionList)
{
    auto delta = std::make_unique<Settings>(change);
    delta->setReplacesLists(true);
    {
        SettingsReach settings(version);
        if (!settings)
            return false;
        const SettingsLayer *stored = settings->settings()->mainLayer();
        SettingsLayer *reloaded = delta->mainLayer();
        if (stored && stored->options() && reloaded) {
            auto deleted = std::make_unique<OptionList>(true);
            bool any = false;
            for (QString name : deletionList.split(u',', Qt::SkipEmptyParts)) {
                name = name.trimmed();
                if (name.startsWith(u'"') && name.endsWith(u'"') && name.size() >= 2)
                    name = name.mid(1, name.size() - 2);
                bool found = false;
                const QVariant value = stored->options()->getVariant(name, 0, found);
                if (!found || (reloaded->options() && reloaded->options()->contains(name, 0)))
                    continue;
                any = deleted->setVariant(name, 0, value) || any;
            }
            if (any)
                reloaded->setDelOptions(deleted.release());
        }
    }
    return Commander::the()->push(new SettingsChangedCmd({version}, delta.release(), undoText));
}
