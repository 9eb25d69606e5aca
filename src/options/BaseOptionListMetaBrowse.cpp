// The name lists that an image's metadata list and a version's options share, and the places of
// the browsable metadata options in the catalog's metadata tree.

#include "BaseOptionList.h"

#include "MAssert.h"
#include "MetaChildItem.h"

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

// Option ids that decide a browsable option's place.
enum BrowseId : int {
    kPick = 2,
    kDateCreated = 126,
    kCategory = 130,
    kSupplementalCategory = 131,
    kKeywords = 170,
    kRating = 171,
    kLabel = 226,
    kLens = 207,
};

// The IPTC branch of an option id: the image's place and scene, its status, its content.
const char *iptcBranch(int id)
{
    switch (id) {
    case 138: case 139: case 140: case 228: case 338: case 340:
        return "Image;";
    case 134: case 144: case 145:
        return "Status;";
    case kCategory: case kSupplementalCategory: case 142:
        return "Content;";
    default:
        return "Other;";
    }
}

// The node type of a browsable option in the IPTC section; "" for none.
const char *iptcNodeType(int id)
{
    switch (id) {
    case kDateCreated: return "DATETIME";
    case kSupplementalCategory: return "IPTC_SUPCAT";
    case kCategory: return "IPTC_CAT";
    default: return "STRING";
    }
}

// The node type of a browsable option of another section; null for an id without a place.
const char *otherNodeType(int id)
{
    switch (id) {
    case kRating: return "RATING";
    case kLabel: return "LABEL";
    case kPick: return "TAG";
    case kKeywords: return "KW";
    case kLens: return "LENSINFO";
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
        if (id == kDateCreated)
            return MString(QStringLiteral("Root of All Meta;EXIF;Date/Time"));
        return MString(QLatin1String(kRootPath) + QLatin1String("IPTC;") + QLatin1String(iptcBranch(id))
                       + getName(id, group));
    }
    switch (id) {
    case kRating: return MString(QLatin1String(kRootPath) + QLatin1String("Rating"));
    case kLabel: return MString(QLatin1String(kRootPath) + QLatin1String("Color Label"));
    case kPick: return MString(QLatin1String(kRootPath) + QLatin1String("Tag"));
    case kKeywords: return MString(QLatin1String(kRootPath) + QLatin1String("Keywords"));
    case kLens: return MString(QStringLiteral("Root of All Meta;EXIF;Lens"));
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
    if (iptc && (id == kCategory || id == kSupplementalCategory))
        return MString(QLatin1String(iptcNodeType(id)));
    if (iptc || id != kKeywords)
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
