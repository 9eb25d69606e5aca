/*
 * Turns check states into flags on the settings and back. Reading a group counts the flags of its
 * direct children and writing one sets them, so a group stores no state that could go stale.
 */
#include "CSettingsItem.h"

// The parent given here only sets the back pointer; the item is owned and has a row in that parent
// only after addChild().
CSettingsItem::CSettingsItem(const CSettingsInfo &info, CSettingsItem *parent) : m_info(info), m_parent(parent) {}

CSettingsItem::~CSettingsItem()
{
    qDeleteAll(m_children);
}

void CSettingsItem::addChild(CSettingsItem *child)
{
    m_children.append(child);
    child->m_parent = this;
    m_group = true;
}

CSettingsItem *CSettingsItem::child(int index) const
{
    return index >= 0 && index < m_children.size() ? m_children.at(index) : nullptr;
}

int CSettingsItem::row() const
{
    return m_parent ? int(m_parent->m_children.indexOf(const_cast<CSettingsItem *>(this))) : 0;
}

Qt::CheckState CSettingsItem::isEnabled() const
{
    if (!m_group)
        return m_info.isEnabled() ? Qt::Checked : Qt::Unchecked;
    int enabled = 0;
    for (const CSettingsItem *child : m_children)
        enabled += child->m_info.isEnabled() ? 1 : 0;
    // With three settings, one or two checked give partly checked.
    if (enabled == m_children.size())
        return Qt::Checked;
    return enabled > 0 ? Qt::PartiallyChecked : Qt::Unchecked;
}

void CSettingsItem::setEnabled(Qt::CheckState state)
{
    if (!m_group) {
        m_info.setEnabled(state != Qt::Unchecked);
        return;
    }
    bool anyDefault = false;
    for (const CSettingsItem *child : m_children)
        anyDefault = anyDefault || child->m_info.defaultEnabled();
    for (CSettingsItem *child : m_children) {
        // For starting flags on, off, partly checked gives on, off again; for off, off it gives
        // on, on.
        if (state == Qt::PartiallyChecked && anyDefault)
            child->m_info.setEnabled(child->m_info.defaultEnabled());
        else
            child->m_info.setEnabled(state != Qt::Unchecked);
    }
}
