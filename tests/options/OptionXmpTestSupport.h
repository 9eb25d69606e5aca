#pragma once

// Helpers of the tests of the option lists' XMP and catalog-row forms.

#include "BaseOptionList.h"
#include "OptionTable.h"
#include "VariantToString.h"
#include "XMPNamespaces.h"
#include "XMPToolkit.h"
#include "XmpTestSupport.h"

#include <QString>

#include <string>

#include <gtest/gtest.h>

namespace optionxmptest {

// Starts the toolkit and registers the program's namespaces.
inline void ensureNamespaces()
{
    xmptest::ensureToolkit();
    SXMPMeta meta;
    registerXMP(meta);
}

// The value the list holds for the option as text (doubles with every digit), or a null
// string when the list does not hold it.
inline QString heldText(const BaseOptionList &list, int id, int group)
{
    if (!list.contains(id, group))
        return QString();
    bool found = false;
    switch (list.getType(id, group, found)) {
    case OptionTable::eInt:
        return QString::number(list.getInt(id, group, found));
    case OptionTable::eDouble:
        return QString::number(list.getDouble(id, group, found), 'g', 17);
    case OptionTable::eBool:
        return list.getBool(id, group, found) ? QStringLiteral("true") : QStringLiteral("false");
    case OptionTable::eString: {
        const QString text = list.getString(id, group, found).qstring();
        return text.isNull() ? QStringLiteral("") : text;
    }
    case OptionTable::eVariant:
        return QStringLiteral("variant:") + variantToString(list.getVariant(id, group, found));
    default:
        return QStringLiteral("?");
    }
}

inline QString heldText(const BaseOptionList &list, const char *name, int group = 0)
{
    return heldText(list, list.idFromName(QString::fromLatin1(name), group), group);
}

// A held text for comparisons that print well: "<absent>" for a null text.
inline std::string shown(const QString &text)
{
    return text.isNull() ? std::string("<absent>") : text.toStdString();
}

// Every option of the table: held by both lists or by neither, with the same value. (Texts are
// compared through shown() so that failures print them.)
inline void expectSameOptions(const BaseOptionList &expected, const BaseOptionList &actual)
{
    for (int index = 0; index < expected.maxOptions(); ++index) {
        int id = 0;
        int group = 0;
        if (!expected.getIdGroup(index, id, group))
            continue;
        EXPECT_EQ(shown(heldText(actual, id, group)), shown(heldText(expected, id, group)))
            << "option " << expected.getName(id, group).toStdString() << " (" << id << ", " << group << ")";
    }
}

// A simple property's text, or a null string when it is missing.
inline QString property(const SXMPMeta &meta, const char *ns, const char *path)
{
    XQString value;
    if (!meta.GetProperty(ns, path, &value))
        return QString();
    return value.isNull() ? QStringLiteral("") : QString(value);
}

inline QByteArray serialised(const SXMPMeta &meta)
{
    XQString text;
    meta.SerializeToBuffer(&text, kXMP_OmitPacketWrapper);
    return QString(text).toUtf8();
}

inline SXMPMeta parsed(const QByteArray &text)
{
    SXMPMeta meta;
    meta.ParseFromBuffer(text.constData(), XMP_StringLen(text.size()));
    return meta;
}

} // namespace optionxmptest
