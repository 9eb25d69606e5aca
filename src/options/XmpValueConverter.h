#pragma once

#include "MString.h"

#include <QString>
#include <QVariant>

class QDateTime;

// The conversions between metadata values as option lists hold them and the texts that XMP
// holds, as the option model's XMP property readers and writers call them. This base class
// gives the generic rules that hold for every field; the image-metadata subsystem's converter
// derives from it, adds the rules of particular fields and is installed at start-up. Until one
// is installed, current() answers the generic converter.
//
// Converters keep no state that changes, so any thread may use the installed one.
class XmpValueConverter
{
public:
    XmpValueConverter() = default;
    virtual ~XmpValueConverter();
    XmpValueConverter(const XmpValueConverter &) = delete;
    XmpValueConverter &operator=(const XmpValueConverter &) = delete;

    // The value of a field of the option type (OptionTable::optionType) from its XMP text:
    // int and double as decimal numbers (0 when the text is none), bool true for "True" in any
    // letter case, string trimmed of surrounding white space. An invalid QVariant means "no
    // value"; another type gives one, with the debug line "fromXmpString - invalid option type".
    virtual QVariant fromXmpString(const MString &text, int id, int type) const;
    // The XMP text of a field value: the colour label (226) by its English name (empty for a
    // number without one), any other value as its text, white space simplified.
    virtual MString xmpString(const QVariant &value, int id) const;
    // The text the user interface shows for an option value. For "label", the colour name of
    // the label number (1 "Red", 2 "Yellow", 3 "Green", 4 "Blue", 5 "Purple", translated; any
    // other number empty); for other options the value's text.
    virtual QString displayString(const QVariant &value, const QString &name) const;
    // An EXIF date "yyyy:MM:dd HH:mm:ss" with its sub-second digits as the ISO text
    // "yyyy-MM-ddTHH:mm:ss.zzz"; empty when the date cannot be read.
    virtual MString exifToISODate(const MString &date, const MString &subSeconds) const;

    // The date-time of a stored SQL date text or an ISO 8601 text; invalid when the text holds
    // none. The generic converter reads "yyyy-MM-dd", a blank or "T", "HH:mm:ss", an optional
    // fraction and an optional "Z" or offset, each field at full width; clock times without an
    // offset come as Qt::UTC, as the metadata converter gives them.
    virtual QDateTime readDateTime(const MString &text) const;
    // Whether the text's date-time carries an explicit offset from UTC ("Z" is none).
    virtual bool hasUtcOffset(const MString &text) const;

    // ISO 8601 text in the stored form: one trailing "Z" dropped, every "T" a blank. Nothing is
    // checked.
    static MString isoToSqlDate(const MString &text);
    // An EXIF date "yyyy:MM:dd HH:mm:ss" with its sub-second digits as the stored SQL date text
    // "yyyy-MM-dd HH:mm:ss.zzz"; empty when the date cannot be read.
    static MString exifToSqlDate(const MString &date, const MString &subSeconds);

    // The colour label's XMP name ("Red" ... "Purple" for 1 to 5, empty otherwise), and the number
    // of such a name in any letter case (the empty text gives 0; -1 for any other text).
    static QString labelXmpName(int label);
    static int labelNumber(const QString &name);

    // EXIF sub-second digits as three millisecond digits: more than two characters (after
    // simplifying) are right-justified with "0" and cut to three; fewer are padded on the
    // right ("5" gives "500", "" gives "000").
    static MString subsecToMillisec(const MString &subSeconds);

    // The converter in use: the installed one, else the generic one.
    static const XmpValueConverter &current();
    // Installs the converter (the caller keeps it alive while installed) and answers the one
    // installed before; null goes back to the generic converter. Start-up and tests only.
    static const XmpValueConverter *install(const XmpValueConverter *converter);

protected:
    // The clock time of an EXIF date "yyyy:MM:dd HH:mm:ss" plus the milliseconds of its
    // sub-second digits, as a date-time of spec Qt::UTC: date and time are read apart and joined
    // in UTC, so no local clock change can move or invalidate a time in a daylight-saving gap.
    // Invalid when the date cannot be read.
    static QDateTime exifClockTime(const MString &date, const MString &subSeconds);
};
