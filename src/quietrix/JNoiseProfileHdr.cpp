/*
 * Fills the process-wide tables that give numeric header values their names, and looks names up in
 * them. Constructing a header fills them through initEnumNames, which first has JEnumNames::init
 * build the light source table and then copies it. Until then they are empty and a lookup returns
 * the caller's default.
 */
#include "JNoiseProfileHdr.h"

#include <mutex>

using qtless::QObject;
using qtless::QString;

JEnumNameList exifLightSourceNames;
JEnumNameList JNoiseProfileHdr::illumNames;
JEnumNameList JNoiseProfileHdr::hiLoNames;
JEnumNameList JNoiseProfileHdr::qualityNames;
const char *const TxtVersion = "2.0";

QString JEnumNames::lookupName(int id, const JEnumNameList &table, const QString &defaultName)
{
    // The scan needs no sorted table: in the light source list, 12 stands after 24.
    for (const JEnumName &entry : table)
        if (entry.id == id)
            return entry.name;
    return defaultName;
}

void JEnumNames::init()
{
    static std::once_flag built;
    // Threads arriving during the fill wait until it is done, so none sees a half-built table.
    std::call_once(built, [] {
        exifLightSourceNames = {
            {1, QObject::tr("Daylight")},
            {2, QObject::tr("Fluorescent")},
            {3, QObject::tr("Tungsten")},
            {4, QObject::tr("Flash")},
            {9, QObject::tr("Fine weather")},
            {10, QObject::tr("Cloudy")},
            {11, QObject::tr("Shade")},
            {20, QObject::tr("D55")},
            {21, QObject::tr("D65")},
            {22, QObject::tr("D75")},
            {23, QObject::tr("D50")},
            {24, QObject::tr("ISO studio tungsten")},
            {12, QObject::tr("Fluor. D5700/7100K")},
            {13, QObject::tr("Fluor. N4600/5400K")},
            {14, QObject::tr("Fluor. W3900/4500K")},
            {15, QObject::tr("Fluor. WW3200/3700K")},
            {17, QObject::tr("Standard A")},
            {18, QObject::tr("Standard B")},
            {19, QObject::tr("Standard C")},
            {255, QObject::tr("Other")},
        };
    });
}

void JNoiseProfileHdr::initEnumNames()
{
    static std::once_flag built;
    std::call_once(built, [] {
        // Must come before the copy below, or illumNames would stay empty for good. It has its own
        // once flag, so the nested call does not deadlock.
        JEnumNames::init();
        illumNames = exifLightSourceNames;
        // Ids start at 1 here and in qualityNames, so a value of 0 has no name.
        hiLoNames = {{1, QObject::tr("Lowest")},
                     {2, QObject::tr("Low")},
                     {3, QObject::tr("Medium")},
                     {4, QObject::tr("High")},
                     {5, QObject::tr("Highest")}};
        qualityNames = {{1, QObject::tr("RAW/Tiff")},
                        {2, QObject::tr("JPEG Fine")},
                        {3, QObject::tr("JPEG Medium")},
                        {4, QObject::tr("JPEG Coarse")}};
    });
}

JNoiseProfileHdr::JNoiseProfileHdr()
{
    initEnumNames();
}
