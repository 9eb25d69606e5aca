/*
 * Writes the slideshow settings to an XMP file and reads them back through the property scribe,
 * which walks the settings object. Saving builds the whole packet in memory, adjusts the colours
 * and the one-entry field list, and only then opens the file, so an XMP failure never touches the
 * old one. Loading bounds the file's size, parses it, lets the scribe fill the settings and then
 * passes them through clampToPanel. XMP errors are logged and turned into a false result in both
 * directions.
 */
#include "SlideshowSettingsFile.h"

#include "CSlideshowSettings.h"
#include "CheckedSave.h"
#include "XMPPropertyScribe.h"

#include <QColor>
#include <QDebug>
#include <QFile>
#include <QGuiApplication>
#include <QMetaProperty>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace slideshowfile {

namespace {

const QString kSchema = QStringLiteral("SlideshowSettings");
const QString kPrefix = QStringLiteral("Slideshow");

void logXmpError(const XMP_Error &error)
{
    qDebug().noquote().nospace() << "XMP Error: " << error.GetID() << ", " << QString::fromUtf8(error.GetErrMsg());
}

// A settings packet is a few kilobytes; a file far larger is not one.
constexpr qint64 kMaxFileBytes = qint64(1) << 20;

// The ranges of the settings panel's controls.
constexpr double kMaxSeconds = 30.0;
constexpr int kMaxPad = 300;
constexpr int kMaxFrame = 99;
// Far beyond any text meant to fit on a slide; a font this size still lays out quickly.
constexpr int kMaxFontPoints = 288;
// QLineEdit's own limit, the title field's.
constexpr int kMaxTitleLength = 32767;
// The fields a slide can name are a few dozen.
constexpr int kMaxFields = 64;
constexpr int kMaxFieldLength = 128;

// The finite test comes first because std::clamp would hand a NaN straight through. So -2 becomes
// 0 and 45 becomes 30, while NaN and either infinity give the fallback.
double seconds(double value, double fallback)
{
    return std::isfinite(value) ? std::clamp(value, 0.0, kMaxSeconds) : fallback;
}

// A position is one vertical bit (1, 2 or 4) plus one horizontal bit (8, 16 or 32), which makes
// nine valid sums. 17 = 16 + 1 passes; 11 = 8 + 3 fails because two vertical bits are set, and 1
// alone fails because it has no horizontal bit.
bool isPosition(CSlideshowSettings::ePosition position)
{
    const int vertical = int(position) & 7;
    const int horizontal = int(position) & ~7;
    return (vertical == 1 || vertical == 2 || vertical == 4) && (horizontal == 8 || horizontal == 16 || horizontal == 32);
}

// An overlong family name discards the whole font, while an oversized font is only cut down. Qt
// reports -1 for the unit a font was not sized in, so at most one of the two size limits takes
// effect, and a font sized in pixels stays that way.
QFont boundedFont(QFont font, const QFont &fallback)
{
    if (font.family().size() > 256)
        return fallback;
    if (font.pointSizeF() > kMaxFontPoints)
        font.setPointSize(kMaxFontPoints);
    if (font.pixelSize() > kMaxFontPoints * 2)
        font.setPixelSize(kMaxFontPoints * 2);
    return font;
}

// Brings every value read from the file into the range the settings panel allows, so that a
// damaged or hostile file can neither stop the show (a slide time that is negative, not a
// number or endless) nor make it draw pages of absurd size; an unusable value takes the default.
void clampToPanel(CSlideshowSettings &settings)
{
    // A freshly constructed settings object supplies the fallbacks, so a default changed in the
    // settings class applies here too.
    const CSlideshowSettings defaults;
    settings.setSlideTime(seconds(settings.slideTime(), defaults.slideTime()));
    settings.setTransitionTime(seconds(settings.transitionTime(), defaults.transitionTime()));
    if (settings.transitionEffect() != CSlideshowSettings::kNone && settings.transitionEffect() != CSlideshowSettings::kFade)
        settings.setTransitionEffect(defaults.transitionEffect());
    settings.setTopPad(std::clamp(settings.topPad(), 0, kMaxPad));
    settings.setBottomPad(std::clamp(settings.bottomPad(), 0, kMaxPad));
    settings.setLeftPad(std::clamp(settings.leftPad(), 0, kMaxPad));
    settings.setRightPad(std::clamp(settings.rightPad(), 0, kMaxPad));
    settings.setFrameWidth(std::clamp(settings.frameWidth(), 0, kMaxFrame));
    settings.setFrameHeight(std::clamp(settings.frameHeight(), 0, kMaxFrame));
    // With two screens -1, 0 and 1 are kept and 2 takes the default. The lower limit of one on the
    // count keeps 0 valid even when Qt lists no screen.
    if (settings.screen() < -1 || settings.screen() >= std::max<int>(1, int(QGuiApplication::screens().size())))
        settings.setScreen(defaults.screen());
    if (!isPosition(settings.titlePosition()))
        settings.setTitlePosition(defaults.titlePosition());
    if (!isPosition(settings.exifPosition()))
        settings.setExifPosition(defaults.exifPosition());
    if (!isPosition(settings.keywordsPosition()))
        settings.setKeywordsPosition(defaults.keywordsPosition());
    settings.setTitleFont(boundedFont(settings.titleFont(), defaults.titleFont()));
    settings.setExifFont(boundedFont(settings.exifFont(), defaults.exifFont()));
    settings.setKeywordsFont(boundedFont(settings.keywordsFont(), defaults.keywordsFont()));
    if (settings.title().size() > kMaxTitleLength)
        settings.setTitle(settings.title().left(kMaxTitleLength));
    // Keeps the first 64 usable names in their order and drops empty, overlong and repeated ones.
    // The setter is called only if something was dropped.
    QStringList fields;
    for (const QString &field : settings.exifProperties())
        if (!field.isEmpty() && field.size() <= kMaxFieldLength && !fields.contains(field) && fields.size() < kMaxFields)
            fields << field;
    if (fields != settings.exifProperties())
        settings.setExifProperties(fields);
    // Each entry pairs a colour's getter and setter with its default, called through member
    // pointers below. A new colour setting needs an entry here, or an invalid colour read from the
    // file would stay in the settings.
    for (const auto &[read, write, fallback] :
         {std::tuple{&CSlideshowSettings::backgroundColor, &CSlideshowSettings::setBackgroundColor, defaults.backgroundColor()},
          std::tuple{&CSlideshowSettings::frameColor, &CSlideshowSettings::setFrameColor, defaults.frameColor()},
          std::tuple{&CSlideshowSettings::titleColor, &CSlideshowSettings::setTitleColor, defaults.titleColor()},
          std::tuple{&CSlideshowSettings::exifColor, &CSlideshowSettings::setExifColor, defaults.exifColor()},
          std::tuple{&CSlideshowSettings::keywordsColor, &CSlideshowSettings::setKeywordsColor, defaults.keywordsColor()}})
        if (!(settings.*read)().isValid())
            (settings.*write)(fallback);
}

} // namespace

bool save(CSlideshowSettings &settings, const QString &path)
{
    QByteArray bytes;
    try {
        CXMPPropertyScribe scribe(kSchema, kPrefix);
        SXMPMeta meta;
        if (!scribe.exportXMP(&settings, meta))
            return false;
        const QMetaObject *type = settings.metaObject();
        // Colours are kept as "#rrggbb": Qt's text of a translucent colour carries its alpha.
        const QByteArray ns = scribe.namespaceURI().toUtf8();
        // This runs after the export so that its text is the one that stands in the packet. HexRgb
        // leaves the alpha out: a half transparent red is stored as "#ff0000" and comes back
        // opaque.
        for (int i = 0; i < type->propertyCount(); ++i) {
            const QMetaProperty property = type->property(i);
            if (property.isStored() && property.metaType().id() == QMetaType::QColor)
                meta.SetProperty(ns.constData(), property.name(),
                                 XQString(property.read(&settings).value<QColor>().name(QColor::HexRgb)));
        }
        // The scribe writes a one-entry list as plain text; the array form reads back as a list.
        if (settings.exifProperties().size() == 1) {
            // The property is looked up by its text name, so renaming it in the settings class
            // means changing this string as well; the compiler will not notice a mismatch.
            const QMetaProperty property = type->property(type->indexOfProperty("exifProperties"));
            if (!scribe.exportStringList(&settings, meta, property, settings.exifProperties()))
                return false;
        }
        XQString text;
        meta.SerializeToBuffer(&text, kXMP_OmitPacketWrapper | kXMP_UseCompactFormat, 0);
        bytes = text.toUtf8();
    } catch (const XMP_Error &error) {
        logXmpError(error);
        return false;
    }
    // The zero byte is counted in bytes.size(), so the check of the write below covers it too.
    bytes.append('\0');

    // QSaveFile collects the data in a temporary file, and the file at path is replaced only by
    // the commit. Each return before that leaves the old file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qDebug().noquote() << QStringLiteral("Could not open file: ") + path;
        return false;
    }
    QString error;
    // The order matters: after a short write the right-hand side is not evaluated, so an
    // incomplete file is never committed. cancelWriting then applies only while the file is still
    // open.
    if (file.write(bytes) != bytes.size() || !checkedsave::commit(file, error)) {
        if (file.isOpen())
            file.cancelWriting();
        qDebug("Error writing Slideshow settings.");
        return false;
    }
    return true;
}

// result starts as true and can only drop to false. A missing, unopenable or oversized file
// returns before the settings are touched; later problems lower result but let the remaining steps
// run unless an exception is thrown.
bool load(CSlideshowSettings &settings, const QString &path)
{
    bool result = true;
    try {
        CXMPPropertyScribe scribe(kSchema, kPrefix);
        SXMPMeta meta;
        QFile file(path);
        if (!file.exists() || !file.open(QIODevice::ReadOnly)) {
            qDebug().noquote() << QStringLiteral("File does not exist or could not be opened: ") + path;
            return false;
        }
        if (file.size() > kMaxFileBytes) {
            qDebug().noquote() << QStringLiteral("Slideshow settings refused: %1 is larger than %2 bytes").arg(path).arg(kMaxFileBytes);
            return false;
        }
        // The read has the same limit as the size check, so a file that grows in between still
        // cannot fill the memory.
        const QByteArray bytes = file.read(kMaxFileBytes);
        file.close();
        if (bytes.isEmpty()) {
            qDebug("Error reading Slideshow settings (no data read).");
            result = false;
        }
        meta.ParseFromBuffer(bytes.constData(), XMP_StringLen(bytes.size()));
        if (!scribe.importXMP(&settings, meta))
            result = false;
        // This runs even when the import reported a failure, because the values it did find are
        // already in the settings and need the same limits.
        clampToPanel(settings);
    } catch (const XMP_Error &error) {
        logXmpError(error);
        result = false;
    } catch (...) {
        qDebug("Unknown XMP Error.");
        result = false;
    }
    return result;
}

} // namespace slideshowfile
