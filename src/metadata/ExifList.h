#pragma once

#include "BaseOptionList.h"

#include <QString>
#include <QVariant>

class OptionTable;

// The metadata list of one image: its EXIF and TIFF values, camera makers' values, GPS values,
// colour-filter pattern and IPTC values, as an option list over the one metadata field table
// that every list shares. Fields are addressed by key or id, always in group 0; a field the list
// does not hold reads as the table's default with the found flag false.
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

protected:
    bool isExifFieldList() const override { return true; }
};
