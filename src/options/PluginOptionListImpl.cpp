#include "PluginOptionListImpl.h"

#include "BaseOptionList.h"

PluginOptionListImpl::~PluginOptionListImpl() = default;

int PluginOptionListImpl::getInt(int id, int group, bool &found) const
{
    return m_list->getInt(id, group, found);
}

double PluginOptionListImpl::getDouble(int id, int group, bool &found) const
{
    return m_list->getDouble(id, group, found);
}

bool PluginOptionListImpl::getBool(int id, int group, bool &found) const
{
    return m_list->getBool(id, group, found);
}

QString PluginOptionListImpl::getString(int id, int group, bool &found) const
{
    return m_list->getString(id, group, found).qstring();
}

QVariant PluginOptionListImpl::getVariant(int id, int group, bool &found) const
{
    return m_list->getVariant(id, group, found);
}

// Plug-ins get the option's real description (the help text, or the XMP path of a metadata
// field), with found telling whether the option exists.
QString PluginOptionListImpl::getDescription(int id, int group, bool &found) const
{
    return m_list->getDescription(id, group, found);
}

bool PluginOptionListImpl::setInt(int id, int group, int value)
{
    return m_list->setInt(id, group, value, false);
}

bool PluginOptionListImpl::setDouble(int id, int group, double value)
{
    return m_list->setDouble(id, group, value, false);
}

bool PluginOptionListImpl::setBool(int id, int group, bool value)
{
    return m_list->setBool(id, group, value, false);
}

bool PluginOptionListImpl::setString(int id, int group, QString value)
{
    return m_list->setString(id, group, value, false);
}

bool PluginOptionListImpl::setVariant(int id, int group, QVariant value)
{
    return m_list->setVariant(id, group, value, false);
}

bool PluginOptionListImpl::clear(int id, int group)
{
    return m_list->clear(id, group);
}

bool PluginOptionListImpl::contains(int id, int group) const
{
    return m_list->contains(id, group);
}
