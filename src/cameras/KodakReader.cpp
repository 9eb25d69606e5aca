#include "KodakReader.h"

#include "BufferedPointer.h"
#include "CameraReaderFactory.h"
#include "MError.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <tiffio.h>

#include <algorithm>
#include <memory>

namespace {

class KodakFactory : public CameraReaderFactoryInstance
{
public:
    CameraReader *factory(const MString &fileName) override
    {
        try {
            return new KodakReader(fileName);
        } catch (const MError &error) {
            error.printMessage();
            return nullptr;
        }
    }
    MString extension() const override { return MString(".DCR"); }
    MString extension1() const override { return MString("NONE"); }
    MString maker() const override { return MString("Kodak"); }
    MString fileFilter() const override
    {
        return MString(QCoreApplication::translate("KodakReader", "Kodak Raw files ( *.dcr *.DCR )"));
    }
    QStringList buddyList() const override { return QStringList{QStringLiteral(".wav")}; }
    MString qualName() const override { return MString("KodakReader"); }
    bool handlesExtension(const QString &extension) const override { return KodakReader::handlesExtension(extension); }
    bool handlesFile(const MString &, const MString &, const MString &) const override { return true; }
};

KodakFactory s_kodakFactory;

} // namespace

KodakReader::KodakReader(const MString &fileName) : CameraReader(fileName)
{
    m_qualName = MString("KodakReader");
}

KodakReader::~KodakReader() = default;

bool KodakReader::handlesExtension(const QString &extension)
{
    return extension == QLatin1String(".DCR");
}

bool KodakReader::isRAW() const
{
    return true;
}

MString KodakReader::fileType() const
{
    return MString("DCR");
}

ExifList *KodakReader::readExif()
{
    ExifList *exif = readTiffStructureExif();
    findRawDirectory();
    return exif;
}

namespace {

struct TiffCloser {
    void operator()(TIFF *tiff) const { TIFFClose(tiff); }
};

void logUnsupported(const QString &reason)
{
    MError(QStringLiteral("Unsupported Kodak raw data: ") + reason, MError::eUnsupported, QStringLiteral(__FILE__),
           __LINE__)
        .printMessage();
}

} // namespace

bool KodakReader::findRawDirectory()
{
    if (m_searched)
        return m_haveRaw;
    m_searched = true;
    const std::unique_ptr<TIFF, TiffCloser> tiff(openTiff());
    if (!tiff)
        return false;
    // The raw image: a colour-filter directory of the chain, or of the SubIFDs of the chain's
    // directories. A bounded walk, since a damaged file's offsets can loop.
    constexpr int kMaxDirectories = 64;
    std::vector<toff_t> subDirectories;
    const auto takeIfRaw = [&]() {
        uint16_t photometric = 0;
        if (!TIFFGetField(tiff.get(), TIFFTAG_PHOTOMETRIC, &photometric) || photometric != PHOTOMETRIC_CFA)
            return false;
        uint32_t width = 0, height = 0;
        uint16_t bits = 0, compression = COMPRESSION_NONE, samples = 1;
        TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height);
        TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_BITSPERSAMPLE, &bits);
        TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_COMPRESSION, &compression);
        TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
        if (width == 0 || height == 0 || width > 65535 || height > 65535)
            return false;
        m_raw.width = int(width);
        m_raw.height = int(height);
        m_raw.bitsPerSample = bits;
        m_raw.compression = compression;
        m_raw.samplesPerPixel = samples;
        m_raw.bigEndian = TIFFIsBigEndian(tiff.get()) != 0;
        uint64_t *offsets = nullptr, *lengths = nullptr;
        const uint32_t strips = TIFFNumberOfStrips(tiff.get());
        if (TIFFGetField(tiff.get(), TIFFTAG_STRIPOFFSETS, &offsets) && TIFFGetField(tiff.get(), TIFFTAG_STRIPBYTECOUNTS, &lengths) &&
            offsets && lengths) {
            m_raw.offsets.assign(offsets, offsets + strips);
            m_raw.lengths.assign(lengths, lengths + strips);
        }
        return true;
    };
    int visited = 0;
    do {
        if (++visited > kMaxDirectories)
            break;
        if (takeIfRaw()) {
            m_haveRaw = true;
            break;
        }
        uint16_t count = 0;
        toff_t *offsets = nullptr;
        if (TIFFGetField(tiff.get(), TIFFTAG_SUBIFD, &count, &offsets) && offsets)
            subDirectories.insert(subDirectories.end(), offsets, offsets + count);
    } while (TIFFReadDirectory(tiff.get()));
    for (std::size_t i = 0; !m_haveRaw && i < subDirectories.size() && visited++ < kMaxDirectories; ++i)
        m_haveRaw = TIFFSetSubDirectory(tiff.get(), subDirectories[i]) && takeIfRaw();
    if (m_haveRaw) {
        m_width = m_rawWidth = m_raw.width;
        m_height = m_rawHeight = m_raw.height;
        m_rawClipRect = m_cropRect = QRect(0, 0, m_raw.width, m_raw.height);
    }
    return m_haveRaw;
}

QString KodakReader::unsupportedReason() const
{
    if (m_raw.compression != COMPRESSION_NONE)
        return QStringLiteral("compression %1").arg(m_raw.compression);
    if (m_raw.bitsPerSample != 16)
        return QStringLiteral("%1 bits per sample").arg(m_raw.bitsPerSample);
    if (m_raw.samplesPerPixel != 1)
        return QStringLiteral("%1 samples per pixel").arg(m_raw.samplesPerPixel);
    if (m_raw.offsets.empty() || m_raw.offsets.size() != m_raw.lengths.size())
        return QStringLiteral("no strips");
    return {};
}

bool KodakReader::extractRawData(TBufferedPointer<unsigned char> &data)
{
    if (m_abort)
        return false;
    if (!findRawDirectory()) {
        MError(QStringLiteral("Unsupported raw format"), MError::eUnsupported, QStringLiteral(__FILE__), __LINE__)
            .printMessage();
        return false;
    }
    const QString reason = unsupportedReason();
    if (!reason.isEmpty()) {
        logUnsupported(reason);
        return false;
    }
    // The strips must hold the raster before anything is allocated, and what is read of them
    // must lie in the file: a damaged directory's byte counts are no measure of the data.
    const quint64 needed = quint64(m_raw.width) * quint64(m_raw.height) * 2;
    const qint64 fileSize = QFileInfo(m_fileName.qstring()).size();
    quint64 held = 0;
    for (std::size_t i = 0; i < m_raw.offsets.size() && held < needed; ++i) {
        const quint64 length = std::min(m_raw.lengths[i], needed - held);
        if (fileSize <= 0 || m_raw.offsets[i] > quint64(fileSize) || length > quint64(fileSize) - m_raw.offsets[i]) {
            logUnsupported(QStringLiteral("strip %1 lies outside the file's %2 bytes").arg(i).arg(fileSize));
            return false;
        }
        held += length;
    }
    if (held < needed) {
        logUnsupported(QStringLiteral("%1 bytes of strips for %2 x %3 samples").arg(held).arg(m_raw.width).arg(m_raw.height));
        return false;
    }
    const std::unique_ptr<TIFF, TiffCloser> tiff(openTiff());
    if (!tiff)
        return false;
    const TIFFSeekProc seek = TIFFGetSeekProc(tiff.get());
    const thandle_t client = TIFFClientdata(tiff.get());
    try {
        data.allocate(std::size_t(needed), std::ptrdiff_t(m_raw.width) * 2);
        quint64 filled = 0;
        for (std::size_t i = 0; i < m_raw.offsets.size() && filled < needed; ++i) {
            const quint64 length = std::min(m_raw.lengths[i], needed - filled);
            data.seek(std::size_t(filled));
            if (seek(client, toff_t(m_raw.offsets[i]), SEEK_SET) != toff_t(m_raw.offsets[i]) ||
                data.read(tiff.get(), std::size_t(length), &m_abort) != std::ptrdiff_t(length))
                THROW_MERROR(QStringLiteral("KodakReader::extractRawData: read error."), MError::eFileRead);
            filled += length;
        }
        data.seek(0);
    } catch (const MError &error) {
        error.printMessage();
        data = TBufferedPointer<unsigned char>();
        return false;
    }
    if (m_abort) {
        data = TBufferedPointer<unsigned char>();
        return false;
    }
    return true;
}

bool KodakReader::decompressRawData(TBufferedPointer<unsigned short> &samples, TBufferedPointer<unsigned char> &data,
                                    int *bits, TmTask *task)
{
    if (!m_haveRaw || !unsupportedReason().isEmpty() || data.size() == 0) {
        MError(QStringLiteral("Unsupported raw format"), MError::eUnsupported, QStringLiteral(__FILE__), __LINE__)
            .printMessage();
        return false;
    }
    if (m_abort)
        return false;
    int tableBits = 1;
    while (tableBits < 16 && (1 << tableBits) <= m_whiteLevel)
        ++tableBits;
    if (bits)
        *bits = tableBits;
    m_wbLut.init(tableBits, m_blackLevel, m_whiteLevel, m_channelGain);
    return decodeUncompressed16(samples, data, task, m_raw.bigEndian, nullptr) && !m_abort;
}
