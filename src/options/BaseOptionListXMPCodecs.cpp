// The XMP property codecs of metadata fields: one option to or from one XMP property, and the
// text forms of GPS coordinates.

#include "BaseOptionList.h"

#include "CurveArrays.h"
#include "LanguageTag.h"
#include "MAssert.h"
#include "MetadataFieldIds.h"
#include "OptionIds.h"
#include "XMPNamespaces.h"
#include "XMPToolkit.h"
#include "XmpValueConverter.h"

#include <QDebug>
#include <QRegularExpression>

#include <cmath>

namespace {

// The option whose display text is written unchanged.
constexpr int kUnconvertedTextId = metadatafield::kExposureBiasRational;

// A property path resolved into the toolkit's namespace URI and property name, as UTF-8.
struct ResolvedPath
{
    // The pointers handed to the toolkit come from constData() of these two arrays, so a
    // ResolvedPath must outlive the calls that use them.
    QByteArray ns;
    QByteArray name;
};

// Splits "prefix:name" at the colon and looks the prefix up in g_schemas. The path must hold
// exactly one colon: an empty path gives one part and fails the first check, and the three-part
// paths of structure fields are taken apart in writeXmpStructTag instead.
ResolvedPath resolveSimplePath(const QString &path)
{
    const QStringList parts = path.split(u':', Qt::KeepEmptyParts);
    M_ASSERT(parts.size() == 2, "Wrong number of components in xmp name");
    const auto schema = g_schemas.constFind(MString(parts[0]));
    M_ASSERT(schema != g_schemas.constEnd(), "bad components in xmp name");
    return {schema.value().qstring().toUtf8(), parts[1].toUtf8()};
}

// A null name becomes the empty option name, so the callers can look it up without a null test of
// their own.
QString optionName(const char *name)
{
    return QString::fromLatin1(name ? name : "");
}

// simplified() drops white space at both ends, so a text of nothing but spaces, tabs or line
// breaks counts as blank too.
bool isBlank(const QString &text)
{
    return text.simplified().isEmpty();
}

// Takes a property out of the packet: what a held but emptied option leaves of it. A sidecar
// that kept the old value would show it to every other program and give it back at the next read.
void forgetProperty(TXMPMeta<XQString> &meta, const ResolvedPath &property)
{
    if (meta.DoesPropertyExist(property.ns.constData(), property.name.constData()))
        meta.DeleteProperty(property.ns.constData(), property.name.constData());
}

// Cells of a curve array as XMP text: the columns joined by ", ", the rows of a column by ",".
template <typename Array, typename Format>
QString arrayText(const Array &array, Format format)
{
    // Cells are walked column by column. Two columns of three rows give "1,2,3, 4,5,6"; a single
    // column gives the plain list "1,2,3", the shape that readXmpIntArrayTag builds. An array
    // without cells gives an empty text.
    QString text;
    for (int col = 0; col < array.cols(); ++col) {
        if (col > 0)
            text += QStringLiteral(", ");
        for (int row = 0; row < array.rows(); ++row) {
            if (row > 0)
                text += u',';
            text += format(array.get(col, row));
        }
    }
    return text;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Readers

bool BaseOptionList::readXmpTag(const TXMPMeta<XQString> &meta, const QString &path, XQString &value) const
{
    // Callers may use the value only after a true answer. A missing property and one of compound
    // form both answer false, which lets the readers below leave their option untouched.
    const ResolvedPath property = resolveSimplePath(path);
    XMP_OptionBits form = 0;
    if (!meta.GetProperty(property.ns.constData(), property.name.constData(), &value, &form))
        return false;
    if (!XMP_PropIsSimple(form)) {
        // An array or structure where a field's simple value is expected holds nothing the
        // field could take.
        qDebug().noquote() << QStringLiteral("readXmpTag - %1 is not a simple property").arg(path);
        value = QString();
        return false;
    }
    return true;
}

// Without an explicit path, the option's description serves as its XMP path; the other readers and
// the writers follow the same convention. The text is stored as found, blank text included, unlike
// in readStdXMPTag.
bool BaseOptionList::readXmpStringTag(const TXMPMeta<XQString> &meta, const char *name, const char *path)
{
    const QString option = optionName(name);
    XQString text;
    if (!readXmpTag(meta, path ? QString::fromLatin1(path) : getDescription(option), text))
        return false;
    return setString(option, 0, text);
}

// A property that is present sets the option even when its text is no number: "70000", "-1" and
// "abc" lie outside what toUShort accepts and are stored as 0. Only a missing or compound property
// leaves the option alone.
bool BaseOptionList::readXmpUShortTag(const TXMPMeta<XQString> &meta, const char *name, const char *path)
{
    const QString option = optionName(name);
    XQString text;
    if (!readXmpTag(meta, path ? QString::fromLatin1(path) : getDescription(option), text))
        return false;
    bool ok = false;
    const unsigned short value = text.toUShort(&ok, 10);
    return setInt(option, 0, ok ? value : 0);
}

// Takes a fraction or a plain decimal: "1/200" gives 0.005 and "5.6" gives 5.6. Anything after a
// second "/" is ignored.
bool BaseOptionList::readXmpRationalTag(const TXMPMeta<XQString> &meta, const char *name, const char *path)
{
    const QString option = optionName(name);
    XQString text;
    if (!readXmpTag(meta, path ? QString::fromLatin1(path) : getDescription(option), text))
        return false;
    const auto number = [](const QString &part) {
        bool ok = false;
        const double v = part.toDouble(&ok);
        return ok && std::isfinite(v) ? v : 0.0;
    };
    const QStringList parts = text.split(u'/', Qt::KeepEmptyParts);
    // Splitting with empty parts kept returns at least one part, so parts[0] exists even for an
    // empty text.
    double value = number(parts[0]);
    if (parts.size() > 1) {
        // Covers a written zero as well as an unreadable denominator, which number() turned into
        // 0: "3/0" and "3/x" both give 0 instead of an infinite value.
        const double denominator = number(parts[1]);
        value = denominator == 0.0 ? 0.0 : value / denominator;
    }
    return setDouble(option, 0, value);
}

// Reads a comma-separated list into an array of one column with a row for each entry. The type is
// checked first, so an option that can't hold a variant is refused before the packet is looked at.
bool BaseOptionList::readXmpIntArrayTag(const TXMPMeta<XQString> &meta, const char *name, const char *path)
{
    const QString option = optionName(name);
    if (getType(option) != OptionTable::eVariant)
        return false;
    XQString text;
    if (!readXmpTag(meta, path ? QString::fromLatin1(path) : getDescription(option), text))
        return false;
    const QStringList parts = text.split(u',', Qt::KeepEmptyParts);
    // The count is checked before the array is built, so a list that is too long leaves the option
    // as it was instead of being cut short.
    if (parts.size() > curvearray::kMaxCells) {
        qDebug().noquote() << QStringLiteral("readXmpIntArrayTag - %1 entries for %2 are too many; not read")
                                  .arg(parts.size())
                                  .arg(option);
        return false;
    }
    // The constructor takes rows before columns, while set() below takes the column first. Each
    // number is stored modulo 65536, so "-1" becomes 65535, and an entry that is no number becomes
    // 0.
    int2Array array(int(parts.size()), 1, nullptr);
    for (int row = 0; row < parts.size(); ++row)
        array.set(0, row, static_cast<unsigned short>(parts[row].toInt(nullptr, 10)));
    return setVariant(option, 0, QVariant::fromValue(array));
}

// Unlike the simpler readers, this one takes an option group and passes the text through the
// converter, which needs the option's id and type to choose the value. Blank text counts as no
// value and leaves the option unchanged.
bool BaseOptionList::readStdXMPTag(const TXMPMeta<XQString> &meta, const char *name, const char *path, int group)
{
    if (!name) {
        qDebug("BaseOptionList::readStdXMPTag - no option passed in");
        return false;
    }
    const QString option = optionName(name);
    bool found = false;
    XQString text;
    if (!readXmpTag(meta, path ? QString::fromLatin1(path) : getDescription(option, group, found), text)
        || isBlank(text))
        return false;
    const int id = idFromName(option, group);
    const int type = getType(id, group, found);
    // The range test relies on the order of the type constants: the switch below names three types
    // and treats what is left of the range as a string. A new type placed between eInt and eString
    // would therefore be stored as text unless it gets its own case.
    if (type < OptionTable::eInt || type > OptionTable::eString) {
        qDebug("readStdXMPTag - invalid option type");
        return false;
    }
    const QVariant value = XmpValueConverter::current().fromXmpString(MString(text), id, type);
    if (!value.isValid())
        return false; // the converter found no value in the text
    switch (type) {
    case OptionTable::eInt:
        return setInt(id, group, value.toInt(), false);
    case OptionTable::eDouble:
        return setDouble(id, group, value.toDouble(), false);
    case OptionTable::eBool:
        return setBool(id, group, value.toBool(), false);
    default:
        return setString(id, group, value.toString(), false);
    }
}

// ---------------------------------------------------------------------------------------------
// Writers

bool BaseOptionList::writeXmpTag(TXMPMeta<XQString> &meta, const QString &path, const XQString &value)
{
    // Blank text is refused and the packet stays as it was. A caller that wants the old value gone
    // has to call forgetXmpTag itself, as writeStdXmpTag does.
    if (isBlank(value))
        return false;
    const ResolvedPath property = resolveSimplePath(path);
    // Deleting first removes an old array or structure, and any qualifiers, so that the simple
    // value replaces the property whole whatever form it had.
    if (meta.DoesPropertyExist(property.ns.constData(), property.name.constData()))
        meta.DeleteProperty(property.ns.constData(), property.name.constData());
    meta.SetProperty(property.ns.constData(), property.name.constData(), value);
    return true;
}

void BaseOptionList::forgetXmpTag(TXMPMeta<XQString> &meta, const QString &path)
{
    forgetProperty(meta, resolveSimplePath(path));
}

// Answers false both for a type it can't write and for blank text, so a caller that must tell the
// two apart has to check the type again. With null labels the label option is written as its
// number, like other integers.
bool BaseOptionList::simpleXmpText(const QString &option, const char *writer, const XmpValueConverter *labels,
                                   QString &text) const
{
    switch (getType(option)) {
    case OptionTable::eInt: {
        const int value = getInt(option);
        // The label by its English name, which other programs and every interface language read.
        text = labels && option == QLatin1String("label")
                   ? labels->xmpString(QVariant(value), optionid::label).qstring()
                   : QString::number(value);
        break;
    }
    case OptionTable::eBool:
        text = getBool(option) ? QStringLiteral("True") : QStringLiteral("False");
        break;
    case OptionTable::eString:
        text = getString(option).qstring();
        break;
    default:
        qDebug().noquote() << QStringLiteral("%1 - invalid option type %2").arg(QLatin1String(writer), option);
        return false;
    }
    return !isBlank(text);
}

bool BaseOptionList::writeStdXmpTag(TXMPMeta<XQString> &meta, const char *name, const char *path)
{
    const QString option = optionName(name);
    // An option the list doesn't hold says nothing about the property, so the packet is left
    // untouched. This differs from an option that is held but empty, which may remove the property
    // below.
    if (!contains(option, 0))
        return false;
    const XmpValueConverter &converter = XmpValueConverter::current();
    QString text;
    const QString propertyPath = path ? QString::fromLatin1(path) : getDescription(option);
    if (!simpleXmpText(option, "writeStdXmpTag", &converter, text)) {
        // A camera field read blank is unknown, not emptied: what the packet says of it stays.
        if (!isExifFieldList() && getType(option) == OptionTable::eString)
            forgetXmpTag(meta, propertyPath);
        return false;
    }
    if (isExifFieldList()) {
        // Camera fields need a second conversion, chosen by field id. For the three date fields,
        // the matching sub-second field is fetched and merged into one ISO date; -1 marks the
        // fields that have none.
        const int id = idFromName(option, 0);
        using namespace metadatafield;
        // The dates' XMP form joins their sub-second fields.
        const int subSecondId = id == kDateTime           ? kSubSecTime
                                : id == kOriginalDateTime ? kSubSecTimeOriginal
                                : id == kDigitizedDateTime ? kSubSecTimeDigitized
                                                           : -1;
        if (subSecondId >= 0) {
            bool found = false;
            text = converter.exifToISODate(MString(text), getString(subSecondId, 0, found)).qstring();
        } else {
            // The converter receives the text made by simpleXmpText, not the option's own number
            // or flag: an integer 2 arrives as the string "2".
            text = converter.xmpString(QVariant(text), id).qstring();
        }
    }
    if (text.isEmpty())
        return false;
    return writeXmpTag(meta, propertyPath, XQString(text.trimmed()));
}

// Writes one language entry of an alternative. The answer tells whether the option has a text to
// stand in the packet, not whether the packet changed: removing the property answers false, and
// finding the same text already there answers true.
bool BaseOptionList::writeXmpAltLangTag(TXMPMeta<XQString> &meta, const QString &name)
{
    if (!contains(name, 0))
        return false;
    const QString value = getString(name).qstring();
    const ResolvedPath property = resolveSimplePath(getDescription(name));
    // An emptied text ("x-default|" as the panel leaves it) takes the alternative away whole:
    // the option holds one language of it, and no program shows an empty one as anything else.
    if (isBlank(withoutLanguageTag(value))) {
        forgetProperty(meta, property);
        return false;
    }

    // Only a "|" marks a language: a plain text, hyphenated words included, is the default
    // language's text.
    QString language = QStringLiteral("x-default");
    const QString text = withoutLanguageTag(value);
    // For "de-DE|Hallo" the language is "de-DE", the part before the first "|".
    if (hasLanguageTag(value))
        language = value.left(value.indexOf(u'|'));

    // Stays 0 when the property is missing, and keeps its old bits when the property is deleted
    // below. Either way the later test for a language alternative fails, and control goes on to
    // SetLocalizedText.
    XMP_OptionBits form = 0;
    if (meta.GetProperty(property.ns.constData(), property.name.constData(), nullptr, &form)
        && !XMP_ArrayIsAltText(form)) {
        qDebug().noquote() << QStringLiteral("writeXmpAltLangTag - %1 was no language alternative; replaced")
                                  .arg(getDescription(name));
        meta.DeleteProperty(property.ns.constData(), property.name.constData());
    }
    // A text the alternative already holds is left as it is: setting the default entry again
    // makes the toolkit rewrite entries of other languages.
    XQString actualLanguage;
    XQString current;
    // GetLocalizedText may fall back to another language when the requested one has no entry, so
    // the language it actually chose must be compared as well as the text. Language tags don't
    // depend on case, hence the insensitive comparison.
    if (XMP_ArrayIsAltText(form)
        && meta.GetLocalizedText(property.ns.constData(), property.name.constData(), "", language.toUtf8().constData(),
                                 &actualLanguage, &current, nullptr)
        && QString(actualLanguage).compare(language, Qt::CaseInsensitive) == 0 && QString(current) == text)
        return true;
    // The empty string passed before the language means that no generic language is given. The
    // toolkit creates the alternative here if the packet has none.
    meta.SetLocalizedText(property.ns.constData(), property.name.constData(), "",
                          language.toUtf8().constData(), text.toUtf8().constData());
    return true;
}

namespace {

// Makes the array hold exactly the items, each once. Items still wanted keep their place (and
// any qualifiers) where that keeps the array's order; an ordered array whose kept items stand
// in another order than the option's is rebuilt. Answers whether the packet changed.
bool syncStringArray(TXMPMeta<XQString> &meta, const ResolvedPath &property, XMP_OptionBits arrayForm,
                     const QStringList &items)
{
    const char *ns = property.ns.constData();
    const char *name = property.name.constData();
    // The caller's form bits decide whether order matters, which affects both the check of the
    // existing array and the rebuild further down.
    const bool ordered = (arrayForm & kXMP_PropArrayIsOrdered) != 0;

    // Repeats are dropped and the first occurrence keeps its place: "b,a,b" becomes b, a. The
    // steps below rely on this list having no duplicates.
    QStringList wanted;
    for (const QString &item : items)
        if (!wanted.contains(item))
            wanted.append(item);

    bool changed = false;
    QStringList present;
    XMP_OptionBits form = 0;
    if (meta.GetProperty(ns, name, nullptr, &form)) {
        // An alternative also carries the ordered bit in the toolkit, so it has to be excluded by
        // name; otherwise it would pass for an ordinary ordered array.
        bool usable = XMP_PropIsArray(form) && !XMP_ArrayIsAlternate(form) && XMP_ArrayIsOrdered(form) == ordered;
        if (usable) {
            const XMP_Index count = meta.CountArrayItems(ns, name);
            // Toolkit arrays count from 1. The loop stops at the first item that isn't simple,
            // since one such item makes the whole array unusable as a list of strings.
            for (XMP_Index i = 1; i <= count && usable; ++i) {
                XQString item;
                XMP_OptionBits itemForm = 0;
                meta.GetArrayItem(ns, name, i, &item, &itemForm);
                usable = XMP_PropIsSimple(itemForm);
                present.append(item);
            }
        }
        if (!usable) {
            qDebug().noquote() << QStringLiteral("writing the array %1 over a property of another form")
                                      .arg(QString::fromUtf8(property.name));
            meta.DeleteProperty(ns, name);
            present.clear();
            changed = true;
        }
    }

    // Items the option no longer lists, and repeats, go.
    for (qsizetype i = present.size(); i >= 1; --i) {
        const QString item = present[i - 1];
        if (!wanted.contains(item) || present.indexOf(item) < i - 1) {
            meta.DeleteArrayItem(ns, name, XMP_Index(i));
            present.removeAt(i - 1);
            changed = true;
        }
    }
    // Missing items can only be appended, so the kept ones must form the beginning of the wanted
    // list. With a, b, c wanted, a present "a, b" just gains c, but "a, c" would end as a, c, b
    // and is therefore cleared and written anew.
    if (ordered && present != wanted.mid(0, present.size())) {
        meta.DeleteProperty(ns, name);
        present.clear();
        changed = true;
    }
    for (const QString &item : wanted) {
        if (!present.contains(item)) {
            // The array form is passed so that the toolkit can create the array when it is missing
            // or was just deleted; the final 0 makes the item a simple value.
            meta.AppendArrayItem(ns, name, arrayForm, item.toUtf8().constData(), 0);
            changed = true;
        }
    }
    // Deleting the last item leaves the array itself in the packet, so an emptied option needs
    // this extra step.
    if (wanted.isEmpty() && meta.DoesPropertyExist(ns, name)) {
        meta.DeleteProperty(ns, name); // no empty array is left behind
        changed = true;
    }
    return changed;
}

} // namespace

// Unlike most writers here, this one and its unordered counterpart answer whether the packet
// changed, so an array that already matches gives false.
bool BaseOptionList::writeXmpOrderedStringArray(TXMPMeta<XQString> &meta, const QString &name)
{
    if (!contains(name, 0))
        return false;
    const ResolvedPath property = resolveSimplePath(getDescription(name));
    // Empty entries are skipped, so "a,,b" lists two items, but spaces around an item stay part of
    // it. The ordered bit alone is enough, as the toolkit adds the array bit it implies.
    return syncStringArray(meta, property, kXMP_PropArrayIsOrdered,
                           getString(name).qstring().split(u',', Qt::SkipEmptyParts));
}

bool BaseOptionList::writeXmpUnorderedStringArray(TXMPMeta<XQString> &meta, const QString &name)
{
    if (!contains(name, 0))
        return false;
    const ResolvedPath property = resolveSimplePath(getDescription(name));
    // Here the form is a plain unordered array, so existing items in another order are left where
    // they are. An emptied option yields no items, which removes the property.
    return syncStringArray(meta, property, kXMP_PropValueIsArray,
                           getString(name).qstring().split(u',', Qt::SkipEmptyParts));
}

bool BaseOptionList::writeXmpStructTag(TXMPMeta<XQString> &meta, const char *name)
{
    const QString option = optionName(name);
    if (!contains(option, 0))
        return false;
    QString text;
    const bool held = simpleXmpText(option, "writeXmpStructTag", nullptr, text);

    // The path has three parts, "prefix:structure:field", and the one prefix gives the namespace
    // of both the structure and its field.
    const QStringList parts = getDescription(option).split(u':', Qt::KeepEmptyParts);
    M_ASSERT(parts.size() == 3, "Wrong number of components in name");
    const auto schema = g_schemas.constFind(MString(parts[0]));
    M_ASSERT(schema != g_schemas.constEnd(), "bad components in xmp name");
    const QByteArray ns = schema.value().qstring().toUtf8();
    const QByteArray structure = parts[1].toUtf8();
    const QByteArray field = parts[2].toUtf8();

    XMP_OptionBits form = 0;
    bool exists = meta.GetProperty(ns.constData(), structure.constData(), nullptr, &form);
    if (!held) {
        // An emptied field goes from the structure, and a structure left without fields goes.
        if (exists && XMP_PropIsStruct(form)) {
            if (meta.DoesStructFieldExist(ns.constData(), structure.constData(), ns.constData(), field.constData()))
                meta.DeleteStructField(ns.constData(), structure.constData(), ns.constData(), field.constData());
            // The iterator visits only direct children and skips qualifiers, so one call to Next()
            // is enough to tell whether a field remains.
            TXMPIterator<XQString> fields(meta, ns.constData(), structure.constData(),
                                          kXMP_IterJustChildren | kXMP_IterOmitQualifiers);
            if (!fields.Next())
                meta.DeleteProperty(ns.constData(), structure.constData());
        }
        return false;
    }
    if (exists && !XMP_PropIsStruct(form)) {
        qDebug().noquote() << QStringLiteral("writeXmpStructTag - %1 was no structure; replaced").arg(parts[1]);
        meta.DeleteProperty(ns.constData(), structure.constData());
        exists = false;
    }
    // A null value with the structure bit creates an empty structure to receive the field. An
    // existing structure is kept, so its other fields survive.
    if (!exists)
        meta.SetProperty(ns.constData(), structure.constData(), nullptr, kXMP_PropValueIsStruct);
    meta.SetStructField(ns.constData(), structure.constData(), ns.constData(), field.constData(),
                        text.toUtf8().constData());
    return true;
}

bool BaseOptionList::writeXmpIntArrayTag(TXMPMeta<XQString> &meta, const char *name, const char *path)
{
    const QString option = optionName(name);
    if (!contains(option, 0))
        return false;
    const QVariant value = getVariant(option);
    // s_vtype is 0 until registerCurveArrayTypes has run, and a valid variant never has that type,
    // so nothing is written before the registration.
    if (!value.isValid() || value.userType() != int2Array::s_vtype)
        return false;
    const QString text = arrayText(value.value<int2Array>(), [](unsigned short v) { return QString::number(v); });
    // An array without cells gives blank text, which writeXmpTag refuses. The true answer below
    // means that the option held an array of the right type.
    writeXmpTag(meta, path ? QString::fromLatin1(path) : getDescription(option), XQString(text));
    return true;
}

bool BaseOptionList::writeXmpFloatArrayTag(TXMPMeta<XQString> &meta, const char *name, const char *path)
{
    const QString option = optionName(name);
    if (!contains(option, 0))
        return false;
    const QVariant value = getVariant(option);
    if (!value.isValid() || value.userType() != float2Array::s_vtype)
        return false;
    // Values are written with six significant digits, so 0.12345678 becomes "0.123457" and 1234567
    // becomes "1.23457e+06".
    const QString text = arrayText(value.value<float2Array>(), [](double v) { return QString::number(v, 'g', 6); });
    writeXmpTag(meta, path ? QString::fromLatin1(path) : getDescription(option), XQString(text));
    return true;
}

bool BaseOptionList::writeXmpUShortTag(TXMPMeta<XQString> &meta, const char *name, const char *path)
{
    const QString option = optionName(name);
    if (!contains(option, 0) || getType(option) != OptionTable::eInt)
        return false;
    XQString text;
    // The mask keeps the low 16 bits: -1 is written as 65535 and 65536 as 0.
    TXMPUtils<XQString>::ConvertFromInt(XMP_Int32(getInt(option) & 0xffff), "%d", &text);
    writeXmpTag(meta, path ? QString::fromLatin1(path) : getDescription(option), text);
    return true;
}

bool BaseOptionList::writeXmpUShortTagModulate(TXMPMeta<XQString> &meta, const char *name, const char *path)
{
    const QString option = optionName(name);
    if (!contains(option, 0) || getType(option) != OptionTable::eInt)
        return false;
    // The same 16-bit range as in writeXmpUShortTag, but the number goes through the converter,
    // which picks its XMP text by the option's id.
    const QVariant value(int(getInt(option) & 0xffff));
    const MString text = XmpValueConverter::current().xmpString(value, idFromName(option, 0));
    writeXmpTag(meta, path ? QString::fromLatin1(path) : getDescription(option), XQString(text.qstring()));
    return true;
}

bool BaseOptionList::writeXmpStringTag(TXMPMeta<XQString> &meta, const char *name, const char *path, bool force)
{
    const QString option = optionName(name);
    if (!contains(option, 0))
        return false;
    QString text;
    // Strings and integers supply a text; other types leave it empty, and without force the method
    // then stops. With force the empty text still goes to the converter, though writeXmpTag
    // refuses a result that is blank.
    const int type = getType(option);
    if (type == OptionTable::eString)
        text = getString(option).qstring();
    else if (type == OptionTable::eInt)
        text = QString::number(getInt(option));
    if (!force && text.isEmpty())
        return false;
    if (idFromName(option, 0) != kUnconvertedTextId)
        text = XmpValueConverter::current().displayString(QVariant(text), option);
    writeXmpTag(meta, path ? QString::fromLatin1(path) : getDescription(option), XQString(text));
    return true;
}

// ---------------------------------------------------------------------------------------------
// GPS coordinate texts

bool BaseOptionList::makeEXIFLongLatStrings(const QString &xmp, QString &exif, QString &reference)
{
    // The presence of a "." selects the form. On failure exif is unchanged, but reference may
    // already have been set, so callers should use the two only after a true answer.
    QStringList parts = xmp.split(u',', Qt::SkipEmptyParts);
    bool ok = false;
    if (!xmp.contains(u'.')) {
        // Degrees, minutes and whole seconds.
        if (parts.size() != 3)
            return false;
        // The hemisphere letter is the last character of the last part and must be cut off before
        // the number can be parsed. Empty parts were skipped, so there is always a character to
        // take.
        reference = parts[2].right(1);
        parts[2].chop(1);
        int fields[3];
        for (int i = 0; i < 3; ++i) {
            fields[i] = parts[i].toInt(&ok, 10);
            if (!ok)
                return false;
        }
        // Numbers are padded with a space to two places: "48,8,30N" gives "48/1, 8/1,30/1" and the
        // reference "N".
        exif = QStringLiteral("%1/1,%2/1,%3/1").arg(fields[0], 2).arg(fields[1], 2).arg(fields[2], 2);
        return true;
    }
    // Degrees and decimal minutes; the seconds are kept in units of 1/6000 s.
    if (parts.size() != 2)
        return false;
    reference = parts[1].right(1);
    parts[1].chop(1);
    const int degrees = parts[0].toInt(&ok, 10);
    if (!ok)
        return false;
    const double minutes = parts[1].toDouble(&ok);
    if (!ok || !std::isfinite(minutes))
        return false;
    // For "48,8.5N" the whole minutes are 8, the seconds 30 and the numerator 6000 * 30, which
    // gives "48/1,8/1,180000/6000".
    const double wholeMinutes = std::floor(minutes);
    const double seconds = 60.0 * (minutes - wholeMinutes);
    const double numerator = std::trunc(6000.0 * seconds);
    // makeXMPLongLatString reads these numerators back with toInt, so a value beyond 32 bits must
    // not be written.
    if (std::fabs(wholeMinutes) > 2147483647.0 || std::fabs(numerator) > 2147483647.0)
        return false;
    exif = QStringLiteral("%1/1,%2/1,%3/6000").arg(degrees).arg(qint64(wholeMinutes)).arg(qint64(numerator));
    return true;
}

QString BaseOptionList::makeXMPLongLatString(const QString &coordinateName, const QString &referenceName) const
{
    // A coordinate without its reference would lose its hemisphere, so both options must be held.
    // An empty result means that there is nothing to write.
    if (!contains(coordinateName, 0) || !contains(referenceName, 0))
        return QString();
    const QString value = getString(coordinateName).qstring();
    if (value.isEmpty())
        return QString();
    const QStringList parts = value.split(u',', Qt::KeepEmptyParts);
    if (parts.size() != 3)
        return QString();
    qint64 numerators[3];
    qint64 denominators[3];
    for (int i = 0; i < 3; ++i) {
        const QStringList pieces = parts[i].split(u'/', Qt::KeepEmptyParts);
        if (pieces.size() == 2) {
            numerators[i] = pieces[0].toInt(nullptr, 10);
            denominators[i] = pieces[1].toInt(nullptr, 10);
        } else {
            numerators[i] = 1;
            denominators[i] = 1;
        }
    }
    QString text;
    // Three whole numbers keep the form with seconds: "48/1,8/1,30/1" becomes "48,8,30" before the
    // reference is added, the form makeEXIFLongLatStrings recognises by its missing ".".
    if (denominators[0] == 1 && denominators[1] == 1 && denominators[2] == 1) {
        text = QStringLiteral("%1,%2,%3").arg(numerators[0]).arg(numerators[1]).arg(numerators[2]);
    } else {
        // A zero denominator leaves its numerator undivided.
        const auto quotient = [&](int i) {
            return denominators[i] == 0 ? double(numerators[i]) : double(numerators[i]) / double(denominators[i]);
        };
        const double degrees = quotient(0);
        const double wholeDegrees = std::floor(degrees);
        // A fraction of a degree moves into the minutes and the seconds count as sixtieths.
        // "48/1,8/1,180000/6000" gives 0 + 8 + 0.5 minutes, which ends as "48,8.5".
        const double minutes = (degrees - wholeDegrees) * 60.0 + quotient(1) + quotient(2) / 60.0;
        // Minutes in fixed decimals, so that the text always holds the "." by which readers tell
        // decimal minutes from whole seconds, rounded to 1e-5 minute (2 cm, finer than the
        // 1/6000 s of the EXIF form) and carried into the degrees once they reach 60.
        constexpr qint64 kUnitsPerMinute = 100000;
        constexpr qint64 kUnitsPerDegree = 60 * kUnitsPerMinute;
        // Rounding comes before the split into degrees and minutes, so the minutes can't show as
        // 60. With 48 degrees, 59 minutes and 59.9999 seconds, the units round to 6000000, which
        // carries one degree and leaves "49,0.0".
        qint64 units = std::llround(minutes * double(kUnitsPerMinute));
        qint64 wholeOut = qint64(wholeDegrees) + units / kUnitsPerDegree;
        units %= kUnitsPerDegree;
        // In C++ the remainder takes the sign of the dividend, so a negative total has to borrow a
        // degree: -50000 units with 0 degrees become 5950000 units and -1 degree, that is
        // "-1,59.5".
        if (units < 0) {
            units += kUnitsPerDegree;
            --wholeOut;
        }
        // The zero padding keeps the decimal places right: 5000 units are 0.05 minute and must
        // read "05000", then "05", not "5". At least one digit is kept, so the "." is always
        // followed by a number.
        QString fraction = QStringLiteral("%1").arg(units % kUnitsPerMinute, 5, 10, QLatin1Char('0'));
        while (fraction.size() > 1 && fraction.endsWith(u'0'))
            fraction.chop(1);
        text = QStringLiteral("%1,%2.%3").arg(wholeOut).arg(units / kUnitsPerMinute).arg(fraction);
    }
    // The reference follows without a separator, because makeEXIFLongLatStrings takes it from the
    // last character.
    return text + getString(referenceName).qstring();
}

bool BaseOptionList::writeXmpLongLatTag(TXMPMeta<XQString> &meta, const char *coordinateName,
                                        const char *referenceName, const char *path, bool force)
{
    const QString coordinate = optionName(coordinateName);
    const QString text = makeXMPLongLatString(coordinate, optionName(referenceName));
    // The text is empty when either option is missing or the coordinate doesn't have three parts.
    // In that case force changes only the answer, since writeXmpTag leaves the packet alone for
    // blank text.
    if (text.isEmpty() && !force)
        return false;
    writeXmpTag(meta, path ? QString::fromLatin1(path) : getDescription(coordinate), XQString(text));
    return true;
}
