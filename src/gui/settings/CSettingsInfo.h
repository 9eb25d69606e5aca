#pragma once

#include <QString>
#include <QVariant>

// One setting as the settings selection tree shows it: the option's id and group (0 for the
// built-in options, another number for a plug-in's), whether it is checked now and in the
// starting state, its names and what the value column shows. A group item's info carries the
// group name in all three texts and is never checked itself. Equality leaves out the value.
class CSettingsInfo
{
public:
    CSettingsInfo() = default;
    CSettingsInfo(int id, int owner, const QString &name, const QString &displayName, const QString &description)
        : m_id(id), m_owner(owner), m_name(name), m_displayName(displayName), m_description(description)
    {
    }
    virtual ~CSettingsInfo() = default;
    CSettingsInfo(const CSettingsInfo &) = default;
    CSettingsInfo &operator=(const CSettingsInfo &) = default;

    int id() const { return m_id; }
    int owner() const { return m_owner; }
    const QString &name() const { return m_name; }
    const QString &displayName() const { return m_displayName; }
    const QString &description() const { return m_description; }
    const QVariant &value() const { return m_value; }
    bool isEnabled() const { return m_enabled; }
    bool defaultEnabled() const { return m_defaultEnabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }
    void setDefaultEnabled(bool enabled) { m_defaultEnabled = enabled; }
    void setValue(const QVariant &value) { m_value = value; }

    bool operator==(const CSettingsInfo &other) const
    {
        return m_id == other.m_id && m_owner == other.m_owner && m_defaultEnabled == other.m_defaultEnabled
               && m_enabled == other.m_enabled && m_name == other.m_name && m_displayName == other.m_displayName
               && m_description == other.m_description;
    }
    bool operator<(const CSettingsInfo &other) const { return m_id < other.m_id; }

private:
    int m_id = 0;
    int m_owner = 0;
    bool m_enabled = false;
    bool m_defaultEnabled = false;
    QString m_name;
    QString m_displayName;
    QString m_description;
    QVariant m_value;
};
