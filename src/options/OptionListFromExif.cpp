// A version's descriptive metadata filled from the image's metadata field list, merged and copied
// between option lists, and cleared.

#include "OptionList.h"

#include "CurveArrays.h"
#include "LanguageTag.h"
#include "MetadataFieldIds.h"
#include "OptionIds.h"
#include "OptionTable.h"
#include "XmpValueConverter.h"
#include "utils.h"

#include <QDateTime>
#include <QDebug>
#include <QRegularExpression>
#include <QSet>

#include <initializer_list>

namespace {

// Read access to the fields of an image's metadata list by key, in group 0.
class FieldReader
{
public:
    // The reader keeps a reference and copies nothing, so the list passed in must outlive it.
    // copyMetaData builds one on its stack for the length of a single call.
    explicit FieldReader(const BaseOptionList &list) : m_list(list) {}

    bool holds(const char *key) const { return m_list.contains(QLatin1String(key), 0); }
    // The field's value as text whatever its type; the measure mode, held as the codes of its
    // characters, as those characters.
    QString text(const char *key) const
    {
        const QString name = QLatin1String(key);
        bool found = false;
        // The type registered for the key picks the getter, so callers can treat a number, a text
        // and an array alike. A type without a case here reads as empty text, which callers cannot
        // tell from a blank field without asking holds().
        switch (m_list.getType(name, 0, found)) {
        case OptionTable::eInt: return QString::number(m_list.getInt(name));
        // Seventeen significant digits let a double survive the trip through text unchanged, at
        // the price of long forms: 0.1 becomes "0.10000000000000001".
        case OptionTable::eDouble: return QString::number(m_list.getDouble(name), 'g', 17);
        case OptionTable::eString: return m_list.getString(name).qstring();
        case OptionTable::eVariant: {
            const QVariant value = m_list.getVariant(name);
            // Only the integer array type is read as characters; a variant of another type counts
            // as blank.
            if (value.userType() != int2Array::s_vtype)
                return QString();
            const int2Array codes = value.value<int2Array>();
            QString characters;
            // Reading stops at the first code outside printable ASCII (32 to 126), so a closing
            // zero ends the text: the codes 51, 0 give "3". An array that starts with such a code
            // gives an empty text.
            for (int row = 0; row < codes.rows() && codes.get(0, row) >= 32 && codes.get(0, row) < 127; ++row)
                characters += QChar(codes.get(0, row));
            return characters;
        }
        default: return QString();
        }
    }
    int number(const char *key) const { return m_list.getInt(QLatin1String(key)); }
    const BaseOptionList &list() const { return m_list; }

private:
    const BaseOptionList &m_list;
};

// "x-default|" before a text that carries no language tag of its own.
QString defaultLanguage(const QString &text)
{
    return QStringLiteral("x-default|") + text;
}

// The stored date of the IPTC date created ("20110503") and time created ("142000+0200"):
// "2011-05-03 14:20:00+02:00". A time that is not six digits counts as absent, midnight; empty
// without a date of seven or eight digits.
QString iptcDate(const FieldReader &exif)
{
    static const QRegularExpression digits(QStringLiteral("[0-9]+"));
    static const QRegularExpression time(QStringLiteral("([0-9]+)([+-][0-9]+)?"));
    // Only the first unbroken run of digits counts. A date with separators such as "2011-05-03"
    // yields "2011", fails the length test below and gives no date.
    const QString run = digits.match(exif.text("Date")).captured(0);
    if (run.size() != 7 && run.size() != 8)
        return QString();
    const QString date = run.left(4) + u'-' + run.mid(4, 2) + u'-' + run.mid(6);
    QString clock = QStringLiteral("00:00:00");
    if (exif.holds("Time")) {
        const QRegularExpressionMatch m = time.match(exif.text("Time"));
        // The zone is taken over only together with a full six-digit clock. For "1420+0200" the
        // first group has four digits, so the result keeps midnight and carries no offset.
        if (m.hasMatch() && m.captured(1).size() == 6) {
            const QString t = m.captured(1);
            QString zone = m.captured(2);
            // A zone of sign, hours and minutes gets its colon after the third character, "+0200"
            // becoming "+02:00". One of sign and hours only, "+02", has nothing to separate and
            // stays as it is.
            if (zone.size() > 3)
                zone.insert(3, u':');
            clock = t.left(2) + u':' + t.mid(2, 2) + u':' + t.mid(4, 2) + zone;
        }
    }
    return date + u' ' + clock;
}

// The first of the keys that the list holds; null for none.
const char *firstHeld(const FieldReader &exif, std::initializer_list<const char *> keys)
{
    // The order of the keys is their priority: the first one held wins even if its text is blank.
    for (const char *key : keys)
        if (exif.holds(key))
            return key;
    return nullptr;
}

} // namespace

// The order of the steps matters. Fields that need converting come first, and the plain copies by
// name follow and skip whatever is held by then. The GPS time comes after the dates because it may
// borrow its day from them.
void OptionList::copyMetaData(const BaseOptionList *exifList)
{
    if (!exifList)
        return;
    const FieldReader exif(*exifList);
    bool found = false;
    // This asks the list being filled, not the image's fields, and asks anew at each call. A later
    // step therefore sees what an earlier one has just stored.
    const auto held = [&](int id) { return contains(id, 0); };
    const auto set = [&](int id, const QString &text) { setString(id, 0, text, false); };

    // The caption: the IPTC caption over the image description.
    if (!held(optionid::description)) {
        QString caption;
        // There is no break, so the last key held decides. With both present "description"
        // replaces the image description, and when it is empty it resets the caption, so that
        // nothing is stored.
        for (const char *key : {"TIFFTAG_IMAGEDESCRIPTION", "description"})
            if (exif.holds(key)) {
                const QString text = exif.text(key);
                caption = text.isEmpty() ? QString() : defaultLanguage(text);
            }
        if (!caption.isEmpty())
            set(optionid::description, caption);
    }

    // The creation date: the IPTC date and time, else the first EXIF date with sub-seconds.
    if (!held(optionid::Date)) {
        QString date;
        // Holding the IPTC date settles the source: if iptcDate() cannot read it, the EXIF dates
        // are not tried and this step stores nothing.
        if (exif.holds("Date")) {
            date = iptcDate(exif);
        } else if (const char *base = firstHeld(exif, {"TIFFTAG_ORIGINALDATETIME", "TIFFTAG_DIGITZEDDATETIME",
                                                        "TIFFTAG_DATETIME"})) {
            const char *subSeconds = firstHeld(exif, {"TIFFTAG_SUBSECTIMEORIGINAL", "TIFFTAG_SUBSECTIMEDIGITIZED",
                                                      "TIFFTAG_SUBSECTIME"});
            date = XmpValueConverter::exifToSqlDate(MString(exif.text(base)),
                                                    MString(subSeconds ? exif.text(subSeconds) : QString()))
                       .qstring();
        }
        // An empty result is not stored. The option then stays absent rather than held blank, and
        // mergeMetaData() can still fill it from another list.
        if (!date.isEmpty())
            set(optionid::Date, date);
    }

    if (!held(optionid::DigitizedDateTime) && exif.holds("TIFFTAG_DIGITZEDDATETIME")) {
        const QString subSeconds = exif.holds("TIFFTAG_SUBSECTIMEDIGITIZED") ? exif.text("TIFFTAG_SUBSECTIMEDIGITIZED")
                                                                              : QString();
        const QString date = XmpValueConverter::exifToSqlDate(MString(exif.text("TIFFTAG_DIGITZEDDATETIME")),
                                                              MString(subSeconds))
                                 .qstring();
        if (!date.isEmpty())
            set(optionid::DigitizedDateTime, date);
    }

    if (!held(optionid::rights) && exif.holds("TIFFTAG_COPYRIGHT")) {
        const QString rights = exif.text("TIFFTAG_COPYRIGHT");
        // simplified() serves only to detect a text of nothing but white space; what is stored
        // keeps its own spacing and line breaks.
        if (!rights.simplified().isEmpty())
            set(optionid::rights, hasLanguageTag(rights) ? rights : defaultLanguage(rights));
    }

    // The file's keywords join the held ones, each once; a keyword that the held list has as a
    // keyword or as a level of one is not added again.
    if (exif.holds("subject")) {
        QStringList result = trimKeywordList(getString(optionid::keywordlist, 0, found).qstring())
                                 .split(u',', Qt::SkipEmptyParts);
        // Joining with ";" and splitting again flattens each held path into its levels. With
        // "Animals;Birds" held and "Birds,Sea" in the file, "Birds" is already known as a level
        // and only "Sea" is added, giving "Animals;Birds,Sea".
        QStringList known = result.join(u';').split(u';', Qt::SkipEmptyParts);
        for (const QString &keyword : trimKeywordList(exif.text("subject")).split(u',', Qt::SkipEmptyParts)) {
            // The comparison is case-sensitive, so "sea" and "Sea" count as two keywords.
            if (known.contains(keyword))
                continue;
            result.append(keyword);
            // Recording the new keyword here also drops repeats within the file's own list.
            known.append(keyword);
        }
        if (!result.isEmpty())
            set(optionid::keywordlist, result.join(u','));
    }

    // Like the keywords, and unlike the other fields, the categories are joined even when the
    // option is already held. They are compared as whole texts, without levels.
    if (exif.holds("SupplementalCategory")) {
        QStringList result =
            getString(optionid::SupplementalCategory, 0, found).qstring().split(u',', Qt::SkipEmptyParts);
        for (const QString &category : exif.text("SupplementalCategory").split(u',', Qt::SkipEmptyParts))
            if (!result.contains(category))
                result.append(category);
        if (!result.isEmpty())
            set(optionid::SupplementalCategory, result.join(u','));
    }

    if (!held(optionid::title) && exif.holds("title"))
        set(optionid::title, defaultLanguage(exif.text("title")));

    // Both name tables end with a null entry, which stops the loop. Field and option share one
    // name, and a held option is left alone, so this can run after the converting steps without
    // replacing their results.
    const auto copyNamed = [&](const char *const *names) {
        for (const char *const *name = names; *name; ++name)
            if (exif.holds(*name) && !contains(QLatin1String(*name), 0))
                setString(QLatin1String(*name), 0, exif.text(*name));
    };
    copyNamed(iptcnames);

    if (!held(optionid::GPSVersionID) && exif.holds("GPSVersionID")) {
        const QVariant version = exifList->getVariant(QStringLiteral("GPSVersionID"));
        if (version.userType() == int2Array::s_vtype) {
            const QString text = makeIntArrayString(version.value<int2Array>(), ".");
            if (!text.isEmpty())
                set(optionid::GPSVersionID, text);
        }
    }

    const struct
    {
        int option;
        const char *value;
        const char *rational;
        const char *reference;
    } coordinates[] = {{optionid::GPSLatitude, "GPSLatitude", "GPSLatitudeRAT", "GPSLatitudeRef"},
                       {optionid::GPSLongitude, "GPSLongitude", "GPSLongitudeRAT", "GPSLongitudeRef"}};
    for (const auto &c : coordinates) {
        // The reference is required because it names the hemisphere; a coordinate without it would
        // be ambiguous and is left out.
        if (held(c.option) || !exif.holds(c.value) || !exif.holds(c.reference))
            continue;
        const QString text = exifList->makeXMPLongLatString(QLatin1String(c.rational), QLatin1String(c.reference));
        if (!text.isEmpty())
            set(c.option, text);
    }

    // The sign carries the reference, so one option is enough: the text "35/1" with reference 1 is
    // stored as "-35/1". writeXmpGPSAltitudeTag() takes it apart again into "35/1" and a reference
    // of "1".
    if (!held(optionid::GPSAltitude) && exif.holds("GPSAltitudeRAT") && !exif.text("GPSAltitudeRAT").isEmpty())
        set(optionid::GPSAltitude, (exif.number("GPSAltitudeRef") != 0 ? QStringLiteral("-") : QString())
                                    + exif.text("GPSAltitudeRAT"));

    if (!held(optionid::GPSTimeStamp) && exif.holds("GPSTimeStamp")) {
        QString date;
        if (exif.holds("GPSDateStamp")) {
            // EXIF separates the parts of a date by colons, the stored form by hyphens:
            // "2011:05:03" becomes "2011-05-03".
            date = exif.text("GPSDateStamp").simplified().replace(u':', u'-');
        } else {
            qDebug("Didn't find EXIF GPS Date Stamp - using image date stamp");
            // The creation date is preferred to the digitizing date. Either may have been held
            // before the call or stored by the steps above; -1 means that there is no day to
            // borrow.
            const int source = held(optionid::Date)     ? optionid::Date
                               : held(optionid::DigitizedDateTime) ? optionid::DigitizedDateTime
                                                                      : -1;
            if (source >= 0) {
                const QDateTime when =
                    XmpValueConverter::current().readDateTime(MString(getString(source, 0, found).qstring()));
                if (when.isValid())
                    date = when.toString(QStringLiteral("yyyy-MM-dd"));
            }
        }
        // A time without a day is not stored, as the option holds a full date text.
        // writeXMPDateTag() later puts "T" for the blank and adds "Z" when no offset is present.
        if (!date.isEmpty())
            set(optionid::GPSTimeStamp, date + u' ' + exif.text("GPSTimeStamp"));
    }

    copyNamed(gpsnames);
}

void OptionList::mergeMetaData(const OptionList *other)
{
    if (!other)
        return;
    for (const char *const *name = metadataNames; *name; ++name) {
        const QString option = QLatin1String(*name);
        // What this list holds wins, even when it is blank, and an option missing from both stays
        // missing.
        if (contains(option, 0) || !other->contains(option, 0))
            continue;
        // The type comes from this list and also picks the getter used on the other one, so both
        // must know the option under the same type. An option of a type without a case is logged
        // and not copied.
        switch (getType(option)) {
        case OptionTable::eInt: setInt(option, 0, other->getInt(option)); break;
        case OptionTable::eDouble: setDouble(option, 0, other->getDouble(option)); break;
        case OptionTable::eBool: setBool(option, 0, other->getBool(option)); break;
        case OptionTable::eString: setString(option, 0, other->getString(option)); break;
        default: qDebug().noquote() << QStringLiteral("Unknown option type for option ") + option; break;
        }
    }
}

void OptionList::copyImageSpecificData(const OptionList *other)
{
    if (!other)
        return;
    // GPS, dates, the lens profile and its coefficients, white balance and automatic rotation.
    static constexpr int kImageIds[] = {optionid::GPSVersionID, optionid::GPSLatitude,
                                        optionid::GPSLongitude, optionid::GPSAltitudeRef,
                                        optionid::GPSAltitude, optionid::GPSTimeStamp,
                                        optionid::GPSSatellites, optionid::GPSStatus,
                                        optionid::GPSMeasureMode, optionid::GPSDateStamp,
                                        optionid::GPSAreaInformation, optionid::GPSMapDatum,
                                        optionid::Date, optionid::DigitizedDateTime,
                                        optionid::warpfocal, optionid::warpa, optionid::warpb,
                                        optionid::warpc, optionid::profilelens,
                                        optionid::profilemake, optionid::profilemodel,
                                        optionid::lens, optionid::tint, optionid::kelvin,
                                        optionid::autorotate};
    // Unlike mergeMetaData(), this does not ask whether this list already holds the option; only
    // the other list's holding it counts.
    for (const int id : kImageIds)
        if (other->contains(id, 0))
            copyOption(other, id, 0);
    // Label, rating and pick only when the other list has them at 0: another image's marks are
    // not copied.
    for (const int id : {optionid::label, optionid::rating, optionid::tag}) {
        bool found = false;
        // A rating of 3 in the other list stays behind, while a held 0 is copied. The contains()
        // test comes first so that a mark the other list lacks is not taken for a 0.
        if (other->contains(id, 0) && other->getInt(id, 0, found) == 0)
            copyOption(other, id, 0);
    }
}

void OptionList::clearIPTC()
{
    // The keywords in keywordlist, the rating, the label and the pick are not among these ids and
    // survive; clearMetaData() works from the longer list of names.
    for (const int id : {optionid::Date, optionid::DigitizedDateTime, optionid::title, optionid::Priority,
                         optionid::Category, optionid::SupplementalCategory, optionid::creator,
                         optionid::AuthorsPosition, optionid::rights, optionid::Credit,
                         optionid::description, optionid::CaptionWriter, optionid::City,
                         optionid::State, optionid::Country, optionid::CountryCode,
                         optionid::Headline, optionid::TransmissionReference, optionid::Source,
                         optionid::subject, optionid::IntellectualGenre, optionid::CiAdrCity,
                         optionid::CiAdrCtry, optionid::CiAdrExtadr, optionid::CiAdrPcode,
                         optionid::CiAdrRegion, optionid::CiEmailWork, optionid::CiTelWork,
                         optionid::CiUrlWork, optionid::UsageTerms, optionid::Location,
                         optionid::SubjectCode, optionid::Scene, optionid::Instructions})
        clear(id, 0);
}

void OptionList::clearMetaData()
{
    if (!m_table)
        return;
    // The names go into a set because each row of the table is looked up in it, and the table is
    // far longer than the list of names.
    QSet<QString> names;
    for (const char *const *name = metadataNames; *name; ++name)
        names.insert(QLatin1String(*name));
    for (int index = 0, n = m_table->nextID(); index < n; ++index) {
        int id = 0;
        int group = 0;
        // An index without an option is passed over. The group test comes before the name test, so
        // a plug-in's option in another group that shares a metadata name is not cleared.
        if (m_table->getIdGroup(index, id, group) && group == 0 && names.contains(getName(id, group)))
            clear(id, group);
    }
}

void OptionList::clearGPS()
{
    // The same twelve options head the list in copyImageSpecificData(), so clearing here and then
    // copying there leaves just the position data that the other list holds.
    for (const int id : {optionid::GPSVersionID, optionid::GPSLatitude, optionid::GPSLongitude, optionid::GPSAltitudeRef,
                         optionid::GPSAltitude, optionid::GPSTimeStamp, optionid::GPSSatellites,
                         optionid::GPSStatus, optionid::GPSMeasureMode, optionid::GPSDateStamp,
                         optionid::GPSAreaInformation, optionid::GPSMapDatum})
        clear(id, 0);
}
