// A version's own metadata put into the image's metadata list before an output file is written.

#include "ExifList.h"

#include "CurveArrays.h"
#include "LanguageTag.h"
#include "MAssert.h"
#include "MModulator.h"
#include "MetadataFieldIds.h"
#include "OptionIds.h"
#include "OptionList.h"
#include "OptionTable.h"

#include <QDateTime>

namespace {

// An altitude text as EXIF's rational: "num/den" stays; a decimal number keeps its decimals
// ("12.5" is "125/10"), which the directory writer would otherwise cut to whole metres.
QString altitudeRational(const QString &text)
{
    const QString t = text.trimmed();
    const qsizetype point = t.indexOf(u'.');
    // A text with a slash or without a decimal point passes through trimmed, so "35/2" and "120"
    // are not rewritten.
    if (t.contains(u'/') || point < 0)
        return t;
    // Dropping the point gives the numerator. At most four decimals are kept and the rest are cut,
    // not rounded: "12.34567" becomes "123456".
    const QString digits = t.left(point) + t.mid(point + 1, 4);
    bool ok = false;
    const qint64 numerator = digits.toLongLong(&ok, 10);
    // A rational's numerator has 32 bits. "429496.7296" would need 4294967296, one too many, so
    // the text is returned as it came, as is one that is no number.
    if (!ok || numerator > 4294967295LL)
        return t;
    qint64 denominator = 1;
    // The digits beyond the point's position are the decimals kept, each worth a factor of ten:
    // "12.34" has 4 - 2 = 2, giving "1234/100".
    for (qsizetype i = 0; i < digits.size() - point; ++i)
        denominator *= 10;
    return QStringLiteral("%1/%2").arg(numerator).arg(denominator);
}

// A text as the character codes that the measure-mode field holds, ended by a 0 as in the file.
QVariant measureModeCodes(const QString &text)
{
    // Cut one short of kMaxCells so that the extra row for the closing 0 still fits.
    const QByteArray latin = text.trimmed().toLatin1().left(curvearray::kMaxCells - 1);
    int2Array codes(int(latin.size()) + 1, 1, nullptr);
    for (int row = 0; row < latin.size(); ++row)
        codes.set(0, row, static_cast<unsigned char>(latin[row]));
    return QVariant::fromValue(codes);
}

} // namespace

void ExifList::copyMetaData(const OptionList *options)
{
    M_ASSERT(options != nullptr, "copyMetaData needs the version's options");
    // Only receives getString's out flag; whether the version has an option is decided by holds.
    bool found = false;
    const auto holds = [&](int id) { return options->contains(id, 0); };
    const auto text = [&](int id) { return options->getString(id, 0, found).qstring(); };
    const auto set = [&](const char *key, const QString &value) { setString(QLatin1String(key), 0, value); };
    // A date and, when it has milliseconds, its sub-second field.
    const auto setDate = [&](const QDateTime &when, const char *dateKey, const char *subSecondKey) {
        set(dateKey, when.toString(QStringLiteral("yyyy:MM:dd HH:mm:ss")));
        // Three padded digits keep the fraction right: 45 ms is stored as "045", since "45" would
        // read as 0.45 s.
        if (when.time().msec() != 0)
            set(subSecondKey, when.toString(QStringLiteral("zzz")));
    };

    if (holds(optionid::description)) {
        const QString caption = text(optionid::description);
        // An empty caption leaves the file's description alone, unlike the rights below. The
        // second key is the one encodeIPTC writes as dataset 120.
        if (!caption.isEmpty()) {
            set("TIFFTAG_IMAGEDESCRIPTION", withoutLanguageTag(caption));
            set("description", withoutLanguageTag(caption));
        }
    }
    // Must come before the Date step, which falls back to its own date only when the list still
    // has no digitized one.
    if (holds(optionid::DigitizedDateTime)) {
        const QDateTime when = MModulator::toQDateTime(MString(text(optionid::DigitizedDateTime)));
        if (when.isValid())
            setDate(when, "TIFFTAG_DIGITZEDDATETIME", "TIFFTAG_SUBSECTIMEDIGITIZED");
    }
    if (holds(optionid::Date)) {
        const QDateTime when = MModulator::toQDateTime(MString(text(optionid::Date)));
        if (when.isValid()) {
            setDate(when, "TIFFTAG_ORIGINALDATETIME", "TIFFTAG_SUBSECTIMEORIGINAL");
            if (!contains(QStringLiteral("TIFFTAG_DIGITZEDDATETIME"), 0))
                setDate(when, "TIFFTAG_DIGITZEDDATETIME", "TIFFTAG_SUBSECTIMEDIGITIZED");
            setDate(when, "TIFFTAG_DATETIME", "TIFFTAG_SUBSECTIME");
            // The IPTC record's forms, without the offset.
            set("Date", when.toString(QStringLiteral("yyyyMMdd")));
            set("Time", when.toString(QStringLiteral("HHmmss")));
        }
    }
    if (holds(optionid::rights)) {
        // An empty text is copied: it empties the file's copyright.
        const QString rights = withoutLanguageTag(text(optionid::rights));
        set("TIFFTAG_COPYRIGHT", rights);
        set("rights", rights);
    }
    // Option and field share the same key here. This runs after the steps above, so for a key set
    // by both the value from this loop stays.
    for (const char *const *name = iptcnames; *name; ++name) {
        const QString option = QLatin1String(*name);
        if (!options->contains(option, 0))
            continue;
        QString value = options->getString(option).qstring();
        if (option == QLatin1String("title") || option == QLatin1String("UsageTerms")
            || option == QLatin1String("rights"))
            value = withoutLanguageTag(value);
        // The type comes from this list's field table, not from the options. A text that is no
        // integer leaves the field unchanged.
        if (getType(option) == OptionTable::eInt) {
            // The urgency is a number in the file.
            bool ok = false;
            const int number = value.trimmed().toInt(&ok, 10);
            if (ok)
                setInt(option, 0, number);
        } else {
            setString(option, 0, value);
        }
    }
    // The version's keywords replace the file's as a whole, where addIPTCStringList would append;
    // an empty list keeps the file's.
    if (holds(optionid::keywordlist) && !text(optionid::keywordlist).isEmpty())
        set("subject", text(optionid::keywordlist));
    if (holds(optionid::SupplementalCategory) && !text(optionid::SupplementalCategory).isEmpty())
        set("SupplementalCategory", text(optionid::SupplementalCategory));
    if (holds(optionid::GPSVersionID))
        setVariant(QStringLiteral("GPSVersionID"), 0, makeIntArrayFromString(text(optionid::GPSVersionID), "."));
    // One option feeds two fields. The time has the "h:m:s.fff" shape that writeExifGPSTimeStamp
    // splits.
    if (holds(optionid::GPSTimeStamp)) {
        const QDateTime when = MModulator::toQDateTime(MString(text(optionid::GPSTimeStamp)));
        if (when.isValid()) {
            set("GPSDateStamp", when.toString(QStringLiteral("yyyy:MM:dd")));
            set("GPSTimeStamp", when.toString(QStringLiteral("HH:mm:ss.zzz")));
        }
    }
    const struct
    {
        int option;
        const char *rational;
        const char *reference;
    } coordinates[] = {{optionid::GPSLatitude, "GPSLatitudeRAT", "GPSLatitudeRef"},
                       {optionid::GPSLongitude, "GPSLongitudeRAT", "GPSLongitudeRef"}};
    for (const auto &c : coordinates) {
        QString exif;
        QString reference;
        // Rational text and reference letter are set together or not at all, so a failed
        // conversion cannot pair a new value with an old hemisphere.
        if (holds(c.option) && makeEXIFLongLatStrings(text(c.option), exif, reference)) {
            set(c.rational, exif);
            set(c.reference, reference);
        }
    }
    // The sign moves into the reference field, leaving the rational unsigned: "-12.5" gives
    // "125/10" with reference 1.
    if (holds(optionid::GPSAltitude)) {
        QString altitude = text(optionid::GPSAltitude);
        const bool below = altitude.startsWith(u'-');
        if (below)
            altitude.remove(0, 1);
        set("GPSAltitudeRAT", altitudeRational(altitude));
        setInt(QStringLiteral("GPSAltitudeRef"), 0, below ? 1 : 0);
    }
    // The further GPS texts only where the file carried none.
    for (const char *const *name = gpsnames; *name; ++name) {
        const QString field = QLatin1String(*name);
        // Fields set by the GPS steps above count as held too, so this loop cannot overwrite them.
        if (!options->contains(field, 0) || contains(field, 0))
            continue;
        const QString value = options->getString(field).qstring();
        // Any array field named in gpsnames is stored as character codes: "3" becomes the rows 51
        // and 0. One needing another layout needs its own branch.
        if (getType(field) == OptionTable::eVariant)
            setVariant(field, 0, measureModeCodes(value));
        else
            setString(field, 0, value);
    }
}
