// A version's descriptive metadata read from the published XMP schemas of a sidecar or an
// embedded packet, and the GPS options and dates among it.

#include "OptionList.h"

#include "Globals.h"
#include "LanguageTag.h"
#include "MetadataFieldIds.h"
#include "MetadataXmpSupport.h"
#include "OptionIds.h"
#include "XMPNamespaces.h"
#include "XMPToolkit.h"
#include "XmpValueConverter.h"

#include <QDebug>

#include <algorithm>
#include <set>

const char *const OptionList::metadataNames[] = {
    "Date", "DigitizedDateTime", "title", "Priority", "Category", "SupplementalCategory", "creator",
    "AuthorsPosition", "rights", "Credit", "description", "CaptionWriter", "City", "State", "Country",
    "CountryCode", "Headline", "Instructions", "TransmissionReference", "Source", "subject", "IntellectualGenre",
    "CiAdrCity", "CiAdrCtry", "CiAdrExtadr", "CiAdrPcode", "CiAdrRegion", "CiEmailWork", "CiTelWork", "CiUrlWork",
    "UsageTerms", "Location", "SubjectCode", "Scene", "keywordlist", "rating", "label", "tag", "lens",
    "GPSVersionID", "GPSLatitude", "GPSLongitude", "GPSAltitudeRef", "GPSAltitude", "GPSTimeStamp",
    "GPSSatellites", "GPSStatus", "GPSMeasureMode", "GPSDateStamp", "GPSMapDatum", "GPSAreaInformation",
    "GPSProcessingMethod", nullptr,
};

namespace {

using metadataxmp::isBlank;

// The two-letter code of the interface language, by which a language alternative without an
// "x-default" entry is chosen.
QByteArray interfaceLanguage()
{
    return (globals ? Globals::nameForLanguage(globals->language()) : MString("en")).qstring().toUtf8();
}

// A text as a set of comma-separated entries: blank-collapsed, split, each entry trimmed.
QStringList heldEntries(const QString &text)
{
    QStringList entries = text.simplified().split(u',', Qt::SkipEmptyParts);
    for (QString &entry : entries)
        entry = entry.trimmed();
    entries.removeAll(QString());
    return entries;
}

// Stores the text after an existing list of entries, joined by ",".
QString joinedAfter(const QString &text, const QStringList &existing)
{
    return existing.isEmpty() ? text : text + u',' + existing.join(u',');
}

} // namespace

bool OptionList::importExternalMeta(TXMPMeta<XQString> &meta, bool overwrite, bool mergeLists)
{
    // A field held blank has no value: the packet's fills it. The factory defaults hold every
    // text field blank, so without this a new version would take no field from its sidecar, and
    // the next sidecar write, which writes the fields as the catalog holds them, would take them
    // out of the sidecar.
    const auto mayStore = [&](int id) {
        if (overwrite || !contains(id, 0))
            return true;
        bool known = false;
        if (getType(id, 0, known) != OptionTable::eString)
            return false;
        bool found = false;
        return isBlank(withoutLanguageTag(getString(id, 0, found).qstring()));
    };
    try {
        // Step 1: every metadata option whose description names a property of a known schema.
        for (const char *const *name = metadataNames; *name; ++name) {
            const QString option = QString::fromLatin1(*name);
            const QString description = getDescription(option);
            const int id = idFromName(option, 0);
            const QString prefix = description.section(u':', 0, 0);
            const QString local = description.section(u':', -1);
            const auto schema = g_schemas.constFind(MString(prefix));
            if (id < 0 || prefix.isEmpty() || local.isEmpty() || schema == g_schemas.constEnd())
                continue;
            const QByteArray ns = schema.value().qstring().toUtf8();

            if (local == QLatin1String("title") || local == QLatin1String("rights")
                || local == QLatin1String("description") || local == QLatin1String("UsageTerms")) {
                XQString language;
                XQString text;
                if (!metadataxmp::localizedText(meta, ns.constData(), local.toUtf8().constData(),
                                                interfaceLanguage().constData(), "x-default", language, text)
                    || isBlank(text) || !mayStore(id))
                    continue;
                // A language the stored form cannot carry ("de" alone) would read back as part of
                // the text, so its entry is kept as the default language's.
                if (!languageTag().match(language).hasMatch())
                    language = QStringLiteral("x-default");
                setString(id, 0, language + u'|' + text, false);
                continue;
            }
            if (local == QLatin1String("creator") || local == QLatin1String("Scene")
                || local == QLatin1String("SubjectCode")) {
                const QStringList items = metadataxmp::arrayItems(meta, ns.constData(), local.toUtf8().constData());
                if (!items.isEmpty() && mayStore(id))
                    setString(id, 0, items.join(u','), false);
                continue;
            }
            if (local.startsWith(QLatin1String("Ci")) && description.count(u':') == 2) {
                // A field of the creator's contact structure.
                XMP_OptionBits form = 0;
                XQString text;
                if (meta.GetProperty(ns.constData(), "CreatorContactInfo", nullptr, &form) && XMP_PropIsStruct(form)
                    && meta.GetStructField(ns.constData(), "CreatorContactInfo", ns.constData(),
                                           local.toUtf8().constData(), &text, &form)
                    && XMP_PropIsSimple(form) && !isBlank(text) && mayStore(id))
                    setString(id, 0, text, false);
                continue;
            }

            // A simple property. The urgency goes by its published name, photoshop:Urgency,
            // and then by the lower-case name that earlier versions wrote.
            const bool urgency = local.compare(QLatin1String("urgency"), Qt::CaseInsensitive) == 0;
            XQString value;
            const auto readSimple = [&](const char *property) {
                XMP_OptionBits form = 0;
                return meta.GetProperty(ns.constData(), property, &value, &form) && XMP_PropIsSimple(form)
                       && !isBlank(value);
            };
            if (!(urgency ? readSimple("Urgency") || readSimple("urgency") : readSimple(local.toUtf8().constData())))
                continue;
            const QString text = value.trimmed();
            if (!mayStore(id))
                continue;
            bool known = false;
            if (local == QLatin1String("Rating")) {
                bool ok = false;
                const int rating = text.toInt(&ok, 10);
                // Lightroom's -1 (rejected) and values past five stars alike.
                setInt(id, 0, ok ? metadataoption::withinMarkRange(optionid::rating, rating) : 0, false);
            } else if (local == QLatin1String("Label")) {
                setInt(id, 0, std::max(XmpValueConverter::labelNumber(text), 0), false);
            } else if (option == QLatin1String("Date") || option == QLatin1String("DigitizedDateTime")) {
                setString(id, 0, XmpValueConverter::isoToSqlDate(MString(text)).qstring(), false);
            } else if (getType(id, 0, known) == OptionTable::eString) {
                setString(id, 0, text, false);
            }
        }

        // Step 2: an altitude below sea level carries its sign.
        signAltitude();

        // Step 3: the Dublin Core source fills in where photoshop:Source left nothing.
        if (mayStore(optionid::Source)) {
            XQString source;
            XMP_OptionBits form = 0;
            if (meta.GetProperty(kXMP_NS_DC, "source", &source, &form) && XMP_PropIsSimple(form)
                && (!contains(optionid::Source, 0) || !isBlank(source)))
                setString(optionid::Source, 0, source, false);
        }

        // Step 4: keywords from Lightroom's hierarchical subjects and Dublin Core's subjects.
        const bool keywordsHeld = contains(optionid::keywordlist, 0);
        if (overwrite || !keywordsHeld || mergeLists) {
            bool found = false;
            QStringList existing = mergeLists && keywordsHeld
                                       ? heldEntries(getString(optionid::keywordlist, 0, found).qstring())
                                       : QStringList();
            std::set<QString> paths;      // ordered by UTF-16 code units
            std::set<QString> components; // every level of every path, and the flat keywords
            QStringList hierarchical = metadataxmp::arrayItems(meta, kXMP_NS_Lightroom, "hierarchicalSubject");
            hierarchical += metadataxmp::arrayItems(meta, kXMP_NS_Lightroom, "HierarchicalSubject");
            for (const QString &item : hierarchical) {
                QString levelText = item.simplified();
                levelText.replace(u'|', u';');
                QStringList levels = levelText.split(u';', Qt::SkipEmptyParts);
                for (QString &level : levels)
                    level = level.trimmed();
                levels.removeAll(QString());
                if (levels.isEmpty())
                    continue;
                const QString path = levels.join(u';');
                if (!existing.contains(path)) {
                    paths.insert(path);
                    // A held flat keyword that names a level of a new path is absorbed by it.
                    for (const QString &level : levels)
                        existing.removeAll(level);
                }
                components.insert(levels.cbegin(), levels.cend());
            }
            for (const QString &item : metadataxmp::arrayItems(meta, kXMP_NS_DC, "subject")) {
                const QString keyword = item.simplified();
                if (!keyword.isEmpty() && !components.count(keyword) && !existing.contains(keyword)) {
                    components.insert(keyword);
                    paths.insert(keyword);
                }
            }
            if (!paths.empty()) {
                const QString text = QStringList(paths.cbegin(), paths.cend()).join(u',');
                setString(optionid::keywordlist, 0,
                          overwrite || !keywordsHeld ? text : joinedAfter(text, existing), false);
            }
        }

        // Step 5: supplemental categories.
        const bool categoriesHeld = contains(optionid::SupplementalCategory, 0);
        if (overwrite || !categoriesHeld || mergeLists) {
            bool found = false;
            const QStringList existing = mergeLists && categoriesHeld
                                             ? heldEntries(getString(optionid::SupplementalCategory, 0, found)
                                                               .qstring())
                                             : QStringList();
            QStringList categories;
            for (const QString &item : metadataxmp::arrayItems(meta, kXMP_NS_Photoshop, "SupplementalCategories")) {
                const QString category = item.simplified();
                if (!category.isEmpty() && !existing.contains(category) && !categories.contains(category))
                    categories.append(category);
            }
            if (!categories.isEmpty()) {
                const QString text = categories.join(u',');
                setString(optionid::SupplementalCategory, 0,
                          overwrite || !categoriesHeld ? text : joinedAfter(text, existing), false);
            }
        }
    } catch (const XMP_Error &e) {
        qDebug().noquote() << QStringLiteral("OptionList::importExternalMeta() XMP Error: %1, %2")
                                  .arg(e.GetID())
                                  .arg(QString::fromUtf8(e.GetErrMsg()));
        return false;
    }
    readGPSFromXMP(meta);
    return true;
}

void OptionList::readGPSFromXMP(TXMPMeta<XQString> &meta)
{
    try {
        // The version id stays as the main pass read it: its option holds text, not numbers.
        for (const char *name : {"GPSSatellites", "GPSStatus", "GPSMeasureMode", "GPSMapDatum", "GPSAreaInformation",
                                 "GPSProcessingMethod"})
            readXmpStringTag(meta, name, nullptr);
        readXMPDateTag(meta, "GPSTimeStamp", 0);
        readXmpUShortTag(meta, "GPSAltitudeRef", nullptr);
        readXmpStringTag(meta, "GPSAltitude", nullptr);
        signAltitude();
        readXmpStringTag(meta, "GPSLatitude", nullptr);
        readXmpStringTag(meta, "GPSLongitude", nullptr);
    } catch (const XMP_Error &e) {
        qDebug().noquote() << QStringLiteral("OptionList::readGPSFromXMP() XMP Error: %1, %2")
                                  .arg(e.GetID())
                                  .arg(QString::fromUtf8(e.GetErrMsg()));
    }
}

bool OptionList::readXMPDateTag(TXMPMeta<XQString> &meta, const char *name, int group)
{
    if (!name)
        return false;
    const QString option = QString::fromLatin1(name);
    XQString text;
    if (!readXmpTag(meta, getDescription(option), text))
        return false;
    if (!isBlank(text))
        setString(idFromName(option, group), group, XmpValueConverter::isoToSqlDate(MString(text)).qstring(), false);
    return true;
}

void OptionList::signAltitude()
{
    bool found = false;
    if (!contains(optionid::GPSAltitude, 0) || !contains(optionid::GPSAltitudeRef, 0)
        || getInt(optionid::GPSAltitudeRef, 0, found) == 0)
        return;
    const QString altitude = getString(optionid::GPSAltitude, 0, found).qstring();
    if (!altitude.isEmpty() && !altitude.startsWith(u'-'))
        setString(optionid::GPSAltitude, 0, u'-' + altitude, false);
}
