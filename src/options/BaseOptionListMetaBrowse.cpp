// The name lists that an image's metadata list and a version's options share, and the places of
// the browsable metadata options in the catalog's metadata tree.

#include "BaseOptionList.h"

#include "MAssert.h"
#include "MetaChildItem.h"
#include "MetadataFieldIds.h"
#include "OptionIds.h"

#include <QCoreApplication>
#include <QDebug>

const char *const BaseOptionList::iptcnames[] = {
    "Priority", "Category", "AuthorsPosition", "rights", "Credit", "title", "creator", "CaptionWriter",
    "City", "State", "Country", "CountryCode", "Headline", "Instructions", "TransmissionReference", "Source",
    "subject", "IntellectualGenre", "CiAdrCity", "CiAdrCtry", "CiAdrExtadr", "CiAdrPcode", "CiAdrRegion",
    "CiEmailWork", "CiTelWork", "CiUrlWork", "UsageTerms", "Location", "SubjectCode", "Scene", nullptr,
};

const char *const BaseOptionList::gpsnames[] = {
    "GPSMapDatum", "GPSSatellites", "GPSStatus", "GPSMeasureMode", "GPSProcessingMethod", "GPSAreaInformation",
    nullptr,
};

namespace {

constexpr char kRootPath[] = "Root of All Meta;";

// The IPTC branch of an option id: the image's place and scene, its status, its content.
const char *iptcBranch(int id)
{
    switch (id) {
    case optionid::City: case optionid::State: case optionid::Country: case optionid::IntellectualGenre:
    case optionid::Location: case optionid::Scene:
        return "Image;";
    case optionid::rights: case optionid::TransmissionReference: case optionid::Source:
        return "Status;";
    case optionid::Category: case optionid::SupplementalCategory: case optionid::Headline:
        return "Content;";
    default:
        return "Other;";
    }
}

// The node type of a browsable option in the IPTC section; "" for none.
const char *iptcNodeType(int id)
{
    switch (id) {
    case optionid::Date: return "DATETIME";
    case optionid::SupplementalCategory: return "IPTC_SUPCAT";
    case optionid::Category: return "IPTC_CAT";
    default: return "STRING";
    }
}

// The node type of a browsable option of another section; null for an id without a place.
const char *otherNodeType(int id)
{
    switch (id) {
    case optionid::rating: return "RATING";
    case optionid::label: return "LABEL";
    case optionid::tag: return "TAG";
    case optionid::keywordlist: return "KW";
    case optionid::lens: return "LENSINFO";
    default: return nullptr;
    }
}

// A browsable option without a place in the tree is a programming error of the option table.
void missingBrowseCase()
{
    M_ASSERT(false, "Woah...add a case for this meta data option please");
}

// Whether the option is known and carries the browse flag; its section is then compared with
// the translated "IPTC", as the factory table translated it when it was built.
bool browsable(const OptionTable *table, int id, int group, bool &iptc)
{
    if (!table)
        return false;
    const int index = table->lookUp(id, group);
    if (index < 0 || !(table->flags(index) & OptionTable::eBrowsable))
        return false;
    iptc = table->group(index) == QCoreApplication::translate("QObject", "IPTC");
    return true;
}

} // namespace

MString BaseOptionList::getMetaName(int id, int group) const
{
    bool iptc = false;
    if (!browsable(m_table, id, group, iptc))
        return MString(QString());
    if (iptc) {
        if (id == optionid::Date)
            return MString(QStringLiteral("Root of All Meta;EXIF;Date/Time"));
        return MString(QLatin1String(kRootPath) + QLatin1String("IPTC;") + QLatin1String(iptcBranch(id))
                       + getName(id, group));
    }
    switch (id) {
    case optionid::rating: return MString(QLatin1String(kRootPath) + QLatin1String("Rating"));
    case optionid::label: return MString(QLatin1String(kRootPath) + QLatin1String("Color Label"));
    case optionid::tag: return MString(QLatin1String(kRootPath) + QLatin1String("Tag"));
    case optionid::keywordlist: return MString(QLatin1String(kRootPath) + QLatin1String("Keywords"));
    case optionid::lens: return MString(QStringLiteral("Root of All Meta;EXIF;Lens"));
    default:
        missingBrowseCase();
        return MString(QString());
    }
}

MString BaseOptionList::getMetaType(int id, int group) const
{
    bool iptc = false;
    if (!browsable(m_table, id, group, iptc))
        return MString(QString());
    if (iptc && (id == optionid::Category || id == optionid::SupplementalCategory))
        return MString(QLatin1String(iptcNodeType(id)));
    if (iptc || id != optionid::keywordlist)
        missingBrowseCase();
    return MString(QStringLiteral("KW"));
}

MetaChildItem BaseOptionList::getMetaItem(int id, int group) const
{
    MetaChildItem item;
    bool iptc = false;
    if (!browsable(m_table, id, group, iptc))
        return item;
    const char *type = iptc ? iptcNodeType(id) : otherNodeType(id);
    if (!type) {
        const int index = m_table->lookUp(id, group);
        qDebug().noquote() << QStringLiteral("getMetaItem - id %1, group %2, index %3, name %4, section %5, flags %6")
                                  .arg(id)
                                  .arg(group)
                                  .arg(index)
                                  .arg(getName(id, group), m_table->group(index))
                                  .arg(m_table->flags(index), 0, 16);
        missingBrowseCase();
    }
    item.setName(getMetaName(id, group));
    item.setType(MString(QLatin1String(type)));
    return item;
}
