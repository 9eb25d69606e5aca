// The persisted forms of a layer's options: the options structure of the settings XMP and the
// catalog's settings rows.

#include "BaseOptionList.h"

#include "CurveArrays.h"
#include "LanguageTag.h"
#include "MetadataFieldIds.h"
#include "NewSettingsItem.h"
#include "OptionIds.h"
#include "OptionList.h"
#include "VariantToString.h"
#include "XMPToolkit.h"
#include "utils.h"

#include <QCoreApplication>
#include <QDebug>
#include <QRegularExpression>

#include <atomic>
#include <cmath>

namespace {

std::atomic<BaseOptionList::PluginGroupIdFunction> s_groupIdLookup{nullptr};
std::atomic<BaseOptionList::PluginGroupNameFunction> s_groupNameLookup{nullptr};

// The crop options that one bad value clears together (group 0).
constexpr int kCropOptions[] = {optionid::cropon,     optionid::cropmenuitem, optionid::croplocked,
                                optionid::cropwidth,  optionid::cropheight,   optionid::cropleft,
                                optionid::croptop,    optionid::cropstyle,    optionid::cropdpi,
                                optionid::croppercent};

// An option named by its persisted name: "group.option" for a plug-in option.
struct PersistedName
{
    int group = 0;
    QString option;
    bool emptyGroup = false; // "." at the start: a broken name
};

// Whether an escape "_xHHHH_" starts at the position.
bool escapeAt(const QString &text, qsizetype at)
{
    if (at + 7 > text.size() || text.at(at) != u'_' || text.at(at + 1) != u'x' || text.at(at + 6) != u'_')
        return false;
    for (qsizetype i = at + 2; i < at + 6; ++i) {
        const char16_t c = text.at(i).unicode();
        if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f')))
            return false;
    }
    return true;
}

// A plug-in's group or option name as a part of a persisted name, reversibly: an XMP property
// name must be an XML name, the group must hold no "." (the first "." ends it), and a catalog
// row whose name starts with "-" is a pseudo-row. A "_" that would read as the start of an
// escape is escaped itself.
QString xmlNamePart(const QString &name)
{
    QString out;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name.at(i).unicode();
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
        const bool later = i > 0 && ((c >= u'0' && c <= u'9') || c == u'-');
        if (letter || later || (c == u'_' && !escapeAt(name, i)))
            out += QChar(c);
        else
            out += QStringLiteral("_x") + QStringLiteral("%1").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper() + u'_';
    }
    return out;
}

QString fromXmlNamePart(const QString &part)
{
    QString out;
    for (qsizetype i = 0; i < part.size(); ++i) {
        if (escapeAt(part, i)) {
            out += QChar(char16_t(part.mid(i + 2, 4).toUShort(nullptr, 16)));
            i += 6;
        } else {
            out += part.at(i);
        }
    }
    return out;
}

// The option a persisted name stands for (see BaseOptionList::persistedName).
PersistedName splitPersistedName(const QString &name)
{
    PersistedName result;
    const qsizetype dot = name.indexOf(u'.');
    if (dot < 0) {
        result.option = name;
        return result;
    }
    result.option = fromXmlNamePart(name.mid(dot + 1));
    if (dot == 0)
        result.emptyGroup = true;
    else
        result.group = BaseOptionList::pluginGroupId(fromXmlNamePart(name.left(dot)));
    return result;
}

bool isLanguageAlternative(const QString &option)
{
    return option == QLatin1String("title") || option == QLatin1String("rights")
           || option == QLatin1String("description") || option == QLatin1String("UsageTerms");
}

// The double as text that reads back to the same double: the %g form with 15 significant
// digits when that is exact (0.1, 100000, 1e-05), else with 17.
QString doubleText(double value)
{
    const QString text = QString::number(value, 'g', 15);
    if (!std::isfinite(value) || text.toDouble() == value)
        return text;
    return QString::number(value, 'g', 17);
}

// Whether the text holds at least the row and column counts of a curve array as numbers; the
// arrays' own parsers would take a count that is no number as 0 and store an empty array.
bool curveShapeReadable(const QString &text)
{
    const QStringList fields = text.split(u',', Qt::KeepEmptyParts);
    if (fields.size() < 2)
        return false;
    bool rowsOk = false;
    bool colsOk = false;
    fields[0].toInt(&rowsOk, 10);
    fields[1].toInt(&colsOk, 10);
    return rowsOk && colsOk;
}

QString translatedSection(const char *section)
{
    return QCoreApplication::translate("QObject", section);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Plug-in groups

void BaseOptionList::setPluginGroupLookup(PluginGroupIdFunction groupId, PluginGroupNameFunction groupName)
{
    s_groupIdLookup.store(groupId, std::memory_order_release);
    s_groupNameLookup.store(groupName, std::memory_order_release);
}

int BaseOptionList::pluginGroupId(const QString &groupName)
{
    const PluginGroupIdFunction lookup = s_groupIdLookup.load(std::memory_order_acquire);
    return lookup ? lookup(groupName) : -1;
}

QString BaseOptionList::pluginGroupName(int groupId)
{
    const PluginGroupNameFunction lookup = s_groupNameLookup.load(std::memory_order_acquire);
    return lookup ? lookup(groupId) : QString();
}

// ---------------------------------------------------------------------------------------------
// Storing a value from its text

namespace {

// Stores the text as the value of the option (id, group) by the option's type; the one
// conversion shared by the XMP reader and the catalog rows.
void storeOptionText(BaseOptionList &list, int id, int group, const QString &text)
{
    bool known = false;
    switch (list.getType(id, group, known)) {
    case OptionTable::eInt: {
        bool ok = false;
        const int value = text.toInt(&ok, 10);
        list.setInt(id, group, ok ? value : 0, false);
        break;
    }
    case OptionTable::eDouble: {
        bool ok = false;
        const double value = text.toDouble(&ok);
        list.setDouble(id, group, ok && std::isfinite(value) ? value : 0.0, false);
        break;
    }
    case OptionTable::eBool: {
        bool isNumber = false;
        const int number = text.toInt(&isNumber, 10);
        list.setBool(id, group, text.toLower() == QLatin1String("true") || (isNumber && number == 1), false);
        break;
    }
    case OptionTable::eString:
        list.setString(id, group, text, false);
        break;
    case OptionTable::eVariant: {
        const BaseOptionList *defaults = list.constTable() ? list.constTable()->constDefaultList() : nullptr;
        bool found = false;
        const QVariant defaultValue = defaults ? defaults->getVariant(id, group, found) : QVariant();
        if (!defaultValue.isValid()) {
            qDebug("importing, variant not in default list");
            break;
        }
        const int kind = defaultValue.userType();
        // A curve array is stored only when its text parses whole; a bad one leaves the option.
        const auto readCurveArray = [&](auto array, const char *kindName) {
            bool ok = curveShapeReadable(text);
            if (ok)
                array.setString(text, ok);
            if (ok)
                list.setVariant(id, group, QVariant::fromValue(array), false);
            else
                qDebug("int2Array::setString FAILED in importXMP for %s value %s", kindName,
                       text.toLocal8Bit().constData());
        };
        if (kind == int2Array::s_vtype) {
            readCurveArray(int2Array(), "int2Array::s_vtype");
        } else if (kind == float2Array::s_vtype) {
            readCurveArray(float2Array(), "float2Array::s_vtype");
        } else {
            // Another kind is read back through Qt's own conversion, and only when that gives
            // the value whose text was written; otherwise the option keeps what it had.
            QVariant value(text);
            if (value.convert(defaultValue.metaType()) && variantToString(value) == text)
                list.setVariant(id, group, value, false);
            else
                qDebug().noquote() << QStringLiteral("importing, a %1 value cannot be read from the text \"%2\"; not stored")
                                          .arg(QLatin1String(defaultValue.typeName()), text);
        }
        break;
    }
    default:
        break;
    }
}

} // namespace

QString BaseOptionList::persistedName(int id, int group) const
{
    if (group == 0)
        return getName(id, group);
    // Under its bare name an option of a group without a name would read back as the built-in
    // option of that name: it has none.
    const QString groupName = pluginGroupName(group);
    if (groupName.isEmpty())
        return QString();
    return xmlNamePart(groupName) + u'.' + xmlNamePart(getName(id, group));
}

bool BaseOptionList::persistedOption(const QString &name, int &id, int &group) const
{
    const PersistedName persisted = splitPersistedName(name);
    if (persisted.emptyGroup || persisted.group < 0)
        return false;
    id = idFromName(persisted.option, persisted.group);
    group = persisted.group;
    return id >= 0;
}

bool BaseOptionList::rowText(int id, int group, QString &text) const
{
    bool found = false;
    switch (getType(id, group, found)) {
    case OptionTable::eInt:
        text = QString::number(getInt(id, group, found));
        return true;
    case OptionTable::eDouble:
        text = doubleText(getDouble(id, group, found));
        return true;
    case OptionTable::eBool:
        text = getBool(id, group, found) ? QStringLiteral("1") : QStringLiteral("0");
        return true;
    case OptionTable::eString:
        text = getString(id, group, found).qstring();
        return true;
    case OptionTable::eVariant: {
        const QVariant value = getVariant(id, group, found);
        text = value.isValid() ? variantToString(value) : QString();
        return true;
    }
    default:
        return false;
    }
}

bool BaseOptionList::sameValue(const BaseOptionList &other, int id, int group) const
{
    bool found = false;
    switch (getType(id, group, found)) {
    case OptionTable::eInt:
        return getInt(id, group, found) == other.getInt(id, group, found);
    case OptionTable::eBool:
        return getBool(id, group, found) == other.getBool(id, group, found);
    case OptionTable::eDouble:
        return getDouble(id, group, found) == other.getDouble(id, group, found);
    default: {
        QString mine;
        QString theirs;
        rowText(id, group, mine);
        other.rowText(id, group, theirs);
        return mine == theirs;
    }
    }
}

bool BaseOptionList::setOption(QString name, QString value)
{
    const PersistedName persisted = splitPersistedName(name);
    const int id = persisted.group < 0 ? -1 : idFromName(persisted.option, persisted.group);
    if (id < 0)
        return false;
    storeOptionText(*this, id, persisted.group, value);
    return true;
}

// ---------------------------------------------------------------------------------------------
// XMP

bool BaseOptionList::exportXMP(TXMPMeta<XQString> &meta, QString pathPrefix, QString namespaceURI)
{
    const QByteArray ns = namespaceURI.toUtf8();
    const int n = maxOptions();
    for (int index = 0; index < n; ++index) {
        int id = 0;
        int group = 0;
        if (!getIdGroup(index, id, group) || !contains(id, group))
            continue;

        const QString xmpName = persistedName(id, group);
        if (xmpName.isEmpty()) {
            qDebug("Invalid settings name in XMP export ignored. id: %d", index);
            continue;
        }

        bool found = false;
        QString text;
        switch (table()->otype(index)) {
        case OptionTable::eInt:
            text = QString::number(getInt(id, group, found));
            break;
        case OptionTable::eDouble:
            text = doubleText(getDouble(id, group, found));
            break;
        case OptionTable::eBool:
            text = getBool(id, group, found) ? QStringLiteral("true") : QStringLiteral("false");
            break;
        case OptionTable::eString:
            text = getString(id, group, found).qstring();
            break;
        case OptionTable::eVariant: {
            const QVariant value = getVariant(id, group, found);
            if (!value.isValid())
                continue;
            text = variantToString(value);
            break;
        }
        default:
            continue;
        }

        const QByteArray path = (pathPrefix + QLatin1String("mopt:") + xmpName).toUtf8();
        try {
            if (meta.DoesPropertyExist(ns.constData(), path.constData()))
                meta.DeleteProperty(ns.constData(), path.constData());
            meta.SetProperty(ns.constData(), path.constData(), text.toUtf8().constData());
        } catch (const XMP_Error &e) {
            qDebug().noquote() << QStringLiteral("exportXMP -  XMP Error %1, %2").arg(e.GetID()).arg(QString::fromUtf8(e.GetErrMsg()));
        }
    }
    return true;
}

bool BaseOptionList::importXMP(const TXMPMeta<XQString> &meta, QString path, QString namespaceURI,
                               int settingsVersion, bool keep)
{
    if (!keep)
        clearAll();

    // The repairs of older files apply to the program's own option lists only.
    const bool repairs = dynamic_cast<const OptionList *>(this) != nullptr;
    const QString iptc = translatedSection("IPTC");
    const QString crop = translatedSection("Crop");

    QString dateText;
    QString timeText;
    bool haveDate = false;
    bool haveTime = false;
    bool badCrop = false;

    const QByteArray ns = namespaceURI.toUtf8();
    const QByteArray structure = path.toUtf8();
    TXMPIterator<XQString> children(meta, ns.constData(), structure.constData(),
                                    kXMP_IterJustChildren | kXMP_IterJustLeafName | kXMP_IterOmitQualifiers);
    XQString leafName;
    XQString valueText;
    XMP_OptionBits form = 0;
    while (children.Next(nullptr, &leafName, &valueText, &form)) {
        const QString leaf = leafName;
        if (!XMP_PropIsSimple(form)) {
            qDebug().noquote() << QStringLiteral("importXMP - %1 is not a simple property; skipped").arg(leaf);
            continue;
        }
        const qsizetype colon = leaf.indexOf(u':');
        const PersistedName persisted = splitPersistedName(colon < 0 ? leaf : leaf.mid(colon + 1));
        const int group = persisted.group;
        const QString &option = persisted.option;
        const int id = group < 0 ? -1 : idFromName(option, group);
        QString value = valueText;

        if (group == 0 && repairs) {
            const QString section = id >= 0 ? getGroup(id, group) : QString();
            const bool blank = value.trimmed().isEmpty();

            // Up to version 65 the IPTC fields were plain texts, and the creation date was kept
            // as a separate date and time.
            if (settingsVersion <= 65 && (section == iptc || option == QLatin1String("Time"))) {
                if (!blank) {
                    if (option == QLatin1String("Date")) {
                        dateText = value;
                        haveDate = true;
                    } else if (option == QLatin1String("Time")) {
                        timeText = value;
                        haveTime = true;
                    } else if (id >= 0) {
                        storeOptionText(*this, id, group, value);
                    }
                }
                continue;
            }
            // A language alternative carries its language: a text without one is the default
            // language's. Only the part before a "|" can be a tag, so a hyphenated word such as
            // "Self-portrait" stays text.
            if (id > 0 && !value.isEmpty() && isLanguageAlternative(option) && !hasLanguageTag(value))
                value.prepend(QLatin1String("x-default|"));
            if (id > 0 && !value.isEmpty() && option == QLatin1String("keywordlist")) {
                value.replace(QLatin1String("; "), QLatin1String(";"));
                value = trimKeywordList(value);
            }
            if (id > 0 && section == crop) {
                bool ok = false;
                double d = value.toDouble(&ok);
                if (!ok)
                    d = 0.0;
                if ((option == QLatin1String("cropleft") || option == QLatin1String("croptop"))
                    && ((d != -1.0 && d < 0) || !std::isfinite(d)))
                    badCrop = true;
                else if ((option == QLatin1String("cropheight") || option == QLatin1String("cropwidth")) && !(d >= 1e-14))
                    badCrop = true;
                else if (option == QLatin1String("cropdpi") && d != -1.0 && !(d >= 0 && d <= 50000000))
                    badCrop = true;
                else if (option == QLatin1String("croppercent") && !(d >= 0 && d <= 1))
                    badCrop = true;
            }
            if (id > 0 && section == iptc && blank
                && (option == QLatin1String("Date") || option == QLatin1String("DigitizedDateTime")))
                continue;
        }
        if (id < 0)
            continue;
        // The marks of the program's own lists come in within the tool bar's ranges; a plug-in's
        // list numbers its options itself.
        if (repairs && group == 0) {
            bool number = false;
            const int mark = value.toInt(&number, 10);
            if (number && metadataoption::withinMarkRange(id, mark) != mark)
                value = QString::number(metadataoption::withinMarkRange(id, mark));
        }
        storeOptionText(*this, id, group, value);
    }

    // A date without its time (or the reverse) still gives the date it has.
    if (haveDate && haveTime)
        setString(optionid::Date, 0, dateText + u' ' + timeText, false);
    else if (haveDate)
        setString(optionid::Date, 0, dateText, false);
    else if (haveTime)
        qDebug().noquote() << QStringLiteral("importXMP - a time without a date is dropped: %1").arg(timeText);

    if (badCrop) {
        qDebug("bad crop values in xmp. clearing crop values");
        for (const int id : kCropOptions)
            clear(id, 0);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Catalog settings rows

bool BaseOptionList::fromSettingsItems(const QList<NewSettingsItem> &rows, bool, bool forward)
{
    for (const NewSettingsItem &row : rows) {
        const QString &name = row.name();
        const QString &text = forward ? row.value() : row.oldValue();
        if (name.startsWith(u'-'))
            continue;
        const PersistedName persisted = splitPersistedName(name);
        if (persisted.emptyGroup) {
            // Rows come from the catalog: a broken name is reported and skipped, never fatal.
            qDebug().noquote() << QStringLiteral("fromSettingsItems - ! plugName.isEmpty(): row %1 skipped").arg(name);
            continue;
        }
        const int id = persisted.group < 0 ? -1 : idFromName(persisted.option, persisted.group);
        if (id < 0)
            continue;
        const OptionTable *t = table();
        if (t && (t->flags(t->lookUp(id, persisted.group)) & OptionTable::eListValue)) {
            bool found = false;
            QString joined = getString(id, persisted.group, found).qstring().trimmed();
            if (!joined.isEmpty())
                joined += u',';
            joined += text;
            setOption(name, joined);
        } else {
            setOption(name, text);
        }
    }
    return true;
}
