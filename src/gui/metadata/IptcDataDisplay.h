#pragma once

#include "AssetPtr.h"
#include "ExifList.h"
#include "OptionList.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

class BaseOptionList;
class VersionAsset;

// One extra field: a value that comes from the version and its master rather than from their
// metadata.
struct IptcDataMiscMetadata
{
    QString name;
    QString displayName;
};

// The metadata fields the program lists, shows and edits, by field name: option-based fields
// (IPTC texts and dates, rating, label, tag, keywords, lens, GPS values), read from the main
// layer of a version's settings; EXIF fields, read from the master's EXIF list; and the extra
// fields "filename" and "fullfilename". A name is looked up in that order and compared exactly;
// option lookups use group 0. The instance holds no version or catalogue: every value query
// names its own. GUI thread only, since value queries block until the assets they read are valid.
class IptcDataDisplay
{
public:
    // The editor kind of a field; the views map these values to their editor cells, so the
    // values are fixed.
    enum ControlType {
        TextLabel = 0,
        SingleLine = 1,
        MultiLine = 2,
        DateTime = 3,
        Combo = 4,
        Rating = 5,
        ColorLabel = 6,
        Tag = 7,
        KeywordList = 8,
    };

    IptcDataDisplay();

    // Rebuilds the two extra fields.
    void addMiscMetadata();

    // The translated display name, or group name ("Misc" for the extra fields); empty for an
    // unknown name.
    QString getDisplayName(const QString &name) const;
    QString getGroupName(const QString &name) const;
    // The field's value for the version as display text; the extra fields give the version's
    // name and the master's path. A language alternative shows its text without the language
    // tags it is stored with.
    QString getDisplayValue(const QString &name, const AssetPtr<VersionAsset> &version) const;
    // The raw value as text, with no display conversion; empty for the extra fields.
    QString getUnModulatedDisplayValue(const QString &name, const AssetPtr<VersionAsset> &version) const;
    // The typed value of a field the list itself holds: invalid for a null list and for an option
    // the list does not hold, even where the option has a default.
    static QVariant variantValue(const BaseOptionList *list, const QString &name);
    // The editor kind and whether the field is read-only; false, with a read-only text label, for
    // an unknown field.
    bool getControlType(const QString &name, ControlType &type, bool &readOnly) const;
    // Writes an edited value into the list by the option's type. The language alternatives
    // ("title", "rights", "description", "UsageTerms") are stored as their default-language
    // entry: "x-default|" goes before a text that carries no language tag ("en-US|") already.
    static void setOptionListValue(OptionList *list, const QString &name, const QVariant &value);
    // The values stored for the field in the catalogue, converted for display, the most used first
    // (equal counts by text), each text once; forms that show as the same text count together.
    QStringList autoCompleteList(const QString &name, unsigned long long catalogue) const;

    // The option-based fields, the EXIF fields, then "filename" and "fullfilename".
    QStringList properties() const;

    bool isOptionField(const QString &name) const { return m_optionFields.contains(name); }
    bool isExifField(const QString &name) const { return m_exifFields.contains(name); }
    bool isMiscField(const QString &name) const { return m_miscFields.contains(name); }

private:
    // The main layer's options of the version's settings, or the master's EXIF list; null when
    // there is none. The user keeps the assets in use while the list is read.
    static const BaseOptionList *optionsOf(const AssetPtr<VersionAsset> &version, AutoUser &user);
    static const BaseOptionList *exifOf(const AssetPtr<VersionAsset> &version, AutoUser &user);
    // The variant the field holds for the version; invalid for the extra fields and unknown names.
    QVariant storedValue(const QString &name, const AssetPtr<VersionAsset> &version) const;
    // The lens the user chose, else the one the EXIF names; none when neither does.
    static QVariant lensValue(const AssetPtr<VersionAsset> &version, AutoUser &user);

    QStringList m_optionFields;
    QStringList m_exifFields;
    ExifList m_exifList;
    OptionList m_optionList;
    QMap<QString, IptcDataMiscMetadata> m_miscFields;
};
