#pragma once

// What the option list's metadata readers and writers of XMP share: blank tests and the items of
// an array property read without throwing for a property of another form.

#include "XMPToolkit.h"

#include <QString>
#include <QStringList>

namespace metadataxmp {

// A text is blank when nothing but white space is left of it.
inline bool isBlank(const QString &text)
{
    return text.trimmed().isEmpty();
}

// The texts of the items of an array property, in order; a composite item gives an empty text.
// Nothing for a missing property or one of another form (the toolkit would throw for it).
inline QStringList arrayItems(const TXMPMeta<XQString> &meta, const char *ns, const char *name)
{
    QStringList items;
    XMP_OptionBits form = 0;
    if (!meta.GetProperty(ns, name, nullptr, &form) || !XMP_PropIsArray(form))
        return items;
    const XMP_Index count = meta.CountArrayItems(ns, name);
    for (XMP_Index i = 1; i <= count; ++i) {
        XQString item;
        XMP_OptionBits itemForm = 0;
        meta.GetArrayItem(ns, name, i, &item, &itemForm);
        items.append(XMP_PropIsSimple(itemForm) ? QString(item) : QString());
    }
    return items;
}

// The entry of a language alternative that the toolkit chooses (the specific language, else the
// generic one, else "x-default", else the first) and its language. False for a missing property,
// one of another form, and an alternative with a composite entry (which the toolkit throws for).
inline bool localizedText(const TXMPMeta<XQString> &meta, const char *ns, const char *name, const char *generic,
                          const char *specific, XQString &language, XQString &text)
{
    XMP_OptionBits form = 0;
    if (!meta.GetProperty(ns, name, nullptr, &form) || !XMP_ArrayIsAltText(form))
        return false;
    const XMP_Index count = meta.CountArrayItems(ns, name);
    for (XMP_Index i = 1; i <= count; ++i) {
        XMP_OptionBits itemForm = 0;
        if (!meta.GetArrayItem(ns, name, i, nullptr, &itemForm) || !XMP_PropIsSimple(itemForm))
            return false;
    }
    return meta.GetLocalizedText(ns, name, generic, specific, &language, &text);
}

} // namespace metadataxmp
