// Metadata texts from sidecars, files and user input through the value converter: dates, GPS
// coordinates, rational texts and display values.
#include "MModulator.h"
#include "OptionTable.h"

#include <QDateTime>
#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const MModulator modulator;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    MModulator::toSQLDate(MModulator::toQDateTime(text));
    MModulator::xmpLongLatStringToDisplayString(text);
    MModulator::longLatDisplayStringToXmp(text);
    MModulator::quoteForDirectoryName(text);
    for (int tag : {5, 98, 143, 226})
        modulator.fromXmpString(text, tag, OptionTable::eString);
    for (int tag : {138, 143})
        modulator.xmpString(QVariant(text), tag);
    for (const char *name : {"TIFFTAG_EXPOSUREBIASRAT", "GPSAltitude", "GPSLatitude", "title", "Date",
                             "TIFFTAG_EXPOSEURETIME", "TIFFTAG_FLASH", "curves_m_ilo"})
        modulator.displayString(QVariant(text), QString::fromLatin1(name));
    return 0;
}
