#pragma once

#include "MString.h"
#include "OptionTable.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstring>
#include <limits>
#include <memory>

class MetaChildItem;
class NewSettingsItem;
class PluginOptionListImpl;
class QDebug;
class XQString;
class int2Array;
template <class tStringObj> class TXMPMeta;

// Typed values for any selection of the options of one option table. The list is sparse:
// every option has a presence bit, and an option the list does not hold reads as the table's
// default with the found flag false. Fixed-size values sit in one static block at offsets the
// table laid out; strings and variants are length-prefixed records in one variable block. A
// list is used by one thread at a time and takes no lock; the table and its default list are
// read-only and shared.
//
// Typed getters take a trailing found flag: true when the value came from this list. Setters
// take a trailing flag that callers pass as false; when true the value is stored but the option
// is left absent.
class XmpValueConverter;

class BaseOptionList
{
public:
    BaseOptionList();
    explicit BaseOptionList(OptionTable *table);
    virtual ~BaseOptionList();
    BaseOptionList(const BaseOptionList &) = delete;

    // The table the list is bound to; subclasses answer their own table.
    virtual OptionTable *table() const;
    virtual const OptionTable *constTable() const;

    // Binds the list once, to a closed table (all values absent) or as a copy of another list.
    void init(OptionTable *table);
    void init(const BaseOptionList &other);
    // Deep copy; the facade of this list stays.
    BaseOptionList &operator=(const BaseOptionList &other);
    void duplicate(const BaseOptionList *other);

    // Presence.
    void add(int index);
    bool add(int id, int group);
    bool contains(int id, int group) const;
    bool contains(int index) const;
    bool clear(int id, int group);
    void clearAll();
    int count() const;
    bool isVariableSize(int id, int group) const;

    // Typed values by (id, group). A fixed-size setter on a fixed-size option of another type
    // stores the value converted to the option's type (a bool written to an int option reads as
    // 0 or 1); a string or variant goes only into an option of its own type. Unknown options and
    // refused writes answer false.
    bool setInt(int id, int group, int value, bool clearAfter);
    bool setDouble(int id, int group, double value, bool clearAfter);
    bool setBool(int id, int group, bool value, bool clearAfter);
    bool setString(int id, int group, const QString &value, bool clearAfter);
    bool setVariant(int id, int group, const QVariant &value, bool clearAfter);

    int getInt(int id, int group, bool &found) const;
    double getDouble(int id, int group, bool &found) const;
    double getDouble(int id, int group, bool *found) const;
    bool getBool(int id, int group, bool &found) const;
    MString getString(int id, int group, bool &found) const;
    QVariant getVariant(int id, int group, bool &found) const;

    // Stores n raw bytes as the record of the string or variant option at the index and makes
    // it present.
    bool setVariableBytes(int index, const char *bytes, int n, bool clearAfter);
    // Switches the variable block between append mode (the default) and compact mode; false
    // when it is already in the asked mode.
    bool setAutoCompact(bool on);

    // Descriptors through the table.
    int getType(int id, int group, bool &found) const;
    QString getName(int id, int group) const;
    QString getDisplayName(int id, int group) const;
    QString getGroup(int id, int group) const;
    QString getDescription(int id, int group, bool &found) const;
    bool layered(int id, int group) const;
    bool global(int id, int group) const;
    bool metaData(int id, int group) const;
    bool persists(int id, int group) const;
    bool noDisplay(int id, int group) const;
    bool mainLayerZero(int id, int group) const;
    int maxOptions() const;
    int maxOption() const;
    bool getIdGroup(int index, int &id, int &group) const;
    QStringList properties() const;

    // The same operations by option name; the forms without a group use group 0. An unknown
    // name gives id -1 and behaves as an unregistered option.
    int idFromName(const QString &name, int group) const;
    int getType(const QString &name) const;
    int getType(const QString &name, int group, bool &found) const;
    QString getDescription(const QString &name) const;
    QString getDescription(const QString &name, int group, bool &found) const;
    QString getDisplayName(const QString &name, int group) const;
    QString groupName(const QString &name, int group) const;
    bool contains(const QString &name, int group) const;
    bool clear(const QString &name, int group);
    int getInt(const QString &name) const;
    int getInt(const QString &name, int group, bool &found) const;
    double getDouble(const QString &name) const;
    double getDouble(const QString &name, int group, bool &found) const;
    bool getBool(const QString &name) const;
    bool getBool(const QString &name, int group, bool &found) const;
    MString getString(const QString &name) const;
    MString getString(const QString &name, int group, bool &found) const;
    QVariant getVariant(const QString &name) const;
    QVariant getVariant(const QString &name, int group, bool &found) const;
    bool setInt(const QString &name, int group, int value);
    bool setDouble(const QString &name, int group, double value);
    bool setBool(const QString &name, int group, bool value);
    bool setString(const QString &name, int group, const QString &value);
    bool setVariant(const QString &name, int group, const QVariant &value);

    // Layering. update() copies every option that other holds; with merge, comma-list strings
    // (flag 0x20000) are merged entry by entry as listEntryKind reads them ("--" empties, "-x"
    // and ";-x" remove x, ";+x" adds x). removeUpdate() clears every option that other holds.
    // copyOption() copies one option, other's default when other does not hold it.
    void update(const BaseOptionList *other, bool merge);
    void removeUpdate(const BaseOptionList *other);
    bool copyOption(const BaseOptionList *other, int id, int group);

    // OR of the flags of the held options, and the bits of the low 27 that none of them has.
    // Answers the table's option count.
    int flagsPresent(unsigned int &orFlags, unsigned int &noneFlags) const;
    // Whether any held option (of any group) has exactly this section text.
    bool groupPresent(const QString &section, int group) const;
    // The stage names of the held options: sorted, without repeats and without the empty name.
    QStringList filtersPresent() const;

    // Curve arrays as text. myVarToString is the to-text function of the curve array variant
    // types ("rows,cols,cells..."); other variants give an empty text and a debug message.
    static QString myVarToString(const QVariant &value);
    // The cells column by column: the rows of a column joined by the separator, the columns by
    // ", ". A one-column array 2, 2, 0, 0 with "." gives "2.2.0.0".
    static QString makeIntArrayString(const int2Array &array, const char *separator);
    // A one-column float2Array from rationals "num/den" split at the separator; integers,
    // quotient in single precision, 0.0 for a field without a usable denominator.
    static QVariant makeFloatArrayFromString(const QString &text, const char *separator);
    // Reads the comma-separated rationals of the string option sourceName (group 0) and stores
    // them as a one-column float2Array in the variant option targetName; fields that are no
    // rational read as 1.0. False when this list holds no value for the source.
    bool convertStringToFloatArray(const char *sourceName, const char *targetName);

    // --- Persisted forms of a layer's options (BaseOptionListXMP.cpp) -------------------------
    //
    // An option is persisted under its XMP name: a built-in option under its name, a plug-in
    // option under its plug-in group's name, "." and its name.

    // Writes every option the list holds, in slot order, as the simple property pathPrefix +
    // "mopt:" + XMP name in the namespace of the path's first step (for a layer, its
    // "mlay:options" structure followed by "/"). Held values are written whatever their flags
    // and whether or not they equal the default. An option that has no usable XMP name, and
    // one the toolkit refuses, is skipped with a debug line. Always true.
    bool exportXMP(TXMPMeta<XQString> &meta, QString pathPrefix, QString namespaceURI);
    // Reads the direct children of the structure at path (namespace of its first step) into
    // the list, each converted by its option's type as setOption() does. Without keep the list
    // is emptied first. Children that name no option, composite children and texts that do not
    // convert are skipped with a debug line at most. For an OptionList it repairs the metadata
    // and crop options of older files: settings versions up to 65 join the separate IPTC "Date"
    // and "Time" fields; language alternatives get a language tag ("x-default|" when the text
    // carries none); the keyword list is normalised; empty IPTC dates are dropped; and one
    // crop value out of range drops all ten crop options. Always true; toolkit errors are
    // thrown, and the list then holds what was read before the error.
    bool importXMP(const TXMPMeta<XQString> &meta, QString path, QString namespaceURI,
                   int settingsVersion, bool keep);
    // Sets the option of that XMP name from its text: int as a decimal number, double with "."
    // as decimal point (0 when the text is no finite number), bool true for "true" in any case
    // or 1, string unchanged, variant by the kind of its default value (curve arrays from their
    // text form; a text that does not parse stores nothing). False when the name finds no
    // option; otherwise true, also when nothing could be stored.
    bool setOption(QString name, QString value);
    // Sets the options named by catalog settings rows, in order, from each row's value
    // (forward) or previous value. Pseudo-rows ("-..."), rows of unknown options or plug-in
    // groups and rows with an empty plug-in group are skipped; rows of a list option (flag
    // 0x20000) are joined with "," onto the option's current text. The second argument is not
    // used. Always true.
    bool fromSettingsItems(const QList<NewSettingsItem> &rows, bool unused, bool forward);

    // How plug-in group ids and names are resolved: the plug-in manager installs its look-ups
    // at start-up. Without them every plug-in group is unknown (id -1, null name).
    using PluginGroupIdFunction = int (*)(const QString &groupName);
    using PluginGroupNameFunction = QString (*)(int groupId);
    static void setPluginGroupLookup(PluginGroupIdFunction groupId, PluginGroupNameFunction groupName);
    static int pluginGroupId(const QString &groupName);
    static QString pluginGroupName(int groupId);
    // The name under which an option is persisted (the options structure of the settings XMP,
    // catalog settings rows): a built-in option's name, or for a plug-in option its group's name,
    // "." and its own name. Plug-ins name their groups and options freely, so both parts are
    // escaped reversibly to XML names without ".": ASCII letters, "_" and (after the first
    // character) digits and "-" stay, every other UTF-16 unit becomes "_xHHHH_". Empty for an
    // option of a group without a name.
    QString persistedName(int id, int group) const;
    // The option a persisted name stands for; false for an unknown option, an unknown plug-in
    // group or a name with an empty group.
    bool persistedOption(const QString &name, int &id, int &group) const;
    // The option's value as catalog settings rows hold it: integers in decimal, doubles in the
    // shortest of 15 or 17 significant digits that reads back exactly, bools "1" or "0",
    // strings as they are, variants as variantToString writes them. False for an unknown option.
    bool rowText(int id, int group, QString &text) const;
    // Whether the other list holds the option, which this one holds, with the same value: numbers
    // compared as numbers (doubles exactly, so a NaN differs from itself), strings and variants by
    // their row texts.
    bool sameValue(const BaseOptionList &other, int id, int group) const;

    // --- XMP property codecs of metadata fields (BaseOptionListXMPCodecs.cpp) ---------------
    //
    // One option (by name, group 0 unless a group is given) to or from one XMP property. A
    // property path is "prefix:name" with a prefix of g_schemas (a structure field
    // "prefix:structure:field"); a null path stands for the option's description, which holds
    // the option's property path. Malformed paths are programming errors and assert. Toolkit
    // errors are thrown.

    // The text of a simple property; false when it is missing or not a simple property.
    bool readXmpTag(const TXMPMeta<XQString> &meta, const QString &path, XQString &value) const;
    // The text unchanged into a string option.
    bool readXmpStringTag(const TXMPMeta<XQString> &meta, const char *name, const char *path);
    // A decimal number 0..65535 into an int option (0 for any other text).
    bool readXmpUShortTag(const TXMPMeta<XQString> &meta, const char *name, const char *path);
    // "num/den" (or a plain number) into a double option; 0 for a zero denominator or a part
    // that is no number.
    bool readXmpRationalTag(const TXMPMeta<XQString> &meta, const char *name, const char *path);
    // A comma list into a one-column int2Array of a variant option, each entry modulo 65536.
    bool readXmpIntArrayTag(const TXMPMeta<XQString> &meta, const char *name, const char *path);
    // Any int, double, bool or string option through the installed XmpValueConverter; false for
    // a missing or blank property and when the converter gives no value.
    bool readStdXMPTag(const TXMPMeta<XQString> &meta, const char *name, const char *path, int group);

    // Sets a simple property, replacing whatever stood under that name; a blank text writes
    // nothing and answers false.
    bool writeXmpTag(TXMPMeta<XQString> &meta, const QString &path, const XQString &value);
    // Takes the simple property at the path ("prefix:name") out of the packet when it is there:
    // what a held but emptied option leaves of it.
    static void forgetXmpTag(TXMPMeta<XQString> &meta, const QString &path);
    // An int ("label" as its colour name), bool ("True"/"False") or string option as a simple
    // property; an EXIF field list converts its fields' texts for XMP first. A held blank string
    // takes the property away (and answers false).
    bool writeStdXmpTag(TXMPMeta<XQString> &meta, const char *name, const char *path);
    // A language alternative from "tag|text" (or a plain text, written as x-default). The part
    // before the first "|" is a language tag when it matches [A-Za-z]{1,8}-[0-9A-Za-z]{1,8}. A
    // held blank text takes the whole alternative away (and answers false).
    bool writeXmpAltLangTag(TXMPMeta<XQString> &meta, const QString &name);
    // Makes the ordered (rdf:Seq) or unordered (rdf:Bag) array hold exactly the comma-separated
    // items of the option, in order and each once: items the option no longer lists are
    // removed, new ones appended. True when the array changed.
    bool writeXmpOrderedStringArray(TXMPMeta<XQString> &meta, const QString &name);
    bool writeXmpUnorderedStringArray(TXMPMeta<XQString> &meta, const QString &name);
    // A field of a structure, the path "prefix:structure:field" from the description; a held
    // blank one takes the field away, and the structure when no field is left.
    bool writeXmpStructTag(TXMPMeta<XQString> &meta, const char *name);
    // Curve arrays as text: columns joined by ", ", the rows of a column by ",".
    bool writeXmpIntArrayTag(TXMPMeta<XQString> &meta, const char *name, const char *path);
    bool writeXmpFloatArrayTag(TXMPMeta<XQString> &meta, const char *name, const char *path);
    // The low 16 bits of an int option, as a number or through the converter.
    bool writeXmpUShortTag(TXMPMeta<XQString> &meta, const char *name, const char *path);
    bool writeXmpUShortTagModulate(TXMPMeta<XQString> &meta, const char *name, const char *path);
    // A string or int option as its display text; without force an empty value writes nothing.
    bool writeXmpStringTag(TXMPMeta<XQString> &meta, const char *name, const char *path, bool force);

    // --- GPS coordinate texts ---------------------------------------------------------------
    // XMP form "45,30,15N" or "45,30.25N" to the EXIF rationals "45/1,30/1,15/1" (whole
    // seconds, fields right-aligned to two characters) or "45/1,30/1,90000/6000" and the
    // reference letter. False for a text of another shape.
    static bool makeEXIFLongLatStrings(const QString &xmp, QString &exif, QString &reference);
    // The XMP form of the EXIF rationals held by the coordinate option, followed by the
    // reference option's text; empty unless the list holds both and the value has three parts.
    QString makeXMPLongLatString(const QString &coordinateName, const QString &referenceName) const;
    // Writes makeXMPLongLatString() as a simple property; without force an empty text answers
    // false.
    bool writeXmpLongLatTag(TXMPMeta<XQString> &meta, const char *coordinateName,
                            const char *referenceName, const char *path, bool force);

    // --- Metadata name lists and the metadata browser's tree (BaseOptionListMetaBrowse.cpp) ---

    // The IPTC fields (30) and the further GPS fields (6) that an image's metadata list and a
    // version's options share by name, in order, each list ended by a null entry.
    static const char *const iptcnames[];
    static const char *const gpsnames[];

    // The node path of a browsable option (flag eBrowsable) in the metadata tree, such as
    // "Root of All Meta;IPTC;Image;City"; empty for an unknown option or one without the flag.
    MString getMetaName(int id, int group) const;
    // The node type of a browsable comma-list option: "IPTC_CAT" (130) and "IPTC_SUPCAT" (131)
    // in the IPTC section, "KW" (170) elsewhere; empty for an unknown or unbrowsable option.
    MString getMetaType(int id, int group) const;
    // The tree entry of a browsable option: getMetaName as its name and its node type ("STRING",
    // "DATETIME", "RATING", "KW" ...); an empty entry for an unknown or unbrowsable option.
    MetaChildItem getMetaItem(int id, int group) const;

    // Writes the options this list holds, in slot order, one debug message per option.
    void printOptions() const;

    // The plug-in view of this list, owned by the list.
    PluginOptionListImpl *proxy() const { return m_facade.get(); }

    // Bytes the list's blocks take: presence bits, fixed-size values and the variable block.
    qint64 bytesHeld() const { return qint64(m_bitWords) * 8 + m_staticSize + m_capacity; }

    // Storage state of the variable block.
    bool autoCompact() const { return m_autoCompact; }
    int variableCapacity() const { return m_capacity; }
    int variableUsed() const { return m_used; }
    // Bytes of records that were superseded and wait for compaction (append mode).
    int variableDead() const { return m_dead; }
    // Position of the option's record in the variable block, -1 when it has none.
    int recordPosition(int index) const;

protected:
    // True for the image's EXIF field list, whose date fields and modulated fields are
    // converted for XMP when writeStdXmpTag() writes them.
    virtual bool isExifFieldList() const { return false; }

    OptionTable *m_table = nullptr;

private:
    // The text form of a simple option for an XMP property: numbers in decimal (the label through
    // the converter when one is given), bools as "True"/"False". False for a blank text, and for
    // other types with a debug line that names the writer.
    bool simpleXmpText(const QString &option, const char *writer, const XmpValueConverter *labels,
                       QString &text) const;
    bool isDefaultList() const { return m_table && m_table->constDefaultList() == this; }
    bool testBit(int index) const { return (m_bits[size_t(index) >> 6] >> (index & 63)) & 1u; }
    void setBit(int index) { m_bits[size_t(index) >> 6] |= quint64(1) << (index & 63); }
    void clearBit(int index) { m_bits[size_t(index) >> 6] &= ~(quint64(1) << (index & 63)); }
    bool holds(int index) const { return testBit(index) || isDefaultList(); }

    template <typename T, int Type>
    T fixedValue(int id, int group, bool &found) const;
    template <typename T>
    bool setFixed(int id, int group, T value, bool clearAfter);

    void logRefusedWrite(const char *operation, int index) const;
    int slot(int index) const;
    void setSlot(int index, int position);
    // The record that the option reads: its own when the list holds the option and has one,
    // else the default list's (an absent option, or one only marked present by add()). False
    // when there is none.
    bool effectiveRecord(int index, const char *&bytes, int &length) const;
    bool ownRecord(int index, const char *&bytes, int &length) const;
    static MString stringFromRecord(const char *bytes, int length);
    static QVariant variantFromRecord(const char *bytes, int length, bool &ok);
    static QByteArray variantRecord(const QVariant &value, bool &ok);

    void allocate(const OptionTable *table);
    void copyFrom(const BaseOptionList &other);
    bool appendRecord(int index, const char *bytes, int n);
    bool replaceRecordCompact(int index, const char *bytes, int n);
    void compactInPlace();
    QString mergedListValue(int id, int group, const BaseOptionList *other) const;
    bool copyTyped(int index, int id, int group, const BaseOptionList *other);
    bool otherHolds(const BaseOptionList *other, int index, int id, int group) const;

    std::unique_ptr<quint64[]> m_bits;
    int m_bitWords = 0;
    std::unique_ptr<quint8[]> m_static;
    int m_staticSize = 0;
    std::unique_ptr<char[]> m_variable;
    bool m_autoCompact = false;
    int m_capacity = 0;
    int m_used = 0;
    int m_dead = 0;
    std::unique_ptr<PluginOptionListImpl> m_facade;
};

// Fixed-size access is inline: the pipeline reads options per tile and per row.

template <typename T, int Type>
inline T BaseOptionList::fixedValue(int id, int group, bool &found) const
{
    const OptionTable *t = m_table;
    if (t) [[likely]] {
        const int index = t->lookUp(id, group);
        if (index >= 0 && t->otype(index) == Type) {
            const BaseOptionList *defaults = t->constDefaultList();
            const BaseOptionList *source = this;
            found = testBit(index) || this == defaults;
            if (!found)
                source = defaults;
            if (source) [[likely]] {
                const quint8 *p = source->m_static.get() + t->offset(index);
                if constexpr (Type == OptionTable::eBool) {
                    return *p != 0;
                } else {
                    T value;
                    std::memcpy(&value, p, sizeof value);
                    return value;
                }
            }
            return T();
        }
    }
    found = false;
    return T();
}

namespace optionvalue {
// Conversions between the fixed-size option types for a setter of another type.
inline int toInt(double v)
{
    if (!(v == v))
        return 0;
    if (v >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (v <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(v);
}
inline int toInt(int v) { return v; }
inline int toInt(bool v) { return v ? 1 : 0; }
} // namespace optionvalue

template <typename T>
inline bool BaseOptionList::setFixed(int id, int group, T value, bool clearAfter)
{
    OptionTable *t = m_table;
    if (!t) [[unlikely]]
        return false;
    const int index = t->lookUp(id, group);
    if (index < 0)
        return false;
    quint8 *p = m_static.get() + t->offset(index);
    switch (t->otype(index)) {
    case OptionTable::eInt: {
        const int v = optionvalue::toInt(value);
        std::memcpy(p, &v, sizeof v);
        break;
    }
    case OptionTable::eDouble: {
        const double v = double(value);
        std::memcpy(p, &v, sizeof v);
        break;
    }
    case OptionTable::eBool:
        *p = value != T(0) ? 1 : 0;
        break;
    default:
        // A fixed-size value never goes into the record slot of a string or variant.
        logRefusedWrite(sizeof(T) == 1 ? "setBool" : sizeof(T) == 4 ? "setInt" : "setDouble", index);
        return false;
    }
    setBit(index);
    if (clearAfter)
        clearBit(index);
    return true;
}

inline int BaseOptionList::getInt(int id, int group, bool &found) const
{
    return fixedValue<int, OptionTable::eInt>(id, group, found);
}

inline double BaseOptionList::getDouble(int id, int group, bool &found) const
{
    return fixedValue<double, OptionTable::eDouble>(id, group, found);
}

inline bool BaseOptionList::getBool(int id, int group, bool &found) const
{
    return fixedValue<bool, OptionTable::eBool>(id, group, found);
}

inline bool BaseOptionList::setInt(int id, int group, int value, bool clearAfter)
{
    return setFixed<int>(id, group, value, clearAfter);
}

inline bool BaseOptionList::setDouble(int id, int group, double value, bool clearAfter)
{
    return setFixed<double>(id, group, value, clearAfter);
}

inline bool BaseOptionList::setBool(int id, int group, bool value, bool clearAfter)
{
    return setFixed<bool>(id, group, value, clearAfter);
}

inline bool BaseOptionList::contains(int id, int group) const
{
    if (!m_table)
        return false;
    const int index = m_table->lookUp(id, group);
    return index >= 0 && holds(index);
}

// The same listing as printOptions(), written into the caller's debug stream: a header, one
// line per held option and a footer.
QDebug operator<<(QDebug debug, const BaseOptionList &list);
