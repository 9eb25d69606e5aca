#include "VariantToString.h"

#include <QDebug>
#include <QGlobalStatic>
#include <QMap>
#include <QMetaType>
#include <QReadWriteLock>

namespace {
using FunctionMap = QMap<int, VariantToStringFunction>;
Q_GLOBAL_STATIC(FunctionMap, getFunctionMap)
Q_GLOBAL_STATIC(QReadWriteLock, getLock)
} // namespace

void registerVariantToStringFunction(int type, VariantToStringFunction function)
{
    QWriteLocker locker(getLock());
    getFunctionMap()->insert(type, function);
}

QString variantToString(const QVariant &value)
{
    const int type = value.userType();
    // Types below the first user-type id are Qt's own; they convert without the registry.
    if (type < QMetaType::User)
        return value.toString();

    QReadLocker locker(getLock());
    const FunctionMap *map = getFunctionMap();
    const auto it = map->constFind(type);
    if (it != map->constEnd())
        return (*it)(value);
    const char *name = QMetaType(type).name();
    qDebug("No registered function to convert Variant of type \"%s\" to QString", name ? name : "");
    return QString();
}
