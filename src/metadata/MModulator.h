#pragma once

#include "MString.h"
#include "XmpValueConverter.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

class Globals;
class OptionList;
class QDateTime;

// The metadata value converter: tag ids to names and back, category names to display texts,
// quoting for file and folder names, dates between their EXIF, ISO 8601 and stored SQL forms,
// values to and from their XMP texts, GPS coordinate texts, fractions, and the texts under which
// metadata and settings values show to the user.
//
// Start-up makes one (createForGlobals): the globals object owns it, everything reaches it through
// Globals::modulator(), and it is the option model's installed XmpValueConverter. The metadata
// browser may make short-lived ones of its own. Every instance fills its tables when it is made
// and only reads them afterwards, so any thread may use one without a lock; most operations read
// no table at all and are static.
//
// Tag ids are the ids of the metadata field table (ExifList), plus two ids of the settings option
// table: 126, the IPTC creation date ("Date"), and 226, the colour label ("label").
//
// Date-times carry clock times. A stored date without an offset is a wall-clock time, read into a
// QDateTime of spec Qt::UTC so that no zone rule of the machine can move or refuse it (a time in a
// daylight-saving gap reads and writes back unchanged); a trailing "Z" is read the same way. Only
// a date with an explicit offset gets Qt::OffsetFromUTC.
class MModulator : public XmpValueConverter
{
public:
    MModulator();
    ~MModulator() override;

    // Makes the process-wide modulator, hands it to the globals object, which owns it from then on
    // and deletes it first when it is deleted, and installs it as the XmpValueConverter. The
    // start-up calls it right after creating the globals object.
    static MModulator *createForGlobals(Globals &owner);

    // --- Names, codes and quoting -------------------------------------------------------------

    // The name of a tag id ("Camera Make" for 0), empty for an id without one.
    MString getName(int tag) const;
    // The tag id of a name, matched exactly; -1 for none. A name two ids share ("Date/Time",
    // "AF Mode", "Flash Mode") gives the higher id.
    int getTag(const MString &name) const;
    // The translated display text of a metadata category or field name ("Tag" gives "Flag");
    // any other name comes back unchanged.
    MString displayString(const MString &name) const;
    // The name of the text codec that an IPTC coded-character-set escape sequence designates
    // ("UTF-8" for ESC % G); empty for an unknown one.
    QString IPTCCodeToCodecName(const char *code, unsigned short length) const;

    // Doubles every single quote. Statements bind their values (they never splice text into
    // SQL); this is for texts that are shown or stored as SQL literals.
    static MString quoteForSQL(const MString &text);
    // A name for one file: white space simplified; control characters and the nine characters
    // * ? < > | " : / \ become "_"; leading dots go (a name of dots becomes "_"). Its length is
    // left to the caller, which knows what it adds (an extension, a counter).
    static MString quoteForFileName(const MString &text);
    // A folder path below the folder it is made in: white space simplified; control characters
    // and * ? < > | " : become "_"; leading "/" and empty components go; each component loses
    // its leading dots (one of dots only becomes "_") and is cut on a character boundary to 255
    // bytes in UTF-8. Sub-folders through "/" stay.
    static MString quoteForDirectoryName(const MString &text);

    // --- Dates and times ----------------------------------------------------------------------
    //
    // The stored form of a date is the SQL date text "yyyy-MM-dd HH:mm:ss.zzz", optionally
    // followed by an offset "+HH:mm" or "-HH:mm"; it never ends in "Z".

    // The first date-time found anywhere in the text, as seven parts: the whole match, the date
    // (y-M-d, one to four and one or two digits), the separator (" " or "T"), the time (H:m:s),
    // the fraction digits, the offset and "Z", the last three possibly empty. The EXIF form with
    // colons in the date does not match. Empty, with the debug line "Bad date format <text>",
    // when nothing matches (without it for an empty text).
    static QStringList parseDate(const MString &text);
    // True when the text holds a date-time with an explicit offset ("Z" is none).
    static bool dateHasOffset(const MString &text);
    // The date-time of an SQL date text or ISO 8601 text (see the class comment); invalid when
    // the text holds none, or a date or time whose fields are not two digits (four for the year).
    static QDateTime toQDateTime(const MString &text);
    // "+05:30" or "-08:00" for a date-time with an explicit offset or time zone; empty for one in
    // local time or UTC and for a zero offset.
    static MString offsetString(const QDateTime &when);
    // The SQL date text of the date-time's clock time and offset; empty for an invalid one.
    static MString toSQLDate(const QDateTime &when);
    // ISO 8601 text in the stored form: one trailing "Z" dropped, every "T" a blank. Nothing is
    // checked.
    static MString fromISODateToSQLDate(const MString &text);
    // An EXIF date "yyyy:MM:dd HH:mm:ss" with its sub-second digits as SQL date text; empty when
    // the date cannot be read. (exifToISODate gives the ISO form.)
    static MString exifToSQLDate(const MString &date, const MString &subSeconds);
    // The converter's date readings for the option model: toQDateTime and dateHasOffset.
    QDateTime readDateTime(const MString &text) const override;
    bool hasUtcOffset(const MString &text) const override;

    // English month, weekday and hour names, translated; "Unknown" for a number out of range.
    // The short month names keep "June", "July" and "Sept".
    static MString longMonthName(int month);
    static MString shortMonthName(int month);
    static MString dayName(int year, int month, int day);
    // " midnight", "9 AM", " noon", "3 PM" (translated).
    static MString timeString(int hour);
    // "1st", "2nd", "3rd", "11th", "21st", "111st": the English suffix of the number's last
    // digit, "th" for 11, 12 and 13 alone. Not translated.
    static MString ordinateEnglish(int number);

    // --- XMP texts, GPS coordinates, fractions ------------------------------------------------

    // XMP "48,51.4933N" or "48,51,30N" as 48˚ 51' 29.60" N, the seconds in the number format of
    // the default locale; empty for an empty or unreadable text.
    static QString xmpLongLatStringToDisplayString(const QString &xmp);
    // The display form back to XMP "degrees,minutes.fractionN" (minutes with six significant
    // digits). Numbers may use "." or the default locale's decimal separator. Empty, with the
    // debug line "Bad longLat format <text>", for a text of another form.
    static QString longLatDisplayStringToXmp(const QString &display);

    // The XMP rules of particular tags over the generic ones: dates (4, 5, 6, 126) into their
    // stored form, sub-seconds (98, 99, 131) as three millisecond digits (no value for 0), the
    // colour label (226) by name in any letter case.
    QVariant fromXmpString(const MString &text, int id, int type) const override;
    // The rational texts of exposure time, f-number, aperture, exposure bias, focal length,
    // brightness and the focal-plane resolutions (138, 140, 141, 143 to 147) as
    // "numerator/denominator" ("0/1" without a denominator); other values as the generic
    // converter writes them (the colour label by its English name).
    MString xmpString(const QVariant &value, int id) const override;

    // Quarter turns counter-clockwise that bring an image of that TIFF orientation upright once
    // it was mirrored left to right when TIFFOrientationMirrors says so: 3 and 4 give 2, 6 and 7
    // give 3, 8 and 5 give 1, anything else 0.
    static int TIFFOrientationToAutoRotate(int orientation);
    // Whether an image of that TIFF orientation is stored mirrored (2, 4, 5 and 7): the mirror
    // step flips it left to right before the turn of TIFFOrientationToAutoRotate.
    static bool TIFFOrientationMirrors(int orientation);
    // Writes the turn ("autorotate") and the mirror ("bMirrorOn", on only when mirrored) of
    // the TIFF orientation into group 0 of a version's main-layer options, as a master's first
    // version takes them from the file.
    static void setOrientationOptions(OptionList &options, int orientation);
    // A fraction close to the value over a power-of-8 denominator of at most 2^30, reduced;
    // negative values count as 0 and the numerator stops at 2^31 - 1.
    static void toFraction(double value, unsigned long &numerator, unsigned long &denominator);

    // --- Display texts ------------------------------------------------------------------------

    // A metadata value formatted by tag id, as the metadata browser shows its EXIF categories;
    // a tag without a rule shows the value's text unchanged.
    MString displayString(const QVariant &value, int tag) const;
    // A metadata or settings value formatted by property name: a field key ("TIFFTAG_FNUMBER"),
    // a tag name ("F-Number"), a settings option ("whitetype") or an XMP property ("title"). A
    // name without a rule gives the trimmed value text through displayString(name).
    QString displayString(const QVariant &value, const QString &name) const override;

private:
    void initELTags();
    void initIPTCCodes();

    QMap<int, MString> m_tagNames;
    QMap<QString, int> m_nameTags;
    QMap<QByteArray, QString> m_iptcCodecs;
};
