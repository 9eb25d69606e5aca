#pragma once

#include "BaseOptionList.h"
#include "MString.h"

#include <QList>
#include <QString>
#include <QVariant>

// The option list over the program's default table: settings layers, presets, copy sets,
// batch settings, change notices and plug-ins pass it around.
class OptionList : public BaseOptionList
{
public:
    // With empty true the list holds nothing; with false it is a copy of the default list, so
    // every option is present with its default.
    explicit OptionList(bool empty = true);
    ~OptionList() override;

    OptionTable *table() const override;
    const OptionTable *constTable() const override;

    OptionList &operator=(const BaseOptionList &other);
    OptionList &operator=(const OptionList &other);

    // Whether both lists hold the same options; values are not compared.
    bool similar(const OptionList *other) const;
    // A new list, owned by the caller: the defaults with every option this list holds copied
    // over them.
    OptionList *mergedWithDefault() const;
    // --- A version's descriptive metadata ------------------------------------------------------
    //
    // The metadata options: the IPTC fields, the creator's contact details, dates, keywords,
    // rating, label, pick, lens and GPS. All work in group 0. Language alternatives are held as
    // "tag|text" (see LanguageTag.h), lists joined by ",", the levels of a hierarchical keyword by
    // ";", dates as stored SQL date texts.

    // The names of the 52 metadata options, in reading order, ended by a null entry.
    static const char *const metadataNames[];

    // Reads the published metadata of an XMP packet (Dublin Core, Photoshop, IPTC Core, XMP
    // Rights, XMP basic, EXIF and Lightroom's hierarchical keywords) into the metadata options.
    // Without overwrite an option the list holds keeps its value; with mergeLists the keywords
    // and supplemental categories found are combined with those held. GPS options take the
    // packet's values whatever the flags say. False after a toolkit error before the GPS step
    // (logged; options read until then stay); true otherwise.
    bool importExternalMeta(TXMPMeta<XQString> &meta, bool overwrite, bool mergeLists);
    // The GPS options from the packet's EXIF properties; toolkit errors are logged and end it.
    void readGPSFromXMP(TXMPMeta<XQString> &meta);
    // The date property of the named option (its description in group 0) as a stored SQL date
    // text into the option of that name in the group. True when the property exists, also when
    // its text is blank and nothing was stored. Toolkit errors are thrown.
    bool readXMPDateTag(TXMPMeta<XQString> &meta, const char *name, int group);

    // Writes the metadata options the list holds into the packet's published properties, over
    // what the packet holds; a property whose option is absent stays, one whose option is held
    // blank goes. The keywords are the version's whole set: without any (the list absent or
    // empty) neither keyword property stays. Toolkit errors of
    // the descriptive, keyword and category blocks are logged and end that block; those of the
    // GPS block are thrown. True otherwise.
    bool encodeStandardXMP(TXMPMeta<XQString> &meta);
    // One held date option as an ISO 8601 text: its blank becomes "T"; a clock time without an
    // offset is written as it is, except that the GPS time, a UTC time, gets "Z". False when the
    // name is null, the option not held or blank; a blank one takes the property away.
    bool writeXMPDateTag(TXMPMeta<XQString> &meta, const char *name, int group);
    // The eight creator contact fields into the IPTC Core structure CreatorContactInfo.
    bool writeXmpCreatorInfo(TXMPMeta<XQString> &meta);
    // The GPS options into their EXIF properties; toolkit errors are thrown.
    bool writeGPSToXMP(TXMPMeta<XQString> &meta);
    // The signed altitude option as exif:GPSAltitude and exif:GPSAltitudeRef.
    bool writeXmpGPSAltitudeTag(TXMPMeta<XQString> &meta);

    // Fills the metadata options from an image's metadata field list (its EXIF, IPTC and GPS
    // fields, read by key through the list's own table). Options the list holds stay, except
    // that the file's keywords and supplemental categories are added to the held ones.
    void copyMetaData(const BaseOptionList *exif);
    // Copies each metadata option this list does not hold from the other list, when it holds it.
    void mergeMetaData(const OptionList *other);
    // Copies the options that belong to one image (GPS, dates, lens profile, white balance
    // temperature and tint, automatic rotation; rating, label and pick only when 0) from the
    // other list, where it holds them.
    void copyImageSpecificData(const OptionList *other);
    // Clear sets of metadata options, so that they read their defaults again: the IPTC fields
    // from Date to Scene; every option of metadataNames (in table order); the GPS options but
    // the processing method. Settings layers and the factory list never carry them.
    void clearIPTC();
    void clearMetaData();
    void clearGPS();

    // The default list of the zero table: every option present with its zero value. Null
    // until the factory tables exist.
    static BaseOptionList *zeroList();

    // Builds the default and the zero table once at start-up, on the GUI thread, before any
    // option list exists: registers the curve array types, every built-in option, the camera
    // profiler's options when Globals::profilerMode() is on, then the plug-ins' options, and
    // closes both tables. The form with a flag takes the profiler mode from the caller.
    static void buildFactoryDefaults();
    static void buildFactoryDefaults(bool profilerMode);

    // Registers one option in both tables: the default in s_table, the zero value in
    // s_ZeroTable, with the same key, texts, flags and stage. True only when both tables took
    // it. The reference number is accepted and not kept. Plug-in options arrive here with
    // their plug-in's group.
    static bool madd(int id, int group, const QString &name, const QString &displayName,
                     const QString &section, const QString &description, int defaultValue,
                     int zeroValue, int reference, unsigned int flags, const QString &stage);
    static bool madd(int id, int group, const QString &name, const QString &displayName,
                     const QString &section, const QString &description,
                     const QString &defaultValue, const QString &zeroValue, int reference,
                     unsigned int flags, const QString &stage);
    static bool madd(int id, int group, const QString &name, const QString &displayName,
                     const QString &section, const QString &description, double defaultValue,
                     double zeroValue, int reference, unsigned int flags, const QString &stage);
    static bool madd(int id, int group, const QString &name, const QString &displayName,
                     const QString &section, const QString &description, bool defaultValue,
                     bool zeroValue, int reference, unsigned int flags, const QString &stage);
    static bool madd(int id, int group, const QString &name, const QString &displayName,
                     const QString &section, const QString &description,
                     const QVariant &defaultValue, const QVariant &zeroValue, int reference,
                     unsigned int flags, const QString &stage);
    // Text literals would otherwise silently pick the bool form.
    static bool madd(int, int, const QString &, const QString &, const QString &, const QString &,
                     const char *, const char *, int, unsigned int, const QString &) = delete;

    // The plug-in host's registration of every plug-in's options, called by the build between
    // the built-in rows and the closing of the tables; each option it adds goes through
    // madd() with the plug-in's group. Without one, no plug-in options are added.
    using PluginOptionRegistration = void (*)();
    static void setPluginOptionRegistration(PluginOptionRegistration registration);

    // The default table, behind every option list, and the zero table with the same rows and
    // their neutral values. Built once at start-up and never deleted.
    static OptionTable *s_table;
    static OptionTable *s_ZeroTable;

private:
    // Puts "-" before a held GPS altitude whose held reference is not 0 (below sea level).
    void signAltitude();
};

// The list of changed options that travels with a change notice. Its storage is prefilled
// with the defaults while it holds nothing; a receiver acts on it only when its top window's
// hash is among the list's hashes, or when the list has none.
class OptionChangeList : public OptionList
{
public:
    explicit OptionChangeList(bool unused = false);
    ~OptionChangeList() override;

    bool containsHash(const MString *hash) const;
    // Cursor over the hashes; null at the end or when there are none.
    MString *firstHash();
    MString *nextHash();
    int countHash() const;
    // Addresses the change to the top window with this hash.
    void appendHash(const MString &hash);

private:
    QList<MString> m_hashes;
    int m_cursor = -1;
};
