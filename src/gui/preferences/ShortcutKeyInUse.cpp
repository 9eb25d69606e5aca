#include "ShortcutSettingsModel.h"

#include <QAction>

QString ShortcutSettingsModel::keyInUse(const QKeySequence &key) const
{
    if (key.isEmpty())
        return QString();
    // In table order, so that the same key always names the same entry. An entry whose action is
    // gone, or whose action no longer carries the key, holds nothing.
    for (const QString &name : m_names) {
        const ShortcutSettingsItem &item = m_items[name];
        if (item.keySeq().matches(key) != QKeySequence::ExactMatch || !item.action())
            continue;
        if (item.action()->shortcuts().contains(key))
            return name;
    }
    return QString();
}
