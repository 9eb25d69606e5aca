// The metadata list in XMP: the standard tiff and exif properties that sidecars and output files
// carry, the catalog's metadata text, and the readers of standard XMP written by other programs.

#include "ExifList.h"

#include "CurveArrays.h"
#include "ExifFieldTable.h"
#include "MModulator.h"
#include "MetadataXmpSupport.h"
#include "OptionTable.h"
#include "XMPNamespaces.h"
#include "XMPToolkit.h"
#include "XmpValueConverter.h"

#include <QDateTime>
#include <QDebug>
#include <QHash>
#include <QLocale>

#include <cmath>
#include <limits>

namespace {

// The fields written as standard XMP, in the order of writing. The ISO speed, the flash and the
// f-number are written under their published names (exif:ISOSpeedRatings, the exif:Flash
// structure, exif:FNumber).
constexpr const char *kStandardFields[] = {
    "TIFFTAG_MODEL", "TIFFTAG_MAKE", "TIFFTAG_IMAGEWIDTH", "TIFFTAG_IMAGELENGTH", "TIFFTAG_EXPOSUREPROGRAM",
    "TIFFTAG_METERINGMODE", "TIFFTAG_LIGHT", "TIFFTAG_FOCALUNIT", "TIFFTAG_EXPMODE", "TIFFTAG_WBMODE",
    "TIFFTAG_FL35", "TIFFTAG_CAPT", "TIFFTAG_CONT", "TIFFTAG_SAT", "TIFFTAG_SHARP", "TIFFTAG_DIST", "TIFFTAG_ISO",
    "TIFFTAG_FLASH", "TIFFTAG_MAXAPERTURERAT", "TIFFTAG_APERTURERAT", "TIFFTAG_SHUTTERRAT", "TIFFTAG_BRIGHTNESSRAT",
    "TIFFTAG_EXPOSEURETIMERAT", "TIFFTAG_FNUMBERRAT", "TIFFTAG_EXPOSUREBIASRAT", "TIFFTAG_FOCALLENGTHRAT",
    "TIFFTAG_XRESOLUTIONRAT", "TIFFTAG_YRESOLUTIONRAT", "TIFFTAG_RESOLUTIONUNIT",
};

// What the readers take back: two texts, the integer fields, the real-valued fields (from their
// rational properties) and the rational texts.
constexpr const char *kReadTexts[] = {"TIFFTAG_MODEL", "TIFFTAG_MAKE"};
// This list is not the mirror of kStandardFields: orientation is read here but not among the
// fields written. readStandardFields takes the ISO speed and the flash from their published forms
// when the packet has them, and through the plain path otherwise.
constexpr const char *kReadIntegers[] = {
    "TIFFTAG_IMAGEWIDTH", "TIFFTAG_IMAGELENGTH", "TIFFTAG_EXPOSUREPROGRAM", "TIFFTAG_METERINGMODE",
    "TIFFTAG_LIGHT", "TIFFTAG_FOCALUNIT", "TIFFTAG_EXPMODE", "TIFFTAG_WBMODE", "TIFFTAG_FL35", "TIFFTAG_CAPT",
    "TIFFTAG_CONT", "TIFFTAG_SAT", "TIFFTAG_SHARP", "TIFFTAG_DIST", "TIFFTAG_ISO", "TIFFTAG_FLASH",
    "TIFFTAG_RESOLUTIONUNIT", "TIFFTAG_ORIENTATION",
};
// Each number here has its text under the same key plus "RAT" in kReadRationalTexts, and the two
// are separate fields of the list. A field added to one table needs its partner in the other,
// because writeTiffRationalTag takes the text before the number and would otherwise write a stale
// or missing fraction.
constexpr const char *kReadReals[] = {
    "TIFFTAG_FOCALX", "TIFFTAG_FOCALY", "TIFFTAG_MAXAPERTURE", "TIFFTAG_APERTURE", "TIFFTAG_SHUTTER",
    "TIFFTAG_BRIGHTNESS", "TIFFTAG_EXPOSEURETIME", "TIFFTAG_FNUMBER", "TIFFTAG_EXPOSUREBIAS", "TIFFTAG_FOCALLENGTH",
    "TIFFTAG_XRESOLUTION", "TIFFTAG_YRESOLUTION",
};
constexpr const char *kReadRationalTexts[] = {
    "TIFFTAG_FOCALXRAT", "TIFFTAG_FOCALYRAT", "TIFFTAG_MAXAPERTURERAT", "TIFFTAG_APERTURERAT", "TIFFTAG_SHUTTERRAT",
    "TIFFTAG_BRIGHTNESSRAT", "TIFFTAG_EXPOSEURETIMERAT", "TIFFTAG_FNUMBERRAT", "TIFFTAG_EXPOSUREBIASRAT",
    "TIFFTAG_FOCALLENGTHRAT", "TIFFTAG_XRESOLUTIONRAT", "TIFFTAG_YRESOLUTIONRAT",
};

constexpr char kIsoKey[] = "TIFFTAG_ISO";
// These two keys pick out the fields whose published XMP form is an array or a structure.
// encodeStandardXMP and readStandardFields both branch on them, so writing and reading have to
// change together.
constexpr char kFlashKey[] = "TIFFTAG_FLASH";

bool isKey(const char *key, const char *other)
{
    // The keys are plain C strings, so their characters are compared; == would compare addresses.
    return qstrcmp(key, other) == 0;
}

// True for the number and for the rational text alike, since both come from the one exif:FNumber
// property.
bool isFNumber(const char *key)
{
    return isKey(key, "TIFFTAG_FNUMBER") || isKey(key, "TIFFTAG_FNUMBERRAT");
}

void deleteIfPresent(TXMPMeta<XQString> &meta, const char *ns, const char *name)
{
    if (meta.DoesPropertyExist(ns, name))
        meta.DeleteProperty(ns, name);
}

// The EXIF flash value as the published structure's fields, and back.
struct FlashField
{
    const char *name;
    // The lowest bit of the field within the flash value.
    int shift;
    // Applied after shifting down when writing and before shifting up when reading, so it is
    // counted from bit 0 whatever the shift.
    int mask;
    bool flag; // written as "True"/"False"
};
// The fields cover bits 0 to 6 without overlap. A flash value of 25 (binary 0011001) becomes Fired
// True, Return 0, Mode 3, Function False and RedEyeMode False, and comes back as 1 + (3 << 3) =
// 25. Bits above 6 have no field and are not written.
constexpr FlashField kFlashFields[] = {
    {"Fired", 0, 1, true}, {"Return", 1, 3, false}, {"Mode", 3, 3, false}, {"Function", 5, 1, true},
    {"RedEyeMode", 6, 1, true},
};

// The flash value of a published exif:Flash structure; false when the packet has none.
bool flashFromStructure(const TXMPMeta<XQString> &meta, QString &value)
{
    XMP_OptionBits form = 0;
    // A packet may hold exif:Flash as a plain number. That is not a structure, so the result is
    // false and the caller reads the property as an ordinary integer field.
    if (!meta.GetProperty(kXMP_NS_EXIF, "Flash", nullptr, &form) || !XMP_PropIsStruct(form))
        return false;
    int flash = 0;
    for (const FlashField &field : kFlashFields) {
        XQString text;
        // A field that is absent or not a simple value leaves its bits at zero; the rest of the
        // structure still counts.
        if (!meta.GetStructField(kXMP_NS_EXIF, "Flash", kXMP_NS_EXIF, field.name, &text, &form)
            || !XMP_PropIsSimple(form))
            continue;
        // A flag is 1 only for "True" in any letter case, and a numeric field that does not parse
        // gives 0.
        const int bits = field.flag ? text.trimmed().compare(QLatin1String("True"), Qt::CaseInsensitive) == 0
                                    : text.trimmed().toInt(nullptr, 10);
        // The mask keeps an out-of-range number from spilling into the neighbouring fields: a Mode
        // of 5 is stored as 5 & 3 = 1.
        flash |= (bits & field.mask) << field.shift;
    }
    value = QString::number(flash);
    return true;
}

// The first ISO speed of the published exif:ISOSpeedRatings; false when there is none.
bool isoFromSequence(const TXMPMeta<XQString> &meta, QString &value)
{
    const QStringList items = metadataxmp::arrayItems(meta, kXMP_NS_EXIF, "ISOSpeedRatings");
    if (items.isEmpty() || metadataxmp::isBlank(items.first()))
        return false;
    value = items.first();
    return true;
}

// --- The catalog text's exact form of a field: "mfld:" and the key, in the program's namespace.

// XML cannot carry most control characters (the toolkit turns them into blanks), so the exact
// texts write them, and "%" itself, as "%u" and four hexadecimal digits.
bool needsEscape(QChar c)
{
    // Tab, line feed and carriage return are the control characters left as they are. The
    // surrogate test is meant for unpaired halves, because escapedText passes valid pairs through
    // before it asks here.
    const char16_t u = c.unicode();
    return u == u'%' || (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || u == 0xFFFE || u == 0xFFFF
           || c.isSurrogate();
}

// "%" has to be escaped along with the control characters, or a text that happens to contain
// "%u0041" would be read back as "A". It is written as "%u0025u0041", which unescapedText turns
// into "%u0041" again.
QString escapedText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A valid surrogate pair is an ordinary character.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out += c;
            out += text.at(++i);
        } else if (needsEscape(c)) {
            // Only "%1" is a placeholder in this pattern; "%u" stays as literal text. The code is
            // padded with zeros to four digits because the reader takes exactly four: U+0001
            // becomes "%u0001".
            out += QStringLiteral("%u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        } else {
            out += c;
        }
    }
    return out;
}

// The inverse of escapedText, in a single pass: a "%" that comes out of an escape is not looked at
// again. A "%" that does not start a complete escape is kept as it stands.
QString unescapedText(const QString &text)
{
    if (!text.contains(u'%'))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        bool ok = false;
        // The length test comes first, so that the "u" and the four digits are known to lie within
        // the text before they are read.
        const ushort unit = i + 6 <= text.size() && text.at(i) == u'%' && text.at(i + 1) == u'u'
                                ? text.mid(i + 2, 4).toUShort(&ok, 16)
                                : 0;
        if (ok) {
            out += QChar(unit);
            // Five here and one from the loop step over the six characters of the escape.
            i += 5;
        } else {
            out += text.at(i);
        }
    }
    return out;
}

// Doubles in the shortest text that reads back to the same bits.
QString exactNumber(double value)
{
    // Negative zero compares equal to zero, so the sign bit is what tells them apart.
    if (value == 0 && std::signbit(value))
        return QStringLiteral("-0");
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// Reads what exactNumber writes, including the not-a-number and infinite values. On false the
// value has already been overwritten, so callers must use it only on true.
bool readExactNumber(const QString &text, double &value)
{
    bool ok = false;
    value = text.toDouble(&ok);
    if (!ok) {
        const QString t = text.trimmed().toLower();
        if (t == QLatin1String("nan") || t == QLatin1String("-nan"))
            value = std::numeric_limits<double>::quiet_NaN();
        else if (t == QLatin1String("inf") || t == QLatin1String("+inf"))
            value = std::numeric_limits<double>::infinity();
        else if (t == QLatin1String("-inf"))
            value = -std::numeric_limits<double>::infinity();
        else
            return false;
    }
    return true;
}

// A curve array's exact text: "rows,cols,cell,..." row by row, the cells of a float2Array in
// the shortest exact form (its own text form keeps six digits).
QString exactArrayText(const QVariant &value)
{
    // The variant's own type decides the form; a variant that holds neither array kind gives an
    // empty text.
    if (value.userType() == int2Array::s_vtype)
        return value.value<int2Array>().toString();
    if (value.userType() != float2Array::s_vtype)
        return QString();
    const float2Array array = value.value<float2Array>();
    // The dimensions come first so that the reader can rebuild the shape. Two rows of one column
    // holding 0.5 and 1 give "2,1,0.5,1". Note that get() takes the column before the row.
    QStringList fields{QString::number(array.rows()), QString::number(array.cols())};
    for (int row = 0; row < array.rows(); ++row)
        for (int col = 0; col < array.cols(); ++col)
            fields.append(exactNumber(array.get(col, row)));
    return fields.join(u',');
}

} // namespace

// Adds the list's fields to a packet that may already hold properties. For the ISO speed and the
// flash, a field the list does not contain leaves the packet's property untouched, and one it
// contains replaces it whole. The result is true in every case; toolkit errors leave as
// exceptions, which encodeXMP catches.
bool ExifList::encodeStandardXMP(TXMPMeta<XQString> &meta)
{
    const XmpValueConverter &converter = XmpValueConverter::current();
    for (const char *key : kStandardFields) {
        if (isKey(key, kIsoKey)) {
            if (!contains(QLatin1String(key), 0))
                continue;
            const QString field = QLatin1String(key);
            const QString iso = converter.xmpString(QVariant(getInt(field)), idFromName(field, 0)).qstring();
            if (iso.isEmpty())
                continue;
            // AppendArrayItem adds to an array that exists. Without the deletion an old speed
            // would stay first, and isoFromSequence reads the first item.
            deleteIfPresent(meta, kXMP_NS_EXIF, "ISOSpeedRatings");
            meta.AppendArrayItem(kXMP_NS_EXIF, "ISOSpeedRatings", kXMP_PropArrayIsOrdered, XQString(iso));
            deleteIfPresent(meta, kXMP_NS_EXIF, "ISOSpeedRating");
        } else if (isKey(key, kFlashKey)) {
            if (!contains(QLatin1String(key), 0))
                continue;
            const int flash = getInt(QLatin1String(key));
            // Removing the old property first clears a plain number or a structure with other
            // fields, so that the new structure holds just the fields set below.
            deleteIfPresent(meta, kXMP_NS_EXIF, "Flash");
            meta.SetProperty(kXMP_NS_EXIF, "Flash", nullptr, kXMP_PropValueIsStruct);
            for (const FlashField &field : kFlashFields) {
                const int bits = (flash >> field.shift) & field.mask;
                const QString text = field.flag ? QLatin1String(bits ? "True" : "False") : QString::number(bits);
                meta.SetStructField(kXMP_NS_EXIF, "Flash", kXMP_NS_EXIF, field.name, XQString(text));
            }
        } else if (isFNumber(key)) {
            // The f-number's tiff:FNumber copy is dropped only once exif:FNumber has been written,
            // so a failed write does not lose the value the packet had.
            if (writeStdXmpTag(meta, key, "exif:FNumber"))
                deleteIfPresent(meta, kXMP_NS_TIFF, "FNumber");
        } else {
            writeStdXmpTag(meta, key, nullptr);
        }
    }
    return true;
}

// Writes two layers into one text: the standard properties for other programs, then the exact
// fields that decodeXMP prefers. The text is emptied at the start and again after an error, so a
// caller that gets false does not see a partial result.
bool ExifList::encodeXMP(XQString &text)
{
    text = QString();
    try {
        SXMPMeta meta;
        registerXMP(meta);
        encodeStandardXMP(meta);
        // Every held field once more, exactly, so that the catalog's text gives the list back.
        for (const exiffields::Row &row : exiffields::rows()) {
            const QString key = QLatin1String(row.key);
            bool found = false;
            QString value;
            switch (row.type) {
            case OptionTable::eInt: value = QString::number(getInt(key, 0, found)); break;
            case OptionTable::eDouble: value = exactNumber(getDouble(key, 0, found)); break;
            case OptionTable::eString: value = escapedText(getString(key, 0, found).qstring()); break;
            default: value = exactArrayText(getVariant(key, 0, found)); break;
            }
            // The getters are called for every row, held or not; found is what keeps fields the
            // list does not hold out of the text. Without this test, reading the text back would
            // set them all.
            if (found)
                meta.SetProperty(kXMP_NS_MetadataFields, row.key, XQString(value));
        }
        meta.SerializeToBuffer(&text, kXMP_OmitPacketWrapper | kXMP_UseCompactFormat, 0);
        return true;
    } catch (const XMP_Error &e) {
        qDebug().noquote() << QStringLiteral("ExifList::encodeXMP:  XMP Error: %1, %2")
                                  .arg(e.GetID())
                                  .arg(QString::fromUtf8(e.GetErrMsg()));
    } catch (...) {
        qDebug("ExifList::encodeXMP:  Unknown XMP Error.");
    }
    text = QString();
    return false;
}

// Sets fields on top of what the list already holds; nothing is cleared first. Parsing comes
// before any field is set, so a text that does not parse leaves the list as it was.
bool ExifList::decodeXMP(const XQString &text)
{
    try {
        const QByteArray bytes = text.toUtf8();
        SXMPMeta meta;
        meta.ParseFromBuffer(bytes.constData(), XMP_StringLen(bytes.size()));
        // The exact form holds every field the list held, so a text that has it is read from it
        // alone; one written without it gives what its standard properties hold.
        if (!readExactFields(meta))
            readStandardFields(meta, false);
        return true;
    } catch (const XMP_Error &e) {
        qDebug().noquote() << QStringLiteral("ExifList::decodeXMP:  XMP Error: %1, %2")
                                  .arg(e.GetID())
                                  .arg(QString::fromUtf8(e.GetErrMsg()));
    } catch (...) {
        qDebug("ExifList::decodeXMP:  Unknown Error.");
    }
    return false;
}

bool ExifList::readExactFields(const TXMPMeta<XQString> &meta)
{
    // The field table's rows by key, made once.
    static const QHash<QString, const exiffields::Row *> rowsByKey = [] {
        QHash<QString, const exiffields::Row *> rows;
        // The hash keeps pointers to the table's rows, so the table must stay in place for as long
        // as the program runs.
        for (const exiffields::Row &row : exiffields::rows())
            rows.insert(QLatin1String(row.key), &row);
        return rows;
    }();
    bool any = false;
    SXMPIterator fields(meta, kXMP_NS_MetadataFields, kXMP_IterJustChildren | kXMP_IterOmitQualifiers);
    XQString path;
    XQString value;
    XMP_OptionBits form = 0;
    while (fields.Next(nullptr, &path, &value, &form)) {
        // The path carries the namespace prefix: "mfld:TIFFTAG_ISO" gives the key "TIFFTAG_ISO".
        // Properties whose key is not in the field table are passed over.
        const QString key = path.section(u':', 1);
        const exiffields::Row *row = rowsByKey.value(key);
        if (!row || !XMP_PropIsSimple(form))
            continue;
        // Set before the value is parsed: one known field is enough to mark the text as the exact
        // form, even if its number is malformed. Such a field is left unset, and decodeXMP does
        // not turn to the standard properties for it.
        any = true;
        bool ok = false;
        switch (row->type) {
        case OptionTable::eInt: {
            const int number = value.toInt(&ok, 10);
            if (ok)
                setInt(key, 0, number);
            break;
        }
        case OptionTable::eDouble: {
            double number = 0;
            if (readExactNumber(value, number))
                setDouble(key, 0, number);
            break;
        }
        case OptionTable::eString:
            setString(key, 0, unescapedText(value));
            break;
        default: {
            // The array kind is the kind of the field's default.
            const bool shorts = constTable()->constDefaultList()->getVariant(key).userType() == int2Array::s_vtype;
            QVariant array;
            if (shorts) {
                int2Array cells;
                cells.setString(value, ok);
                array = QVariant::fromValue(cells);
            } else {
                float2Array cells;
                ok = true;
                cells.setString(value, ok);
                array = QVariant::fromValue(cells);
            }
            if (ok)
                setVariant(key, 0, array);
            break;
        }
        }
    }
    return any;
}

bool ExifList::readStandardXMP(const XQString &text)
{
    try {
        const QByteArray bytes = text.toUtf8();
        SXMPMeta meta;
        meta.ParseFromBuffer(bytes.constData(), XMP_StringLen(bytes.size()));
        readStandardFields(meta, true);
        return true;
    } catch (const XMP_Error &e) {
        qDebug().noquote() << QStringLiteral("ExifList::readStandardXMP XMP Error: %1, %2")
                                  .arg(e.GetID())
                                  .arg(QString::fromUtf8(e.GetErrMsg()));
    } catch (...) {
        qDebug("ExifList::readStandardXMP Unknown Error.");
    }
    return false;
}

// With typed set, texts and integers go through readStdXMPTag; without it, through the plain
// string and unsigned short readers. Real and rational fields are read the same way in both modes.
void ExifList::readStandardFields(const TXMPMeta<XQString> &meta, bool typed)
{
    for (const char *key : kReadTexts)
        typed ? readStdXMPTag(meta, key, nullptr, 0) : readXmpStringTag(meta, key, nullptr);
    if (typed) {
        readXMPDateTag(meta, "TIFFTAG_DATETIME", "TIFFTAG_SUBSECTIME", 0);
        readXMPDateTag(meta, "TIFFTAG_ORIGINALDATETIME", "TIFFTAG_SUBSECTIMEORIGINAL", 0);
        readXMPDateTag(meta, "TIFFTAG_DIGITZEDDATETIME", "TIFFTAG_SUBSECTIMEDIGITIZED", 0);
        // These may be stored as language alternatives. The plain reader runs only when
        // readDefaultLanguageText reports that the property is not of that form.
        for (const char *key : {"TIFFTAG_SOFTWARE", "TIFFTAG_IMAGEDESCRIPTION", "TIFFTAG_COPYRIGHT"})
            if (!readDefaultLanguageText(meta, key))
                readStdXMPTag(meta, key, nullptr, 0);
    }
    for (const char *key : kReadIntegers) {
        // The published forms of the ISO speed and the flash come first.
        QString published;
        if ((isKey(key, kIsoKey) && isoFromSequence(meta, published))
            || (isKey(key, kFlashKey) && flashFromStructure(meta, published))) {
            bool ok = false;
            const QString option = QLatin1String(key);
            if (typed) {
                setInt(option, 0,
                       XmpValueConverter::current()
                           .fromXmpString(MString(published.trimmed()), exifIdFromName(option), OptionTable::eInt)
                           .toInt());
            } else {
                // Text outside 0 to 65535, or not a number, is stored as 0: "400" gives 400,
                // "70000" gives 0.
                const unsigned short value = published.toUShort(&ok, 10);
                setInt(option, 0, ok ? value : 0);
            }
        } else {
            typed ? readStdXMPTag(meta, key, nullptr, 0) : readXmpUShortTag(meta, key, nullptr);
        }
    }
    // Real-valued fields are read from their rational texts.
    for (const char *key : kReadReals)
        if (!(isFNumber(key) && readXmpRationalTag(meta, key, "exif:FNumber")))
            readXmpRationalTag(meta, key, nullptr);
    for (const char *key : kReadRationalTexts)
        if (!(isFNumber(key) && readXmpStringTag(meta, key, "exif:FNumber")))
            readXmpStringTag(meta, key, nullptr);
}

// The result says whether the property is a language alternative, not whether a text was set: a
// blank or missing default text leaves the field alone and still returns true. An unknown prefix
// or another form gives false, which sends the caller to the plain reader.
bool ExifList::readDefaultLanguageText(const TXMPMeta<XQString> &meta, const char *key)
{
    const QString field = QLatin1String(key);
    const QString path = getDescription(field);
    // The field's description is a prefixed property name; in "exif:FNumber" the part before the
    // colon finds the namespace and the rest is the name.
    const auto schema = g_schemas.constFind(MString(path.section(u':', 0, 0)));
    if (schema == g_schemas.constEnd())
        return false;
    const QByteArray ns = schema.value().qstring().toUtf8();
    const QByteArray name = path.section(u':', 1).toUtf8();
    XMP_OptionBits form = 0;
    if (!meta.GetProperty(ns.constData(), name.constData(), nullptr, &form) || !XMP_ArrayIsAltText(form))
        return false;
    XQString language;
    XQString text;
    if (metadataxmp::localizedText(meta, ns.constData(), name.constData(), "", "x-default", language, text)
        && !metadataxmp::isBlank(text))
        setString(field, 0, text.trimmed());
    return true;
}

// Splits one XMP date into two fields, since EXIF keeps the fraction apart: 07:08:09.250 on 6 May
// 2021 gives "2021:05:06 07:08:09" and "250". A property that is present but not a valid date
// empties both fields and still returns true; an absent one leaves them alone.
bool ExifList::readXMPDateTag(const TXMPMeta<XQString> &meta, const char *dateKey, const char *subSecondKey,
                              int group)
{
    const QString dateField = QLatin1String(dateKey);
    const QString subSecondField = QLatin1String(subSecondKey);
    bool found = false;
    XQString text;
    if (!readXmpTag(meta, getDescription(dateField, group, found), text))
        return false;
    const QDateTime when = MModulator::toQDateTime(MString(text));
    setString(idFromName(dateField, group), group,
              when.isValid() ? when.toString(QStringLiteral("yyyy:MM:dd HH:mm:ss")) : QString(), false);
    setString(idFromName(subSecondField, group), group,
              when.isValid() ? when.toString(QStringLiteral("zzz")) : QString(), false);
    return true;
}

bool ExifList::readXmpGPSTimeStamp(const TXMPMeta<XQString> &meta)
{
    XQString text;
    if (!readXmpTag(meta, QStringLiteral("exif:GPSTimeStamp"), text) || text.isEmpty())
        return true;
    const QString date = MModulator::fromISODateToSQLDate(MString(text)).qstring();
    if (date.isEmpty())
        return true;
    // Only the date part is stored, in the EXIF form with colons: "2021-05-06 07:08:09" gives
    // "2021:05:06". A missing or unreadable time stamp changes nothing and is not an error.
    setString(QStringLiteral("GPSDateStamp"), 0, date.section(u' ', 0, 0).replace(u'-', u':'));
    return true;
}

bool ExifList::readXmpLatLongTag(const TXMPMeta<XQString> &meta, const char *coordinateKey, const char *referenceKey,
                                 const char *property)
{
    const QString coordinate = QLatin1String(coordinateKey);
    const QString reference = QLatin1String(referenceKey);
    XQString text;
    if (!readXmpTag(meta, property ? QString::fromLatin1(property) : getDescription(coordinate), text)
        || text.isEmpty()) {
        // Without a coordinate in the packet both fields are emptied, so an old position or
        // hemisphere letter does not survive.
        setString(coordinate, 0, QString());
        setString(reference, 0, QString());
        return true;
    }
    QString exif;
    QString letter;
    // Both results are made before either field is set, so a text that cannot be converted leaves
    // the old coordinate and its reference together.
    if (!makeEXIFLongLatStrings(text, exif, letter))
        return false;
    setString(coordinate, 0, exif);
    setString(reference, 0, letter);
    return true;
}
