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

} // namespace metadataxmp
