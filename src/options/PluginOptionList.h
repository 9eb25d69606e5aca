#pragma once

#include <QString>
#include <QVariant>

// The option list as plug-ins see it. Plug-ins call it through its virtual table, so the order
// of the operations is part of the plug-in interface and must not change. Options are
// addressed by id and group; the getters set found true when the list itself holds the value,
// false when it is the table's default.
class PluginOptionList_0
{
public:
    virtual ~PluginOptionList_0() = default;
    virtual int getInt(int id, int group, bool &found) const = 0;
    virtual double getDouble(int id, int group, bool &found) const = 0;
    virtual bool getBool(int id, int group, bool &found) const = 0;
    virtual QString getString(int id, int group, bool &found) const = 0;
    virtual QVariant getVariant(int id, int group, bool &found) const = 0;
    virtual QString getDescription(int id, int group, bool &found) const = 0;
    virtual bool setInt(int id, int group, int value) = 0;
    virtual bool setDouble(int id, int group, double value) = 0;
    virtual bool setBool(int id, int group, bool value) = 0;
    virtual bool setString(int id, int group, QString value) = 0;
    virtual bool setVariant(int id, int group, QVariant value) = 0;
    virtual bool clear(int id, int group) = 0;
    virtual bool contains(int id, int group) const = 0;
};

// The current version of the interface.
typedef PluginOptionList_0 PluginOptionList;
