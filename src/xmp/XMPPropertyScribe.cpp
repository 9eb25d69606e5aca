#include "XMPPropertyScribe.h"

#include "MakerNamespace.h"
#include "ScribeValues.h"

#include <QDebug>
#include <QMetaEnum>
#include <QMetaProperty>
#include <QStringList>

#include <functional>

namespace {

const char kVersionPath[] = "/1.0/";

// The value has a text form of its own; a string list has one only with exactly one entry.
bool hasTextForm(const QVariant &value)
{
    if (isStringList(value))
        return value.toStringList().size() == 1;
    return value.canConvert<QString>();
}

QString textOf(const QMetaProperty &property, const QVariant &value)
{
    if (isStringList(value))
        return value.toStringList().constFirst();
    if (!property.isEnumType())
        return value.toString();
    const QMetaEnum enumerator = property.enumerator();
    const int number = value.toInt();
    const QByteArray key = enumerator.isFlag() ? enumerator.valueToKeys(number)
                                               : QByteArray(enumerator.valueToKey(number));
    return key.isEmpty() ? QString::number(number) : QString::fromUtf8(key);
}

bool writeText(QObject *object, const QMetaProperty &property, const QString &text)
{
    if (!property.isEnumType())
        return property.write(object, text);
    const QMetaEnum enumerator = property.enumerator();
    const QByteArray key = text.toUtf8();
    bool ok = false;
    int number = enumerator.isFlag() ? enumerator.keysToValue(key.constData(), &ok)
                                     : enumerator.keyToValue(key.constData(), &ok);
    if (!ok)
        number = text.toInt(&ok); // written as a number when it had no key
    // A key this build does not know, or a number that is none of the enum's values, is refused and
    // the property keeps what it held: an enum cannot hold a value outside its own (writing one,
    // Qt's -1 included, is undefined), and no control of the program offers one.
    if (!ok || (!enumerator.isFlag() && !enumerator.valueToKey(number)))
        return false;
    return property.write(object, number);
}

void logXmpError(const char *where, const XMP_Error &error)
{
    qDebug().noquote().nospace() << where << "XMP Error: " << error.GetID() << ", "
                                 << QString::fromUtf8(error.GetErrMsg());
}

} // namespace

QString CXMPPropertyScribe::namespaceFor(const QString &schemaName)
{
    return QString::fromLatin1(kMakerNamespaceBase) + schemaName + QLatin1String(kVersionPath);
}

CXMPPropertyScribe::CXMPPropertyScribe(const QString &schemaName, const QString &prefix)
    : QObject(nullptr), m_namespace(namespaceFor(schemaName)), m_namespaceUtf8(m_namespace.toUtf8())
{
    const QByteArray suggested = (prefix.isEmpty() ? schemaName : prefix).toUtf8();
    try {
        // A taken prefix makes the toolkit choose another one; the namespace works either way.
        XQString registered;
        TXMPMeta<XQString>::RegisterNamespace(m_namespaceUtf8.constData(), suggested.constData(), &registered);
    } catch (const XMP_Error &error) {
        // Every later export or import then fails with the toolkit's error and says so.
        logXmpError("CXMPPropertyScribe::CXMPPropertyScribe:  ", error);
    }
}

CXMPPropertyScribe::~CXMPPropertyScribe() = default;

bool CXMPPropertyScribe::forEachStoredProperty(QObject *object, const char *direction,
                                               const std::function<bool(const QMetaProperty &, const QVariant &)> &visit)
{
    if (!object)
        return false;
    bool ok = true;
    try {
        const QMetaObject *metaObject = object->metaObject();
        for (int i = 0; i < metaObject->propertyCount(); ++i) {
            const QMetaProperty property = metaObject->property(i);
            if (!property.isStored())
                continue;
            const QVariant value = property.read(object);
            if (!value.isValid()) {
                qDebug().noquote().nospace() << "XMPPropertyScribe " << direction << " Error:  Property '"
                                             << property.name() << "' is not valid.";
                ok = false;
            } else if (!visit(property, value)) {
                ok = false;
            }
        }
    } catch (const XMP_Error &error) {
        logXmpError((QByteArray("CXMPPropertyScribe::") + direction + ":  ").constData(), error);
        ok = false;
    } catch (...) {
        qDebug().noquote().nospace() << "CXMPPropertyScribe::" << direction << ":  Unknown XMP Error.";
        ok = false;
    }
    return ok;
}

void CXMPPropertyScribe::logUnsupported(const QMetaProperty &property, const QVariant &value)
{
    qDebug().noquote().nospace() << "XMPPropertyScribe Error:  Type not supported: " << value.typeName()
                                 << " for property '" << property.name() << "'";
}

bool CXMPPropertyScribe::exportXMP(QObject *object, TXMPMeta<XQString> &meta)
{
    const char *ns = m_namespaceUtf8.constData();
    return forEachStoredProperty(object, "exportXMP", [&](const QMetaProperty &property, const QVariant &value) {
        const char *name = property.name();
        if (hasTextForm(value)) {
            // A list written before as an array gives way to the simple value.
            XMP_OptionBits form = 0;
            if (meta.GetProperty(ns, name, nullptr, &form) && !XMP_PropIsSimple(form))
                meta.DeleteProperty(ns, name);
            meta.SetProperty(ns, name, XQString(textOf(property, value)), 0);
            return true;
        }
        if (isStringList(value))
            return exportStringList(object, meta, property, value.toStringList());
        logUnsupported(property, value);
        return false;
    });
}

bool CXMPPropertyScribe::importXMP(QObject *object, TXMPMeta<XQString> &meta)
{
    const char *ns = m_namespaceUtf8.constData();
    return forEachStoredProperty(object, "importXMP", [&](const QMetaProperty &property, const QVariant &current) {
        const char *name = property.name();
        if (isStringList(current)) {
            // The packet decides how a list is read, not the length the list has now: a list
            // that has one entry now may have been stored with several or none.
            return importStringList(object, meta, property);
        }
        if (!hasTextForm(current)) {
            logUnsupported(property, current);
            return false;
        }
        XQString text;
        if (!meta.GetProperty(ns, name, &text)) {
            qDebug().noquote().nospace() << "XMPPropertyScribe importXMP Error:  Error getting property '" << name
                                         << "'";
            return false;
        }
        if (!writeText(object, property, text)) {
            qDebug().noquote().nospace() << "XMPPropertyScribe importXMP Error:  Could not set property '" << name
                                         << "'";
            return false;
        }
        return true;
    });
}

bool CXMPPropertyScribe::exportStringList(QObject *, TXMPMeta<XQString> &meta, const QMetaProperty &property,
                                          const QStringList &list)
{
    const char *ns = m_namespaceUtf8.constData();
    const char *name = property.name();
    try {
        // Appending to an array already in the packet would repeat the entries of an earlier
        // export; the list replaces it.
        if (meta.DoesPropertyExist(ns, name))
            meta.DeleteProperty(ns, name);
        for (const QString &entry : list)
            meta.AppendArrayItem(ns, name, kXMP_PropArrayIsOrdered, XQString(entry), 0);
    } catch (const XMP_Error &error) {
        logXmpError("XMPPropertyScribe exportStringList Error:  ", error);
        return false;
    }
    return true;
}

bool CXMPPropertyScribe::importStringList(QObject *object, TXMPMeta<XQString> &meta,
                                          const QMetaProperty &property)
{
    const char *ns = m_namespaceUtf8.constData();
    const char *name = property.name();
    QStringList list;
    try {
        XQString value;
        XMP_OptionBits form = 0;
        if (meta.GetProperty(ns, name, &value, &form)) {
            if (XMP_PropIsSimple(form)) {
                list.append(value); // a one-entry list is stored as a simple property
            } else {
                XQString item;
                for (XMP_Index index = 1; meta.GetArrayItem(ns, name, index, &item); ++index)
                    list.append(item);
            }
        }
    } catch (const XMP_Error &error) {
        logXmpError("XMPPropertyScribe importStringList Error:  ", error);
        return false;
    }
    if (!property.write(object, list)) {
        qDebug().noquote().nospace() << "XMPPropertyScribe importStringList Error:  Could not set property '"
                                     << name << "'";
        return false;
    }
    return true;
}
