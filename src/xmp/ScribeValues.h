#pragma once

#include <QVariant>

// Whether a property value is a string list, which the scribes store as a list of entries.
inline bool isStringList(const QVariant &value)
{
    return value.typeId() == QMetaType::QStringList;
}
