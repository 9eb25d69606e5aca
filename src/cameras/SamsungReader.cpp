/*
 * Reads a Samsung raw file in two passes: parseMaker walks the TIFF directories for gains, sizes,
 * crop and strip position, then extractRawData and decompressRawData use those members to fetch
 * and decode the raster. readExif loads the tags first and hands the list to parseMaker, which
 * matches the camera; the resulting camera id picks the crop, profile name, fixed balances and
 * presets. The preset map is shared by the readers of all threads under a read-write lock, while
 * everything else belongs to one reader. parseMaker has to succeed before the raw calls, which
 * return false while the sizes are 0.
 */
#include "SamsungReader.h"

#include "BufferedPointer.h"
#include "CameraReaderFactory.h"
#include "ExifList.h"
#include "MError.h"
#include "Tiffer.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QReadWriteLock>

#include <memory>

namespace {

// Expands to two fields of the row, not one: the comma after the first literal keeps the two
// strings from being joined.
#define SRW_LEVELS                                                                                                     \
    "100,0 200,0 400,0 800,0 1600,0 3200,0 6400,0 12800,0 ",                                                           \
        "100,4095 200,4095 400,4095 800,4095 1600,4095 3200,4095 6400,4095 12800,4095 "
#define SRW_REST {0.55038f, 0.25f, 0.354563f}, "100,172 800,225 1600,272 3200,472 6400,572 12800,742", 1, 0

// NX10, NX11 and NX5 share one id, so they also share the crop, profile, fixed balance and presets
// chosen by it.
const CameraTableRow s_samsungCameras[] = {
    {Samsung::eNX10, 100, 4095, SRW_LEVELS, SRW_REST, "NX10"},
    {Samsung::eNX10, 100, 4095, SRW_LEVELS, SRW_REST, "NX11"},
    {Samsung::eNX10, 100, 4095, SRW_LEVELS, SRW_REST, "NX5"},
    {Samsung::eNX100, 100, 4095, SRW_LEVELS, SRW_REST, "NX100"},
    {Samsung::eNX200, 100, 4095, SRW_LEVELS, SRW_REST, "NX200"},
    {-1, 0, 0, nullptr, nullptr, {0, 0, 0}, nullptr, 0, 0, nullptr},
};

#undef SRW_LEVELS
#undef SRW_REST

// The one compression decompressRawData accepts; parseMaker stores any other value without
// refusing the file.
constexpr quint32 kSamsungUncompressed = 32770;

// The presets of each camera id, shared by all Samsung readers.
QReadWriteLock s_wbLock;
QMap<int, QMap<CameraReader::eWbMode, CameraReader::WbValues>> s_wbCameraMap;

class SamsungFactory : public CameraReaderFactoryInstance
{
public:
    CameraReader *factory(const MString &fileName) override
    {
        // An MError from the constructor ends here as a printed message and a null reader, so the
        // caller has to test the result.
        try {
            return new SamsungReader(fileName);
        } catch (const MError &error) {
            error.printMessage();
            return nullptr;
        }
    }
    MString extension() const override { return MString(".SRW"); }
    MString extension1() const override { return MString("NONE"); }
    MString maker() const override { return MString("SAMSUNG"); }
    MString fileFilter() const override
    {
        return MString(QCoreApplication::translate("SamsungReader", "Samsung RAW files ( *.srw *.SRW )"));
    }
    QStringList buddyList() const override { return QStringList{QStringLiteral(".wav")}; }
    MString qualName() const override { return MString("SamsungReader"); }
    bool handlesExtension(const QString &extension) const override { return SamsungReader::handlesExtension(extension); }
    bool handlesFile(const MString &, const MString &, const MString &) const override { return true; }
};

SamsungFactory s_samsungFactory;

// Throws into parseMaker's own handler, which turns it into -1. Because it never returns, the code
// after a failed check can rely on the checked pointer or tag.
[[noreturn]] void samsungFail(const char *what)
{
    THROW_MERROR(QStringLiteral("SamsungReader::parseMaker: ") + QLatin1String(what), MError::eEmbeddedData);
}

// A directory entry's single value, or fallback.
quint32 samsungTag(const Tiffer::Ifd &directory, unsigned short tag, quint32 fallback = 0)
{
    // A missing entry and one without a valid value both give the fallback, so callers test for
    // the fallback only.
    return directory.contains(tag) && directory.value(tag).isValid() ? directory.value(tag).toUInt() : fallback;
}

// Four 32-bit values of the maker note, in host order.
void samsungLevels(const Tiffer::Ifd &maker, unsigned short tag, qint64 levels[4], bool isSigned)
{
    QByteArray bytes;
    if (!maker.contains(tag) || maker.read(tag, bytes, true) < 16)
        samsungFail("Error getting white balance");
    for (int i = 0; i < 4; ++i) {
        const quint32 value = reinterpret_cast<const quint32 *>(bytes.constData())[i];
        // The bits FFFFFFFF become -1 when signed and 4294967295 when not. The 64-bit result lets
        // the caller subtract a negative black level without wrapping.
        levels[i] = isSigned ? qint64(qint32(value)) : qint64(value);
    }
}

} // namespace

SamsungReader::SamsungReader(const MString &fileName) : CameraReader(fileName)
{
    m_qualName = MString("SamsungReader");
}

SamsungReader::~SamsungReader() = default;

bool SamsungReader::handlesExtension(const QString &extension)
{
    // The comparison is case-sensitive and includes the dot: ".srw" gives false, so callers pass
    // the extension in upper case.
    return extension == QLatin1String(".SRW");
}

const CameraTableRow *SamsungReader::cameras() const
{
    return s_samsungCameras;
}

bool SamsungReader::isRAW() const
{
    return true;
}

bool SamsungReader::hasBufferedPointer() const
{
    return true;
}

MString SamsungReader::quietrixName() const
{
    switch (m_cameraType) {
    case eNX10:
        return MString("samsungnx10");
    case eNX100:
        return MString("samsungnx100");
    case eNX200:
        return MString("samsungnx200");
    default:
        return MString();
    }
}

MString SamsungReader::getCameraProfileNew(int)
{
    const MString name = quietrixName();
    // An unknown camera keeps the empty name instead of becoming a bare ".icc"; an NX11 gives
    // "samsungnx10.icc".
    return name.isEmpty() ? name : MString(name.qstring() + QStringLiteral(".icc"));
}

double SamsungReader::exposureBias() const
{
    switch (m_cameraType) {
    case eNX200:
        return -0.45;
    case eNX10:
    case eNX100:
        return 0.0;
    default:
        return CameraReader::exposureBias();
    }
}

void SamsungReader::getOWB(float &red, float &green, float &blue)
{
    // Green is fixed at 0.25 as the unit of the other two: the NX200's red of 0.636719 is a gain
    // of about 2.55 over green. These are constants per camera, not the values parseMaker takes
    // from the file.
    green = 0.25f;
    switch (m_cameraType) {
    case eNX200:
        red = 0.636719f;
        blue = 0.396484f;
        break;
    case eNX10:
        red = 0.413205f;
        blue = 0.257818f;
        break;
    case eNX100:
        red = 0.449046f;
        blue = 0.247163f;
        break;
    default:
        red = blue = 0.25f;
        break;
    }
}

void SamsungReader::getWB(float &red, float &green, float &blue, int mode)
{
    // The as-shot balance belongs to this reader's file, so it comes from the members parseMaker
    // filled and needs no lock.
    if (mode == eWbAsShot) {
        red = m_oWbRed;
        green = m_oWbGreen;
        blue = m_oWbBlue;
        return;
    }
    // Set before the lookups, so an unknown camera or mode returns equal, neutral values.
    red = green = blue = 0.25f;
    // Held until the values are copied out, because the iterators point into the shared map and an
    // insert by another reader could invalidate them.
    QReadLocker locker(&s_wbLock);
    const auto camera = s_wbCameraMap.constFind(m_cameraType);
    if (camera == s_wbCameraMap.cend())
        return;
    const auto values = camera->constFind(eWbMode(mode));
    if (values == camera->cend())
        return;
    red = values->red;
    green = values->green;
    blue = values->blue;
}

void SamsungReader::initWb()
{
    {
        QReadLocker locker(&s_wbLock);
        if (s_wbCameraMap.contains(m_cameraType))
            return;
    }
    // Built with no lock held, so two readers of a new camera may both get here; the later insert
    // then replaces the earlier entry under the same key.
    const QMap<eWbMode, WbValues> presets = createWbMap();
    QWriteLocker locker(&s_wbLock);
    s_wbCameraMap.insert(m_cameraType, presets);
}

ExifList *SamsungReader::readExif()
{
    // Owned here until the final release, so every early return frees the list; after success the
    // caller owns it.
    auto exif = std::make_unique<ExifList>();
    {
        // The inner scope closes this handle before parseMaker opens the file for itself.
        const std::unique_ptr<QFile> file(openFile());
        try {
            if (!file)
                THROW_MERROR(QStringLiteral("Unable to open device for reading: ") + m_fileName.qstring(),
                             MError::eFileOpen);
            Tiffer structure(*file, 0);
            exif->loadExif(structure);
        } catch (const MError &error) {
            error.printMessage();
            qDebug().noquote() << QStringLiteral("Failed to load EXIF for ") + m_fileName.qstring() +
                                      QStringLiteral(" in SamsungReader");
            return nullptr;
        }
    }
    if (parseMaker(exif.get()) != 0)
        return nullptr;
    return exif.release();
}

int SamsungReader::parseMaker(ExifList *exif)
{
    // Only success is remembered: after a failure the next call parses the file again.
    if (m_makerDataParsed)
        return 0;
    // With a list the camera is matched afresh, and the reset to 0 keeps an old id from surviving.
    // Without one, the id of an earlier match has to be in place already.
    if (exif) {
        m_cameraType = 0;
        if (CameraReader::parseMaker(exif) == -1)
            return -1;
    }
    if (m_cameraType <= 0)
        return -1;
    const std::unique_ptr<QFile> file(openFile());
    if (!file)
        return -1;
    int width = 0, height = 0;
    try {
        Tiffer structure(*file, 0);
        const bool little = structure.littleEndian();
        m_bigEndian = !little;
        noteByteOrder(little);
        Tiffer::Ifd *first = structure.ifd(0);
        if (!first)
            samsungFail("Error getting directory 0");
        first->parse({34665, 330}, false);
        if (!first->contains(34665) || !first->value(34665).isValid())
            samsungFail("Error getting EXIF");
        Tiffer::Ifd exifDirectory(*file, first->value(34665).toUInt(), 0, little, 0);
        exifDirectory.parse({37500}, false);
        if (!exifDirectory.contains(37500))
            samsungFail("Error getting MakerNote");
        // The maker note's data offsets count from its own start.
        const unsigned makerOffset = exifDirectory.offset(37500);
        Tiffer::Ifd maker(*file, makerOffset, 0, little, makerOffset);
        maker.parse({40993, 41000}, false);
        qint64 levels[4], blacks[4];
        samsungLevels(maker, 40993, levels, false);
        samsungLevels(maker, 41000, blacks, true);
        // The levels stand in the order red, green, green, blue, and black comes off before the
        // ratios. Levels 4100, 2100, 2100, 3100 with blacks of 100 give red 4000 / 2000 = 2 and
        // blue 3000 / 2000 = 1.5.
        for (int i = 0; i < 4; ++i)
            levels[i] -= blacks[i];
        // A zero divisor gives the gain 1.
        const float red = levels[1] != 0 ? float(levels[0]) / float(levels[1]) : 1.0f;
        const float blue = levels[2] != 0 ? float(levels[3]) / float(levels[2]) : 1.0f;
        m_channelGain[0] = red;
        m_channelGain[1] = m_channelGain[2] = 1.0f;
        m_channelGain[3] = blue;
        // The same gains on the scale where green is 0.25: gains of 2 and 1.5 become 0.5 and
        // 0.375.
        m_oWbRed = red * 0.25f;
        m_oWbGreen = 0.25f;
        m_oWbBlue = blue * 0.25f;

        QByteArray subDirectories;
        // The entry must read back as exactly four bytes per value and hold at least two values,
        // since sub[0] and sub[1] are used unchecked below.
        if (!first->contains(330) || first->read(330, subDirectories, true) != qint64(first->size(330)) * 4 ||
            first->size(330) < 2)
            samsungFail("Error getting SubIFDs");
        const quint32 *sub = reinterpret_cast<const quint32 *>(subDirectories.constData());
        Tiffer::Ifd preview(*file, sub[0], 0, little, 0);
        preview.parse({513, 514}, false);
        if (preview.contains(513)) {
            // The preview serves as the thumbnail too, until directory 1 names one of its own.
            m_thumbOffset = m_previewOffset = samsungTag(preview, 513);
            if (preview.contains(514))
                m_thumbLength = m_previewLength = samsungTag(preview, 514);
        }
        Tiffer::Ifd raw(*file, sub[1], 0, little, 0);
        raw.parse({256, 257, 258, 259, 273, 279, 33421, 33422}, false);
        // The clamp keeps a damaged 32-bit size from turning negative as an int and bounds the
        // later row arithmetic.
        width = int(std::min<quint32>(samsungTag(raw, 256), 65535));
        height = int(std::min<quint32>(samsungTag(raw, 257), 65535));
        m_nBitsPerSample = int(samsungTag(raw, 258, quint32(-1)));
        m_nCompression = samsungTag(raw, 259);
        m_nStripOffset = samsungTag(raw, 273);
        m_nStripByteCount = samsungTag(raw, 279);
        m_bitDepth = 12;
        if (exif)
            exif->parseTiffCfaPattern(raw);

        Tiffer::Ifd *second = structure.ifd(1);
        // Directory 1 itself is required, while the thumbnail entry inside it is optional.
        if (!second)
            samsungFail("Error getting directory 1");
        second->parse({330}, false);
        if (second->contains(330) && second->value(330).isValid()) {
            Tiffer::Ifd thumb(*file, second->value(330).toUInt(), 0, little, 0);
            thumb.parse({513, 514}, false);
            if (thumb.contains(513)) {
                m_thumbOffset = samsungTag(thumb, 513);
                if (thumb.contains(514))
                    m_thumbLength = samsungTag(thumb, 514);
            }
        }
    } catch (const MError &error) {
        error.printMessage();
        return -1;
    }

    // The subtracted amounts cover both borders: an NX10 raster of 4000 x 3000 gives 3888 x 2932
    // at (20, 12), leaving 92 columns on the right and 56 rows below.
    QRect crop(8, 8, width - 16, height - 16);
    if (m_cameraType == eNX10 || m_cameraType == eNX100)
        crop = QRect(20, 12, width - 112, height - 68);
    else if (m_cameraType == eNX200)
        crop = QRect(81, 17, width - 160, height - 72);
    const auto refuse = [&](const char *reason) {
        qDebug().noquote() << QStringLiteral("SamsungReader: ") + m_fileName.qstring() + QStringLiteral(" refused: ") +
                                  QLatin1String(reason);
        return -1;
    };
    if (width <= 0 || height <= 0)
        return refuse("no raw size");
    // Two packed 12-bit samples share three bytes, so an odd width would end a row inside a pair.
    if (m_nBitsPerSample < 13 && width % 2 != 0)
        return refuse("odd width of paired samples");
    // A raster narrower than its borders ends here: an NX10 width of 100 gives 100 - 112 = -12.
    if (crop.width() <= 0 || crop.height() <= 0)
        return refuse("image larger than the sensor");
    if (m_nStripByteCount == 0 || m_nStripOffset == 0 || m_thumbLength < 1 || m_thumbOffset <= 0)
        return refuse("no raw data or no thumbnail");
    // Sizes and crop are stored only after every check has passed, so a refused file does not
    // change them.
    m_rawWidth = m_width = width;
    m_rawHeight = m_height = height;
    m_cropRect = m_rawClipRect = crop;
    if (exif) {
        // The list reports the cropped picture, not the full raster.
        exif->setInt(QStringLiteral("TIFFTAG_IMAGEWIDTH"), 0, crop.width());
        exif->setInt(QStringLiteral("TIFFTAG_IMAGELENGTH"), 0, crop.height());
    }
    // Needs the camera id, which is the key of the shared presets.
    initWb();
    m_makerDataParsed = true;
    return 0;
}

bool SamsungReader::extractRawData(TBufferedPointer<unsigned char> &data)
{
    if (m_rawWidth <= 0 || m_rawHeight <= 0 || m_nStripByteCount == 0 || m_abort)
        return false;
    // At 12 bits a row of 4000 samples takes 6000 bytes, as 16-bit words 8000. The test for fewer
    // than 13 bits has to match the one that picks the decoder in decompressRawData.
    const qint64 rowBytes =
        m_nBitsPerSample < 13 ? qint64(m_rawWidth) * m_nBitsPerSample / 8 : qint64(m_rawWidth) * 2;
    return readRawBytes(data, m_nStripOffset, m_nStripByteCount, std::ptrdiff_t(rowBytes));
}

bool SamsungReader::decompressRawData(TBufferedPointer<unsigned short> &samples, TBufferedPointer<unsigned char> &data,
                                      int *bits, TmTask *task)
{
    // Written before any check, so the caller gets the bit depth even when the result is false.
    if (bits)
        *bits = m_bitDepth;
    if (m_nCompression != kSamsungUncompressed) {
        qDebug().noquote() << QStringLiteral("SamsungReader: Unknown Samsung compression: %1").arg(m_nCompression);
        return false;
    }
    if (!task || data.size() == 0 || m_rawWidth <= 0 || m_rawHeight <= 0 || m_abort)
        return false;
    // The camera's codes are 12-bit in either layout; the table's end clamps larger words.
    m_wbLut.init(12, m_blackLevel, m_whiteLevel, m_channelGain);
    const bool complete = m_nBitsPerSample < 13 ? decodePacked12(samples, data, task, true)
                                                : decodeUncompressed16(samples, data, task, m_bigEndian, nullptr);
    // An abort raised during decoding makes even a completed pass count as failed.
    return complete && !m_abort;
}
