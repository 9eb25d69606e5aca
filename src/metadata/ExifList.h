#pragma once

#include "BaseOptionList.h"
#include "Tiffer.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringConverter>
#include <QVariant>

class MString;
class OptionList;
class OptionTable;
class TiffBlockWriter;
class TiffHandleDirectory;
struct tiff;

// The five header bytes of an IPTC-IIM dataset, viewed in place: the tag marker 0x1C, the record
// and dataset numbers and the big-endian data length (below 0x8000; the extended form is not
// read). The data follows.
struct idataset
{
    unsigned char marker;
    unsigned char record;
    unsigned char dataset;
    unsigned char length[2];

    int dataLength() const { return length[0] << 8 | length[1]; }
    const char *data() const { return reinterpret_cast<const char *>(this) + sizeof(idataset); }
};
static_assert(sizeof(idataset) == 5);

// The metadata list of one image: its EXIF and TIFF values, camera makers' values, GPS values,
// colour-filter pattern and IPTC values, as an option list over the one metadata field table
// that every list shares. Fields are addressed by key or id, always in group 0; a field the list
// does not hold reads as the table's default with the found flag false.
//
// Lists are filled from files through libtiff (loadExif by path, loadExifCommon), through the
// program's own TIFF directory reader (loadExif of a Tiffer, for raw files), and from IPTC
// records (parseIPTC); they are written as EXIF and GPS directories (outputExifIFD) and IPTC
// records (encodeIPTC). Readers only set fields: a later source overwrites an earlier one, and a
// field the file does not carry keeps its value.
//
// Rational fields keep, beside their value, a companion text field (the key with "RAT"
// appended) holding the numerator "/" denominator pairs exactly as stored, joined by ","; the
// readers make them and the writer writes them back unchanged.
//
// The field table is built once at start-up (buildFactoryDefaults, right after the option
// model's factory table) and only read afterwards, by any thread without a lock. A list binds to
// the table in force when it is made, so lists are made only after the build; each list, like
// every option list, is used by one thread at a time.
class ExifList : public BaseOptionList
{
public:
    ExifList();
    ~ExifList() override;

    // The text under which a field shows to the user: the field's value (its default when the
    // list does not hold it) formatted by the globals' modulator by the field key. Empty for a key
    // that names no field (keys match exactly) and for the array fields.
    virtual QString getDisplayValue(const QString &key) const;

    // The id of the field with that key, or -1 for an unknown key and before the table exists.
    static int exifIdFromName(const QString &key);

    // Builds the field table and makes it the table in force, stored in s_table before its first
    // row. Start-up calls it once; the table is never freed, and lists made before another build
    // keep the table they were made over.
    static void buildFactoryDefaults();

    // Registers one field in s_table by its default's type, with an empty stage name; true when
    // the table took it.
    static bool madd(int id, int group, const QString &key, const QString &label, const QString &section,
                     const QString &description, const QString &defaultValue, int sourceTag, unsigned int flags);
    static bool madd(int id, int group, const QString &key, const QString &label, const QString &section,
                     const QString &description, int defaultValue, int sourceTag, unsigned int flags);
    static bool madd(int id, int group, const QString &key, const QString &label, const QString &section,
                     const QString &description, double defaultValue, int sourceTag, unsigned int flags);
    static bool madd(int id, int group, const QString &key, const QString &label, const QString &section,
                     const QString &description, const QVariant &defaultValue, int sourceTag, unsigned int flags);
    static bool madd(int id, int group, const QString &key, const QString &label, const QString &section,
                     const QString &description, bool defaultValue, int sourceTag, unsigned int flags);
    // A text literal would otherwise silently pick the bool form.
    static bool madd(int, int, const QString &, const QString &, const QString &, const QString &, const char *,
                     int, unsigned int) = delete;

    // The metadata field table in force; null until the first build.
    static OptionTable *s_table;

    // The EXIF fields that metadata sets and the field display offer, in the order they are
    // listed; the list ends with a null entry.
    static const char *const metadataNames[];

    // --- Reading through libtiff

    // Reads the metadata of a TIFF-structured file: 0, or 1 when the file or its TIFF structure
    // cannot be opened (the list is then unchanged).
    int loadExif(const MString &path);
    // Reads the first directory, the EXIF directory, the thumbnail position of the second
    // directory, the GPS directory and an IPTC block of an open handle, then closes the handle
    // (the caller must not use it afterwards): 0, or -1 for a null handle. The handle may be
    // open on an image directory or header-only ("rh"), which is how a JPEG's EXIF block opens:
    // libtiff refuses a first directory without an image as an image directory.
    int loadExifCommon(tiff *handle);
    // Reads the GPS directory that the handle's current directory points to, then goes back to
    // that directory; always 0.
    int loadExifGPS(tiff *handle);

    // The rational texts of the exact pairs of a tag in the handle's current directory: the
    // first pair, or the first count pairs joined by ","; unsigned or signed (S). Empty when the
    // tag is outside 0..65535, has no exact pair or fewer than count.
    static QString fromTifRat(tiff *handle, unsigned int tag);
    static QString fromTifRatS(tiff *handle, unsigned int tag);
    static QString fromTifRat(tiff *handle, unsigned int tag, int count);
    static QString fromTifRatS(tiff *handle, unsigned int tag, int count);
    // "numerator/denominator" in decimal, unreduced; pairs (numerator first) joined by ",".
    static QString ratString(unsigned int numerator, unsigned int denominator);
    static QString ratString(int numerator, int denominator);
    static QString ratString(const unsigned int *pairs, int count);
    static QString ratString(const int *pairs, int count);
    // An int2Array of one column with one row per part of the text split at the separator
    // (empty parts kept), each part as a decimal integer kept to 16 bits (0 when it is not a
    // number); "2.2.0.0" with "." gives the rows 2, 2, 0, 0.
    static QVariant makeIntArrayFromString(const QString &text, const char *separator);

    // --- Reading through the program's TIFF directory reader

    // Reads directory 0 and, when it points to one, the EXIF directory. MErrors of the directory
    // reader (kind 1019) pass to the caller; the fields stored before stay.
    void loadExif(Tiffer &structure);
    // Re-parses a main directory for the fields it stores, stores them and follows its GPS
    // pointer. Afterwards the directory's tag map holds only those tags.
    void loadExif(Tiffer::Ifd &directory);
    // The colour-filter fields from the EXIF pattern (tag 41730), or from the TIFF/EP tags 33421
    // and 33422, which the caller has parsed.
    void parseExifCfaPattern(Tiffer::Ifd &directory);
    void parseTiffCfaPattern(Tiffer::Ifd &directory);
    void loadExifGPS(Tiffer::Ifd &directory);

    // --- IPTC records

    // Stores the datasets of an IPTC-IIM stream that the field table knows. A list field
    // (keywords, supplemental categories) is replaced by its first dataset of the stream and
    // extended by the later ones, so reading a record twice gives the same list. Answers whether
    // any field was stored.
    bool parseIPTC(const char *data, int length);
    // Decodes one text dataset (its data must follow the header in memory) and stores it under
    // the key, or appends it to the list field of that id, or replaces the list when replace is
    // set; true when a text was stored (an empty one stores nothing).
    bool addIPTCString(const idataset *dataset, const char *key, QStringConverter::Encoding encoding);
    bool addIPTCStringList(const idataset *dataset, int id, QStringConverter::Encoding encoding, bool replace);
    // The list's IPTC fields as an IIM record (UTF-8, declared by dataset 1:90) inside a
    // Photoshop image resource block: "Photoshop 3.0", NUL, one "8BIM" resource 0x0404 whose
    // datasets start at byte 26. Empty when the list has no IPTC text to write.
    QByteArray encodeIPTC() const;
    // Appends dataset 2:<dataset> holding the text (else the field's text) cut to whole
    // characters of at most limit UTF-8 bytes; false when nothing was appended.
    bool iptcAddString(unsigned char dataset, const char *key, int limit, QByteArray &block,
                       const QString *text = nullptr) const;

    // --- Writing EXIF and GPS directories

    // Appends the list's EXIF directory, and its GPS directory when it holds a position, to the
    // end of an output TIFF being written, points the output's current directory at them (tags
    // 34665 and 34853) and sets Make, Model, ImageDescription, Copyright and DateTime (the time
    // of writing) on that directory. For a JPEG's EXIF block (jpeg) the EXIF directory also
    // gets ComponentsConfiguration and the pixel dimensions. The output's own directory must
    // not have been written yet. False when a block cannot be appended. ColorSpace says sRGB (1)
    // when the output's colours are sRGB's, else uncalibrated (0xFFFF: the output's own profile
    // tells). DateTime and SubSecTime are the time of writing unless written is given (a copy of
    // a file keeps its source's).
    bool outputExifIFD(tiff *output, bool jpeg, bool srgbColours = false, const QDateTime &written = QDateTime()) const;

    // Tag writers: each sets one tag of a directory being built from the field under the key and
    // answers true, or false (writing nothing) when the list does not hold the key.
    bool writeTiffUShortTag(TiffBlockWriter &block, unsigned short tag, const char *key) const;
    bool writeTiffUCharTag(TiffBlockWriter &block, unsigned short tag, const char *key, int type) const;
    // A string writer also answers true when the text is empty and it writes nothing.
    bool writeTiffStringTag(TiffBlockWriter &block, unsigned short tag, const char *key) const;
    // One rational from the value under key, kept as the pair of the text under ratKey when
    // that is numerator "/" denominator.
    bool writeTiffRationalTag(TiffBlockWriter &block, unsigned short tag, const char *key, const char *ratKey,
                              bool isSigned) const;
    bool writeTiffUCharArrayTag(TiffBlockWriter &block, unsigned short tag, const char *key) const;
    // The rationals of a text of pairs joined by ","; false when the text is empty.
    bool writeTiffRationalArrayTag(TiffBlockWriter &block, unsigned short tag, const char *key) const;
    // Hours, minutes and seconds of a GPS time text "h:m:s[.fff]"; false when the text is empty
    // or has fewer than three fields.
    bool writeExifGPSTimeStamp(TiffBlockWriter &block, unsigned short tag, const char *key) const;

    // --- XMP (ExifListXmp.cpp)
    //
    // Fields are addressed through their XMP property in the field table. Real-valued fields are
    // read from the "numerator/denominator" text of their rational twins' property.

    // Writes the list's standard EXIF and TIFF fields (make, model, sizes, exposure, flash, ISO,
    // focal length, resolutions ...) into the packet, each a field the list holds with a value;
    // the ISO speed, flash and f-number under their published names (exif:ISOSpeedRatings, the
    // exif:Flash structure, exif:FNumber). Other properties of the packet stay. Toolkit errors are
    // thrown. Always true.
    bool encodeStandardXMP(TXMPMeta<XQString> &meta);
    // The catalog's metadata text of the list: a compact packet without wrapper or padding that
    // holds the standard properties and, under the program's "mfld" namespace, every held field
    // exactly. False (the text empty) after a toolkit error, which is logged.
    bool encodeXMP(XQString &text);
    // Stores the fields of a metadata text into the list: every field exactly as the list held
    // it, from the exact form. A text written without it (by earlier versions) gives what its
    // standard properties hold: 16-bit integers, rationals as their quotient. False after a parse
    // or toolkit error (logged); fields stored before stay.
    bool decodeXMP(const XQString &text);
    // Stores the standard properties of any XMP packet, converted by each field's type, the
    // dates with their sub-seconds, a language alternative's default entry for the description
    // and the copyright. False after a parse or toolkit error (logged).
    bool readStandardXMP(const XQString &text);
    // The date property of the date field as "yyyy:MM:dd HH:mm:ss" and its milliseconds as three
    // digits into the sub-second field; empty texts for a value that is no date. False when the
    // property is missing. Toolkit errors are thrown, here and in the two readers below.
    bool readXMPDateTag(const TXMPMeta<XQString> &meta, const char *dateKey, const char *subSecondKey, int group);
    // The date of exif:GPSTimeStamp as "yyyy:MM:dd" into GPSDateStamp. Always true.
    bool readXmpGPSTimeStamp(const TXMPMeta<XQString> &meta);
    // An XMP coordinate ("48,51.5N"; the given property, else the coordinate field's) as EXIF
    // rationals into the coordinate field and its letter into the reference field; a missing or
    // empty property empties both. False, changing nothing, when the text does not convert.
    bool readXmpLatLongTag(const TXMPMeta<XQString> &meta, const char *coordinateKey, const char *referenceKey,
                           const char *property);

    // --- A version's metadata for output (ExifListFromOptions.cpp)

    // Puts the version's own metadata (the options of its base settings layer) into the list
    // before the output file's EXIF, IPTC and XMP are made from it: caption, dates, rights, the
    // IPTC fields (language tags dropped), keywords, categories and GPS. Options the version does
    // not hold leave their fields; GPS texts the file carried stay. The options are not changed.
    void copyMetaData(const OptionList *options);

protected:
    bool isExifFieldList() const override { return true; }

private:
    // The standard properties into the fields: typed by each field's type (readStandardXMP, with
    // the dates), or as the catalog's text holds them.
    void readStandardFields(const TXMPMeta<XQString> &meta, bool typed);
    // The program's exact form of the fields; false when the packet has none of it.
    bool readExactFields(const TXMPMeta<XQString> &meta);
    // A text field whose property is a language alternative (dc:description; tiff:Copyright as
    // other programs write it): its default entry, trimmed, unless blank. False when the property
    // is no language alternative.
    bool readDefaultLanguageText(const TXMPMeta<XQString> &meta, const char *key);
};
