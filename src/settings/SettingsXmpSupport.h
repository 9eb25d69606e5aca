#pragma once

// Small helpers of the settings model's XMP readers and writers: property paths are built as Qt
// strings and handed to the toolkit as UTF-8. Readers take only simple properties; a node of
// another form counts as missing. Texts that do not convert throw the toolkit's error.

#include "XMPToolkit.h"

#include <QByteArray>
#include <QDebug>
#include <QString>

namespace settingsxmp {

inline QByteArray utf8(const QString &text)
{
    return text.toUtf8();
}

inline void setText(TXMPMeta<XQString> &meta, const QByteArray &ns, const QString &path, const QString &value)
{
    meta.SetProperty(ns.constData(), utf8(path).constData(), utf8(value).constData());
}

// Creates an empty structure or array at the path, replacing whatever stood there.
inline void setComposite(TXMPMeta<XQString> &meta, const QByteArray &ns, const QString &path, XMP_OptionBits form)
{
    const QByteArray name = utf8(path);
    if (meta.DoesPropertyExist(ns.constData(), name.constData()))
        meta.DeleteProperty(ns.constData(), name.constData());
    meta.SetProperty(ns.constData(), name.constData(), nullptr, form);
}

inline void deleteProperty(TXMPMeta<XQString> &meta, const QByteArray &ns, const QString &path)
{
    const QByteArray name = utf8(path);
    if (meta.DoesPropertyExist(ns.constData(), name.constData()))
        meta.DeleteProperty(ns.constData(), name.constData());
}

inline bool exists(const TXMPMeta<XQString> &meta, const QByteArray &ns, const QString &path)
{
    return meta.DoesPropertyExist(ns.constData(), utf8(path).constData());
}

inline bool getText(const TXMPMeta<XQString> &meta, const QByteArray &ns, const QString &path, QString &value)
{
    XQString text;
    XMP_OptionBits form = 0;
    if (!meta.GetProperty(ns.constData(), utf8(path).constData(), &text, &form) || !XMP_PropIsSimple(form))
        return false;
    value = text;
    if (value.isNull())
        value = QStringLiteral("");
    return true;
}

// Reads a number or a flag in the toolkit's text forms. A text that is neither counts as missing
// (with a debug line), so that one bad field costs only itself.
template <typename T>
bool getConverted(const TXMPMeta<XQString> &meta, const QByteArray &ns, const QString &path, T &value,
                  T (*convert)(XMP_StringPtr))
{
    QString text;
    if (!getText(meta, ns, path, text))
        return false;
    try {
        value = convert(utf8(text).constData());
        return true;
    } catch (const XMP_Error &) {
        qDebug().noquote() << QStringLiteral("settings XMP: \"%1\" of %2 is malformed; read as missing").arg(text, path);
        return false;
    }
}

inline bool getInt(const TXMPMeta<XQString> &meta, const QByteArray &ns, const QString &path, int &value)
{
    return getConverted<int>(meta, ns, path, value, &TXMPUtils<XQString>::ConvertToInt);
}

inline bool getBool(const TXMPMeta<XQString> &meta, const QByteArray &ns, const QString &path, bool &value)
{
    return getConverted<bool>(meta, ns, path, value, &TXMPUtils<XQString>::ConvertToBool);
}

// Positions read above this count as missing, so that the next free position (the highest + 1)
// never runs past the int range.
inline constexpr int kMaxReadPosition = 1 << 20;

// Memory the layers of one settings packet may take once read. Curve options of 65536 cells in
// every layer of a packet of 116 KB took 580 MB; real settings take well under a megabyte.
inline constexpr qint64 kMaxPacketBytes = qint64(32) << 20;

// The prefix (with its ':') under which the namespace is registered; empty when it is not.
inline QString registeredPrefix(const char *namespaceURI)
{
    XQString prefix;
    if (!TXMPMeta<XQString>::GetNamespacePrefix(namespaceURI, &prefix))
        return QString();
    return prefix;
}

// "<operation>:  XMP Error: <number>, <message>".
inline void logXmpError(const char *operation, const XMP_Error &error)
{
    qDebug().noquote() << QStringLiteral("%1:  XMP Error: %2, %3")
                              .arg(QLatin1String(operation))
                              .arg(error.GetID())
                              .arg(QString::fromUtf8(error.GetErrMsg()));
}

} // namespace settingsxmp
