#pragma once

#include "PluginOptionList.h"

class BaseOptionList;

// The plug-in view of one option list. Every list creates its view when it is constructed and
// deletes it with itself; the view holds only a pointer to the list and forwards every call.
class PluginOptionListImpl : public PluginOptionList_0
{
public:
    explicit PluginOptionListImpl(BaseOptionList *list) : m_list(list) {}
    ~PluginOptionListImpl() override;

    int getInt(int id, int group, bool &found) const override;
    double getDouble(int id, int group, bool &found) const override;
    bool getBool(int id, int group, bool &found) const override;
    QString getString(int id, int group, bool &found) const override;
    QVariant getVariant(int id, int group, bool &found) const override;
    QString getDescription(int id, int group, bool &found) const override;
    bool setInt(int id, int group, int value) override;
    bool setDouble(int id, int group, double value) override;
    bool setBool(int id, int group, bool value) override;
    bool setString(int id, int group, QString value) override;
    bool setVariant(int id, int group, QVariant value) override;
    bool clear(int id, int group) override;
    bool contains(int id, int group) const override;

    BaseOptionList *list() const { return m_list; }

private:
    BaseOptionList *m_list;
};
