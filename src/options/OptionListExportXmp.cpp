// A version's descriptive metadata written into the published XMP schemas of a sidecar or an
// output file's packet.

#include "OptionList.h"

#include "MetadataFieldIds.h"
#include "MetadataXmpSupport.h"
#include "OptionIds.h"
#include "XMPToolkit.h"
#include "XmpValueConverter.h"

#include <QDebug>

namespace {

// The simple-text options of the descriptive block, in the order in which they are written
// between the creator and the location.
constexpr const char *kCreatorBlockTexts[] = {
    "AuthorsPosition", "Credit", "CaptionWriter", "City", "State", "Country", "CountryCode", "Headline",
    "Instructions", "TransmissionReference", "Source",
};

void logWriteError(const char *what, const XMP_Error &e)
{
    qDebug().noquote() << QStringLiteral("encodeStandardXMP -  XMP Error writing %1%2, %3")
                              .arg(QLatin1String(what))
                              .arg(e.GetID())
                              .arg(QString::fromUtf8(e.GetErrMsg()));
}

} // namespace

bool OptionList::encodeStandardXMP(TXMPMeta<XQString> &meta)
{
    try {
        writeXMPDateTag(meta, "Date", 0);
        for (const char *name : {"title", "rights", "description", "UsageTerms"})
            writeXmpAltLangTag(meta, QString::fromLatin1(name));
        // The urgency under its published name; the lower-case name earlier versions wrote goes.
        if (writeStdXmpTag(meta, "Priority", "photoshop:Urgency")
            && meta.DoesPropertyExist(kXMP_NS_Photoshop, "urgency"))
            meta.DeleteProperty(kXMP_NS_Photoshop, "urgency");
        writeStdXmpTag(meta, "Category", nullptr);
        writeXmpOrderedStringArray(meta, QStringLiteral("creator"));
        for (const char *name : kCreatorBlockTexts)
            writeStdXmpTag(meta, name, nullptr);
        writeStdXmpTag(meta, "Source", "dc:source");
        writeStdXmpTag(meta, "Location", nullptr);
        writeXmpUnorderedStringArray(meta, QStringLiteral("SubjectCode"));
        writeXmpUnorderedStringArray(meta, QStringLiteral("Scene"));
        writeStdXmpTag(meta, "IntellectualGenre", nullptr);
        writeXmpCreatorInfo(meta);
        writeStdXmpTag(meta, "rating", nullptr);
        writeStdXmpTag(meta, "label", nullptr);
    } catch (const XMP_Error &e) {
        logWriteError("IPTC ", e);
    }

    try {
        // The keywords: each path as a hierarchical subject ("|" between its levels), each level
        // once as a Dublin Core subject. The list is the version's whole set of keywords: an
        // empty or missing one (the version after its last keyword was undone or taken off)
        // leaves neither property, or the sidecar would show the keywords to other programs and
        // give them back at its next read. Levels are split only at ";": a "|" is part of a
        // keyword's name. A hierarchical subject cannot carry a level that holds one (the format
        // reads every "|" as a level break, and knows no escape), so such a path goes into the
        // Dublin Core subjects only, where each name stands whole.
        const QString keywords = getString(QStringLiteral("keywordlist")).qstring();
        if (meta.DoesPropertyExist(kXMP_NS_Lightroom, "hierarchicalSubject"))
            meta.DeleteProperty(kXMP_NS_Lightroom, "hierarchicalSubject");
        if (meta.DoesPropertyExist(kXMP_NS_DC, "subject"))
            meta.DeleteProperty(kXMP_NS_DC, "subject");
        QStringList paths;
        QStringList subjects;
        for (const QString &keyword : keywords.simplified().split(u',', Qt::SkipEmptyParts)) {
            QStringList levels = keyword.split(u';', Qt::SkipEmptyParts);
            for (QString &level : levels)
                level = level.trimmed();
            levels.removeAll(QString());
            const QString path = levels.join(u';');
            if (path.isEmpty() || paths.contains(path))
                continue;
            paths.append(path);
            if (!path.contains(u'|'))
                meta.AppendArrayItem(kXMP_NS_Lightroom, "hierarchicalSubject", kXMP_PropValueIsArray,
                                     XQString(levels.join(u'|')));
            for (const QString &level : levels) {
                if (subjects.contains(level))
                    continue;
                subjects.append(level);
                meta.AppendArrayItem(kXMP_NS_DC, "subject", kXMP_PropValueIsArray, XQString(level));
            }
        }
    } catch (const XMP_Error &e) {
        logWriteError("lr:HierarchicalSubject: ", e);
    }

    try {
        // An unordered array, as the schema publishes it; a held blank list deletes the property.
        writeXmpUnorderedStringArray(meta, QStringLiteral("SupplementalCategory"));
    } catch (const XMP_Error &e) {
        logWriteError("photoshop:SupplementalCategory: ", e);
    }

    writeGPSToXMP(meta);
    return true;
}

bool OptionList::writeXMPDateTag(TXMPMeta<XQString> &meta, const char *name, int group)
{
    if (!name)
        return false;
    const QString option = QString::fromLatin1(name);
    const int id = idFromName(option, group);
    bool found = false;
    const QString held = getString(id, group, found).qstring();
    if (!found)
        return false;
    if (metadataxmp::isBlank(held)) {
        // An emptied date takes its property away.
        forgetXmpTag(meta, getDescription(option));
        return false;
    }
    QString text = held.simplified();
    text.replace(u' ', u'T');
    // A clock time without an offset is the photographer's local time and goes out without a
    // zone; the GPS time is a UTC time and says so.
    if (id == optionid::GPSTimeStamp && !XmpValueConverter::current().hasUtcOffset(MString(held))
        && !text.endsWith(u'Z') && !text.endsWith(u'z'))
        text += u'Z';
    return writeXmpTag(meta, getDescription(option), XQString(text));
}

bool OptionList::writeXmpCreatorInfo(TXMPMeta<XQString> &meta)
{
    for (const char *name : {"CiAdrCity", "CiAdrCtry", "CiAdrExtadr", "CiAdrPcode", "CiAdrRegion", "CiEmailWork",
                             "CiTelWork", "CiUrlWork"})
        writeXmpStructTag(meta, name);
    return true;
}

bool OptionList::writeGPSToXMP(TXMPMeta<XQString> &meta)
{
    // The version id and the receiver's status describe a position. Every version holds them
    // (the status "A" by default), so without a latitude and a longitude they are placeholders,
    // not the picture's: they are not written, and ones an earlier write left go, as the output's
    // EXIF writes no GPS directory without a position.
    const bool positioned = !metadataxmp::isBlank(getString(QStringLiteral("GPSLatitude")).qstring())
                            && !metadataxmp::isBlank(getString(QStringLiteral("GPSLongitude")).qstring());
    auto writeFixField = [&](const char *name) {
        if (positioned)
            writeStdXmpTag(meta, name, nullptr);
        else if (contains(QLatin1String(name), 0))
            forgetXmpTag(meta, getDescription(QLatin1String(name)));
    };
    // The version id as the dotted text the option holds ("2.2.0.0"), as the readers take it.
    writeFixField("GPSVersionID");
    writeStdXmpTag(meta, "GPSLatitude", nullptr);
    writeStdXmpTag(meta, "GPSLongitude", nullptr);
    writeXmpGPSAltitudeTag(meta);
    writeXMPDateTag(meta, "GPSTimeStamp", 0);
    writeStdXmpTag(meta, "GPSSatellites", nullptr);
    writeFixField("GPSStatus");
    for (const char *name : {"GPSMeasureMode", "GPSMapDatum", "GPSAreaInformation", "GPSProcessingMethod"})
        writeStdXmpTag(meta, name, nullptr);
    return true;
}

bool OptionList::writeXmpGPSAltitudeTag(TXMPMeta<XQString> &meta)
{
    const QString option = QStringLiteral("GPSAltitude");
    if (!contains(option, 0))
        return false;
    QString altitude = getString(option).qstring();
    if (metadataxmp::isBlank(altitude)) {
        forgetXmpTag(meta, QStringLiteral("exif:GPSAltitude"));
        forgetXmpTag(meta, QStringLiteral("exif:GPSAltitudeRef"));
        return false;
    }
    const bool below = altitude.startsWith(u'-');
    if (below)
        altitude.remove(0, 1);
    writeXmpTag(meta, QStringLiteral("exif:GPSAltitude"), XQString(altitude.trimmed()));
    writeXmpTag(meta, QStringLiteral("exif:GPSAltitudeRef"), XQString(QLatin1String(below ? "1" : "0")));
    return true;
}
