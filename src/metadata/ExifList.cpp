/*
 * Builds the one option table that describes the metadata fields and binds each ExifList to it.
 * buildFactoryDefaults must run before the first list is constructed: it creates the table, sends
 * each row through addField to the madd overload for its type, then finalizes it. After that,
 * lists look up ids by key in the shared table, and getDisplayValue turns a field's value into
 * text through the globals' modulator.
 */
#include "ExifList.h"

#include "CurveArrays.h"
#include "ExifFieldTable.h"
#include "Globals.h"
#include "MAssert.h"
#include "MModulator.h"
#include "OptionTable.h"

#include <QCoreApplication>

// Null until buildFactoryDefaults runs. The madd overloads use it unchecked, while exifIdFromName
// allows for null.
OptionTable *ExifList::s_table = nullptr;

namespace {

QString fieldText(const char *text, bool translate)
{
    // Translations are looked up in the context "QObject" when the table is built, so a translator
    // installed later does not alter these texts.
    return translate ? QCoreApplication::translate("QObject", text) : QString::fromUtf8(text);
}

// The GPS fields' array defaults, by exiffields::ArrayDefault.
struct ArrayDefaults
{
    // Indexed by ArrayDefault 0 to 2; kNoArray (-1) must not get here.
    QVariant values[3];

    ArrayDefaults()
    {
        const unsigned short version[4] = {0, 0, 0, 2};
        const unsigned short measureMode[1] = {0};
        const double coordinate[3] = {0, 0, 0};
        values[exiffields::kGpsVersionDefault] = QVariant::fromValue(int2Array(4, 1, version));
        values[exiffields::kCoordinateDefault] = QVariant::fromValue(float2Array(3, 1, coordinate));
        values[exiffields::kMeasureModeDefault] = QVariant::fromValue(int2Array(1, 1, measureMode));
    }
};

void addField(const exiffields::Row &row, const ArrayDefaults &arrays)
{
    using namespace exiffields;
    const QString key = QString::fromLatin1(row.key);
    const QString label = fieldText(row.label, row.translated & kLabel);
    const QString section = fieldText(row.section, row.translated & kSection);
    const QString description = fieldText(row.description, row.translated & kDescription);
    const Default &d = row.defaultValue;
    // Every id and key of the table is distinct, so no registration is refused.
    switch (row.type) {
    case OptionTable::eInt:
        // The int() selects the int overload of madd; the bare double would register the field as
        // a double.
        ExifList::madd(row.id, 0, key, label, section, description, int(d.number), row.sourceTag, row.flags);
        break;
    case OptionTable::eDouble:
        ExifList::madd(row.id, 0, key, label, section, description, d.number, row.sourceTag, row.flags);
        break;
    case OptionTable::eString:
        // The QString is needed: a bare const char * would convert to bool in preference to
        // QString and pick the bool overload.
        ExifList::madd(row.id, 0, key, label, section, description, QString::fromLatin1(d.text), row.sourceTag,
                       row.flags);
        break;
    default:
        ExifList::madd(row.id, 0, key, label, section, description, arrays.values[d.array], row.sourceTag,
                       row.flags);
        break;
    }
}

} // namespace

ExifList::ExifList()
{
    // init takes the shared table, so it has to exist by now.
    M_ASSERT(s_table != nullptr, "the metadata field table is built before the first metadata list");
    init(s_table);
    clearAll();
}

ExifList::~ExifList() = default;

// Gives -1 while the table is not yet built, so an early caller sees a negative id as
// getDisplayValue does for an unknown key.
int ExifList::exifIdFromName(const QString &key)
{
    const OptionTable *table = s_table;
    return table ? table->idFromName(key, 0) : -1;
}

void ExifList::buildFactoryDefaults()
{
    // The array defaults are stored in their stream form, so their types must be registered; the
    // option model's build has done it already, and doing it again changes nothing.
    registerCurveArrayTypes();
    // Set before the loop because addField reaches the table only through the static madd
    // functions.
    s_table = new OptionTable;
    const ArrayDefaults arrays;
    for (const exiffields::Row &row : exiffields::rows())
        addField(row, arrays);
    // Comes after the last row has been added.
    s_table->finalize();
}

bool ExifList::madd(int id, int group, const QString &key, const QString &label, const QString &section,
                    const QString &description, const QString &defaultValue, int sourceTag, unsigned int flags)
{
    return s_table->addString(id, group, key, label, section, description, QString(), defaultValue, sourceTag,
                              flags);
}

bool ExifList::madd(int id, int group, const QString &key, const QString &label, const QString &section,
                    const QString &description, int defaultValue, int sourceTag, unsigned int flags)
{
    return s_table->addInt(id, group, key, label, section, description, QString(), defaultValue, sourceTag, flags);
}

bool ExifList::madd(int id, int group, const QString &key, const QString &label, const QString &section,
                    const QString &description, double defaultValue, int sourceTag, unsigned int flags)
{
    return s_table->addDouble(id, group, key, label, section, description, QString(), defaultValue, sourceTag,
                              flags);
}

bool ExifList::madd(int id, int group, const QString &key, const QString &label, const QString &section,
                    const QString &description, const QVariant &defaultValue, int sourceTag, unsigned int flags)
{
    return s_table->addVariant(id, group, key, label, section, description, QString(), defaultValue, sourceTag,
                               flags);
}

bool ExifList::madd(int id, int group, const QString &key, const QString &label, const QString &section,
                    const QString &description, bool defaultValue, int sourceTag, unsigned int flags)
{
    return s_table->addBool(id, group, key, label, section, description, QString(), defaultValue, sourceTag, flags);
}

QString ExifList::getDisplayValue(const QString &key) const
{
    const int id = idFromName(key, 0);
    // An unknown key gives an empty string, and the modulator is not needed.
    if (id < 0)
        return QString();
    bool found = false;
    QVariant value;
    // Each field is read with the getter of its own type; the modulator formats it by the key.
    switch (getType(id, 0, found)) {
    case OptionTable::eInt:
        value = getInt(id, 0, found);
        break;
    case OptionTable::eDouble:
        value = getDouble(id, 0, found);
        break;
    case OptionTable::eBool:
        value = getBool(id, 0, found);
        break;
    case OptionTable::eString:
        value = getString(id, 0, found).qstring();
        break;
    default: // an array field
        return QString();
    }
    // Reached only for int, double, bool and string fields; for those the globals must already
    // exist, as a null globals leads to the assertion below.
    const MModulator *modulator = globals ? globals->modulator() : nullptr;
    M_ASSERT(modulator != nullptr, "the globals own a modulator");
    return modulator->displayString(value, key);
}
