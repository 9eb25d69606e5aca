#include "MModulator.h"

#include "Globals.h"
#include "ModulatorSupport.h"
#include "PosixFileCalls.h"

#include <QChar>

#include <iterator>

namespace {

struct TagName
{
    int id;
    const char *name;
};

// The names of the tag ids; three names belong to two ids each. Not translated here: callers
// show them through displayString(name).
constexpr TagName kTagNames[] = {
    {0, "Camera Make"},
    {1, "Camera Model"},
    {2, "Original Width"},
    {3, "Original Height"},
    {4, "Date/Time"},
    {5, "Original Date/Time"},
    {6, "Digitized Date/Time"},
    {7, "Copyright"},
    {8, "Description"},
    {9, "Software"},
    {10, "Flash"},
    {11, "Resolution"},
    {12, "Orientation"},
    {13, "X-Resolution"},
    {14, "Y-Resolution"},
    {15, "Shutter Speed"},
    {16, "Shutter"},
    {17, "F-Number"},
    {18, "Aperture"},
    {19, "Max Aperture"},
    {20, "Exposure Bias"},
    {21, "Focal Length"},
    {22, "Exposure Index"},
    {23, "Light Source"},
    {24, "Brightness"},
    {25, "Sense Method"},
    {26, "Scene Type"},
    {27, "Exposure Mode"},
    {28, "Whitebalance Mode"},
    {29, "35mm Focal Length"},
    {30, "Scene Capture Type"},
    {31, "EXIF Contrast"},
    {32, "EXIF Saturation"},
    {33, "Distance"},
    {34, "AF Mode"},
    {35, "Exposure Program"},
    {36, "Flash Mode"},
    {37, "Macro"},
    {38, "Metering Mode"},
    {39, "Sharpening"},
    {40, "Contrast"},
    {41, "Saturation"},
    {42, "AF Mode"},
    {43, "Color Mode"},
    {44, "Flash Mode"},
    {45, "Flash Type"},
    {46, "Max Focal Length"},
    {47, "Min Focal Length"},
    {48, "ISO"},
    {49, "Lens"},
    {50, "WB Mode"},
    {51, "Tone"},
    {52, "EXIF Sharpening"},
    {98, "Sub Second Time"},
    {99, "Sub Second Time Original"},
    {126, "Date/Time"},
    {131, "Sub Second Time Digitized"},
    {134, "Bit Depth"},
    {152, "File Type"},
};

struct CategoryText
{
    const char *name;
    const char *text;
};

// The display texts of metadata category and field names, translated when they are shown.
constexpr CategoryText kCategoryTexts[] = {
    {"EXIF", QT_TRANSLATE_NOOP("QObject", "Photo Info")},
    {"Rating", QT_TRANSLATE_NOOP("QObject", "Rating")},
    {"Color Label", QT_TRANSLATE_NOOP("QObject", "Color Label")},
    {"Keywords", QT_TRANSLATE_NOOP("QObject", "Keywords")},
    {"Tag", QT_TRANSLATE_NOOP("QObject", "Flag")},
    {"F-Number", QT_TRANSLATE_NOOP("QObject", "Aperture")},
    {"Bit Depth", QT_TRANSLATE_NOOP("QObject", "Bit Depth")},
    {"Camera Make", QT_TRANSLATE_NOOP("QObject", "Camera Make")},
    {"Date/Time", QT_TRANSLATE_NOOP("QObject", "Date/Time")},
    {"File Type", QT_TRANSLATE_NOOP("QObject", "File Type")},
    {"Flash", QT_TRANSLATE_NOOP("QObject", "Flash")},
    {"Flash Mode", QT_TRANSLATE_NOOP("QObject", "Flash Mode")},
    {"Focal Length", QT_TRANSLATE_NOOP("QObject", "Focal Length")},
    {"ISO", QT_TRANSLATE_NOOP("QObject", "ISO")},
    {"Metering Mode", QT_TRANSLATE_NOOP("QObject", "Metering Mode")},
    {"Shutter Speed", QT_TRANSLATE_NOOP("QObject", "Shutter Speed")},
    {"Whitebalance Mode", QT_TRANSLATE_NOOP("QObject", "White Balance Mode")},
    {"City", QT_TRANSLATE_NOOP("QObject", "City")},
    {"Country", QT_TRANSLATE_NOOP("QObject", "Country")},
    {"Location", QT_TRANSLATE_NOOP("QObject", "Location")},
    {"State", QT_TRANSLATE_NOOP("QObject", "State")},
    {"rights", QT_TRANSLATE_NOOP("QObject", "Rights")},
    {"Source", QT_TRANSLATE_NOOP("QObject", "Source")},
    {"Image", QT_TRANSLATE_NOOP("QObject", "Image")},
    {"Status", QT_TRANSLATE_NOOP("QObject", "Status")},
    {"Lens", QT_TRANSLATE_NOOP("QObject", "Lens")},
    {"Light Source", QT_TRANSLATE_NOOP("QObject", "Light Source")},
};

// The escape sequence of the IPTC coded character set that designates UTF-8.
constexpr char kUtf8Escape[] = {0x1b, 0x25, 0x47};

void deleteModulator(MModulator *modulator)
{
    delete modulator;
}

bool isFileNameSpecial(QChar c)
{
    switch (c.unicode()) {
    case u'*': case u'?': case u'<': case u'>': case u'|': case u'"': case u':':
        return true;
    default:
        return c.category() == QChar::Other_Control;
    }
}

// White space simplified, then every character of the set (and every control character) made "_".
QString replaceSpecials(const QString &text, bool separators)
{
    QString out = text.simplified();
    for (QChar &c : out)
        if (isFileNameSpecial(c) || (separators && (c == u'/' || c == u'\\')))
            c = u'_';
    return out;
}

// One name as the program makes it: its leading dots go (a name beginning with "." hides the
// file or folder, and "." and ".." name no new one), and an empty result becomes "_".
QString visibleName(QStringView name)
{
    qsizetype dots = 0;
    while (dots < name.size() && name.at(dots) == u'.')
        ++dots;
    const QString rest = name.mid(dots).toString();
    return rest.isEmpty() ? QStringLiteral("_") : rest;
}

} // namespace

MModulator::MModulator()
{
    initELTags();
    initIPTCCodes();
}

MModulator::~MModulator()
{
    // Nothing may keep converting through a modulator that is gone.
    if (&XmpValueConverter::current() == this)
        XmpValueConverter::install(nullptr);
}

MModulator *MModulator::createForGlobals(Globals &owner)
{
    auto *modulator = new MModulator;
    owner.setModulator(modulator, &deleteModulator);
    XmpValueConverter::install(modulator);
    return modulator;
}

void MModulator::initELTags()
{
    if (!m_tagNames.isEmpty())
        return;
    for (const TagName &row : kTagNames)
        m_tagNames.insert(row.id, MString(QString::fromLatin1(row.name)));
    // In ascending id order, so a name that two ids share keeps the higher one.
    for (auto it = m_tagNames.cbegin(); it != m_tagNames.cend(); ++it)
        m_nameTags.insert(it.value().qstring(), it.key());
}

void MModulator::initIPTCCodes()
{
    if (!m_iptcCodecs.isEmpty())
        return;
    m_iptcCodecs.insert(QByteArray(kUtf8Escape, int(std::size(kUtf8Escape))), QStringLiteral("UTF-8"));
}

MString MModulator::getName(int tag) const
{
    return m_tagNames.value(tag);
}

int MModulator::getTag(const MString &name) const
{
    return m_nameTags.value(name.qstring(), -1);
}

MString MModulator::displayString(const MString &name) const
{
    const QString &text = name.qstring();
    for (const CategoryText &row : kCategoryTexts)
        if (text == QLatin1String(row.name))
            return MString(modulator::tr(row.text));
    return name;
}

QString MModulator::IPTCCodeToCodecName(const char *code, unsigned short length) const
{
    if (!code)
        return QString();
    return m_iptcCodecs.value(QByteArray(code, length));
}

MString MModulator::quoteForSQL(const MString &text)
{
    QString out = text.qstring();
    out.replace(u'\'', QLatin1String("''"));
    return MString(out);
}

MString MModulator::quoteForFileName(const MString &text)
{
    const QString name = replaceSpecials(text.qstring(), true);
    return MString(name.isEmpty() ? name : visibleName(name));
}

MString MModulator::quoteForDirectoryName(const MString &text)
{
    // A generated folder stays below the folder it is made in: no absolute path, no way up.
    const QString path = replaceSpecials(text.qstring(), false);
    // Nothing is added to a folder's name: each is cut here, on a character boundary, to the 255
    // bytes a folder entry holds.
    constexpr qsizetype kNameBytes = 255;
    QStringList components;
    for (QStringView component : QStringView(path).split(u'/', Qt::SkipEmptyParts))
        components << posixfile::leadingUtf8(visibleName(component), kNameBytes);
    return MString(components.join(u'/'));
}
