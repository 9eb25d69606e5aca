#pragma once

#include "CSettingsInfo.h"

#include <QList>
#include <Qt>

// A node of a settings selection tree: a root, a group or a setting. It owns its children; the
// parent is not owned. A group's check state is always worked out from its settings, so a
// group's own info is never checked.
class CSettingsItem
{
public:
    explicit CSettingsItem(const CSettingsInfo &info = CSettingsInfo(), CSettingsItem *parent = nullptr);
    virtual ~CSettingsItem();
    CSettingsItem(const CSettingsItem &) = delete;
    CSettingsItem &operator=(const CSettingsItem &) = delete;

    // Takes the child and makes this item a group.
    void addChild(CSettingsItem *child);
    int childCount() const { return int(m_children.size()); }
    CSettingsItem *child(int index) const;
    int row() const;
    CSettingsItem *parent() const { return m_parent; }
    bool isGroup() const { return m_group; }
    CSettingsInfo *settingsInfo() { return &m_info; }
    const CSettingsInfo *settingsInfo() const { return &m_info; }
    const QString &name() const { return m_info.name(); }
    const QString &displayName() const { return m_info.displayName(); }
    const QVariant &value() const { return m_info.value(); }

    // A setting: checked or not. A group: checked when all its settings are (also when it has
    // none), partly when some are.
    Qt::CheckState isEnabled() const;
    // A group set to partly checked goes back to its settings' starting state, unless none of
    // them starts checked, when it checks them all.
    void setEnabled(Qt::CheckState state);

private:
    CSettingsInfo m_info;
    bool m_group = false;
    CSettingsItem *m_parent;
    QList<CSettingsItem *> m_children;
};
