#include "JpegOutputAsset.h"

#include "CBufferedJpegCompressor.h"
#include "ExifList.h"
#include "Globals.h"
#include "JpegErrorManager.h"
#include "JpegPresetTables.h"
#include "LinearBlockMeans.h"
#include "TiffFieldInfo.h"
#include "iccjpeg.h"
#include "tif_qt.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDataStream>
#include <QDebug>

#include <algorithm>
#include <deque>
#include <thread>
#include <vector>

namespace {

// The payload of one APP marker: its length field counts itself.
constexpr int kMaxMarkerPayload = 65533;
constexpr char kExifSignature[] = {'E', 'x', 'i', 'f', 0, 0};
// Bands encoded at once beside the output's own thread.
constexpr int kBandEncoders = 4;

// The compressor's image and sampling parameters, the same for every band of an output.
void setImageParameters(jpeg_compress_struct &cinfo, int width, int height, const JpegEncoding &encoding, bool restarts)
{
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, encoding.quality, TRUE);
    if (encoding.fullChroma()) {
        cinfo.comp_info[0].h_samp_factor = 1;
        cinfo.comp_info[0].v_samp_factor = 1;
    }
    // Bands share the standard tables: tables of one band's own would not code the others.
    cinfo.optimize_coding = encoding.optimizeCoding && !restarts ? TRUE : FALSE;
    // Every band codes with the same preset tables, so that they join as the standard ones do.
    if (encoding.presetTables && !cinfo.optimize_coding)
        jpegpreset::setHuffmanTables(cinfo, !encoding.fullChroma());
    // A restart marker after every MCU row lets bands join between any two rows.
    if (restarts)
        cinfo.restart_in_rows = 1;
}

// The lines of one MCU row at the encoding's sampling.
int mcuLines(const JpegEncoding &encoding)
{
    return encoding.fullChroma() ? 8 : 16;
}

// At most about this many bytes of gathered lines make one band. The bands in flight (those
// encoding and the one gathering) hold their lines until encoded, and a tile band of a wide
// image holds many megabytes (9.4 of 12240 pixels and 256 lines).
constexpr std::size_t kBandBytes = std::size_t(2) << 20;

// The lines of a band: the tile band's, or fewer whole MCU rows (at least one) where that many
// lines would exceed kBandBytes.
int encoderBandLines(int tileBandLines, int width, int mcu)
{
    const std::size_t lineBytes = std::size_t(std::max(width, 1)) * 3;
    if (std::size_t(tileBandLines) * lineBytes <= kBandBytes)
        return tileBandLines;
    return std::max(mcu, int(kBandBytes / (lineBytes * std::size_t(mcu))) * mcu);
}

int bigEndian16(const unsigned char *p)
{
    return (int(p[0]) << 8) | int(p[1]);
}

// Splits a complete JPEG stream into its headers (from SOI to the end of the SOS segment) and
// its entropy-coded data (up to the EOI); false when the stream is not one such.
bool splitStream(const std::vector<unsigned char> &stream, std::vector<unsigned char> *header,
                 std::vector<unsigned char> &entropy)
{
    const std::size_t n = stream.size();
    if (n < 4 || stream[0] != 0xFF || stream[1] != 0xD8 || stream[n - 2] != 0xFF || stream[n - 1] != 0xD9)
        return false;
    std::size_t pos = 2;
    for (;;) {
        if (pos + 4 > n || stream[pos] != 0xFF)
            return false;
        const unsigned char marker = stream[pos + 1];
        const std::size_t end = pos + 2 + std::size_t(bigEndian16(&stream[pos + 2]));
        if (end > n - 2)
            return false;
        pos = end;
        if (marker == 0xDA)
            break;
    }
    if (header)
        header->assign(stream.begin(), stream.begin() + std::ptrdiff_t(pos));
    entropy.assign(stream.begin() + std::ptrdiff_t(pos), stream.end() - 2);
    return true;
}

// Sets the height in the baseline frame header of the headers; false without one.
bool setFrameHeight(std::vector<unsigned char> &header, int height)
{
    std::size_t pos = 2;
    while (pos + 9 <= header.size() && header[pos] == 0xFF) {
        if (header[pos + 1] == 0xC0) {
            header[pos + 5] = static_cast<unsigned char>(height >> 8);
            header[pos + 6] = static_cast<unsigned char>(height & 0xFF);
            return true;
        }
        pos += 2 + std::size_t(bigEndian16(&header[pos + 2]));
    }
    return false;
}

// The whole stream of a compressor that has finished; the compressor is emptied.
std::vector<unsigned char> streamOf(CBufferedJpegCompressor &compressor)
{
    std::vector<unsigned char> stream(compressor.size());
    if (!stream.empty())
        compressor.serializeData(stream.data());
    compressor.destroy();
    return stream;
}

// Compresses lines of 8-bit RGB into the destination; false after a libjpeg error. A band has no
// APP markers and a restart marker after every MCU row, so that bands join; a whole image has a
// JFIF header and the ICC profile when there is one. Nothing with a destructor lives in this
// frame (a libjpeg error jumps).
bool compressLines(CBufferedJpegCompressor &destination, const unsigned char *pixels, int width, int lines,
                   const JpegEncoding &encoding, bool band, const QByteArray *icc)
{
    jpeg_compress_struct cinfo;
    my_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr.pub);
    jerr.pub.error_exit = my_error_exit;
    if (setjmp(jerr.setjmp_buffer)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    destination.init(&cinfo);
    setImageParameters(cinfo, width, lines, encoding, band);
    if (band)
        cinfo.write_JFIF_header = FALSE;
    jpeg_start_compress(&cinfo, TRUE);
    if (icc && !icc->isEmpty())
        write_icc_profile(&cinfo, reinterpret_cast<const JOCTET *>(icc->constData()), unsigned(icc->size()));
    const std::size_t rowBytes = std::size_t(width) * 3;
    JSAMPROW rows[16];
    while (cinfo.next_scanline < cinfo.image_height) {
        const JDIMENSION count = std::min<JDIMENSION>(16, cinfo.image_height - cinfo.next_scanline);
        for (JDIMENSION i = 0; i < count; ++i)
            rows[i] = const_cast<JSAMPROW>(pixels + (cinfo.next_scanline + i) * rowBytes);
        jpeg_write_scanlines(&cinfo, rows, count);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

} // namespace

// The libjpeg objects live here, so that jpeglib.h stays out of the header.
struct JpegOutputAsset::Codec
{
    my_error_mgr jerr;
    jpeg_compress_struct cinfo;
    CBufferedJpegCompressor compressor;
    bool created = false;
    bool failed = false;

    void destroy()
    {
        if (created)
            jpeg_destroy_compress(&cinfo);
        created = false;
    }
};

// The bands of an output encoded side by side: the first on the output's own compressor (which
// wrote the markers), every other on a thread of its own.
struct JpegOutputAsset::Bands
{
    struct Band
    {
        // Its lines, freed once encoded; not cleared when made, since every line is copied in.
        std::unique_ptr<unsigned char[]> pixels;
        int lines = 0;
        int filled = 0;
        std::thread worker;
        std::vector<unsigned char> entropy;
        bool encoded = false;
    };

    int width = 0;
    int height = 0;
    int bandLines = 0;
    JpegEncoding encoding;
    std::vector<unsigned char> header;
    std::vector<unsigned char> firstEntropy;
    bool firstDone = false;
    // A deque, so that a running worker's band never moves.
    std::deque<Band> bands;
    std::size_t joined = 0; // the bands before it have been waited for

    ~Bands() { joinAll(); }

    void joinOne()
    {
        Band &band = bands[joined++];
        if (band.worker.joinable())
            band.worker.join();
    }
    void joinAll()
    {
        while (joined < bands.size())
            joinOne();
    }
    int running() const
    {
        int count = 0;
        for (std::size_t i = joined; i < bands.size(); ++i)
            count += bands[i].worker.joinable() ? 1 : 0;
        return count;
    }
};

JpegOutputAsset::JpegOutputAsset(const BaseAssetPtr &parent) : OutputAsset(parent), m_codec(std::make_unique<Codec>()) {}

JpegOutputAsset::~JpegOutputAsset()
{
    m_bands.reset();
    m_codec->destroy();
}

void JpegOutputAsset::prepareBands()
{
    m_bands.reset();
    m_restarts = false;
    const QSize size = outputSize();
    // Tables made for the image need the whole image in one encoding.
    if (m_optimizeCoding)
        return;
    const int mcu = mcuLines(encoding());
    if (bandLines() <= 0 || bandLines() % mcu != 0)
        return;
    const int lines = encoderBandLines(bandLines(), size.width(), mcu);
    if (size.height() <= lines)
        return;
    // On the output's own thread the image is one encoding with the bands' restart markers: a
    // restart after every MCU row flushes the bits and resets the DC predictions, as the end and
    // the start of a band do, so the stream is the joined bands' bytes.
    m_restarts = true;
    if (!m_bandsAside)
        return;
    m_bands = std::make_unique<Bands>();
    m_bands->width = size.width();
    m_bands->height = size.height();
    m_bands->bandLines = lines;
    m_bands->encoding = encoding();
}

void JpegOutputAsset::startBand()
{
    Bands &b = *m_bands;
    while (b.running() >= kBandEncoders)
        b.joinOne();
    Bands::Band &band = b.bands.back();
    const int width = b.width;
    const JpegEncoding encoding = b.encoding;
    band.worker = std::thread([&band, width, encoding] {
        CBufferedJpegCompressor destination;
        if (compressLines(destination, band.pixels.get(), width, band.lines, encoding, true, nullptr))
            band.encoded = splitStream(streamOf(destination), nullptr, band.entropy);
        else
            destination.destroy();
        band.pixels.reset();
    });
}

bool JpegOutputAsset::finishFirstBand()
{
    Codec &c = *m_codec;
    Bands &b = *m_bands;
    if (setjmp(c.jerr.setjmp_buffer)) {
        c.failed = true;
        return false;
    }
    jpeg_finish_compress(&c.cinfo);
    c.destroy();
    b.firstDone = splitStream(streamOf(c.compressor), &b.header, b.firstEntropy) && setFrameHeight(b.header, b.height);
    c.failed = !b.firstDone;
    return b.firstDone;
}

bool JpegOutputAsset::joinBands()
{
    Bands &b = *m_bands;
    b.joinAll();
    std::size_t total = b.header.size() + b.firstEntropy.size() + 2;
    bool complete = b.firstDone;
    int lines = b.bandLines;
    for (const Bands::Band &band : b.bands) {
        complete = complete && band.encoded;
        lines += band.lines;
        total += band.entropy.size() + 2;
    }
    if (!complete || lines != b.height) {
        m_bands.reset();
        return false;
    }
    m_data.reset(new unsigned char[total]);
    unsigned char *out = m_data.get();
    out = std::copy(b.header.begin(), b.header.end(), out);
    // Every restart marker numbered on from the one before, across the joins of the bands.
    int restart = 0;
    const auto append = [&out, &restart](const std::vector<unsigned char> &entropy, bool last) {
        for (std::size_t i = 0; i < entropy.size(); ++i) {
            *out++ = entropy[i];
            if (entropy[i] == 0xFF && i + 1 < entropy.size()) {
                const unsigned char next = entropy[++i];
                *out++ = (next >= 0xD0 && next <= 0xD7) ? static_cast<unsigned char>(0xD0 + (restart++ & 7)) : next;
            }
        }
        if (!last) {
            *out++ = 0xFF;
            *out++ = static_cast<unsigned char>(0xD0 + (restart++ & 7));
        }
    };
    append(b.firstEntropy, b.bands.empty());
    for (std::size_t i = 0; i < b.bands.size(); ++i)
        append(b.bands[i].entropy, i + 1 == b.bands.size());
    *out++ = 0xFF;
    *out++ = 0xD9;
    m_size = std::size_t(out - m_data.get());
    m_bands.reset();
    return true;
}

QByteArray JpegOutputAsset::exifBlock()
{
    const ExifList *exif = exifList();
    QByteArray bytes;
    QBuffer device(&bytes);
    device.open(QIODevice::ReadWrite);
    TIFF *tif = TIFFQtOpenBorrowed(&device, "JFIF", "wb");
    if (!tif) {
        qDebug("Error opening tif file for exif output in jpoa");
        return QByteArray();
    }
    TIFFMergeFieldInfo(tif, xtiffFieldInfo, kXtiffFieldCount);
    if (m_dpi != 0) {
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, double(m_dpi));
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, double(m_dpi));
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, int(RESUNIT_INCH));
    }
    if (m_embedExif) {
        const QByteArray software =
            (QLatin1String(Globals::kApplicationName) + u' ' + QCoreApplication::applicationVersion()).trimmed().toLatin1();
        TIFFSetField(tif, TIFFTAG_SOFTWARE, software.constData());
        exif->outputExifIFD(tif, true, outputIsSrgb());
        // A JPEG's EXIF block describes no strips of its own.
        TIFFSetField(tif, TIFFTAG_YCBCRPOSITIONING, int(YCBCRPOSITION_CENTERED));
    }
    const QByteArray copyright = copyrightText();
    if (!copyright.isEmpty())
        TIFFSetField(tif, TIFFTAG_COPYRIGHT, copyright.constData());
    TIFFUnsetField(tif, TIFFTAG_COMPRESSION);
    TIFFWriteDirectory(tif);
    TIFFClose(tif);
    return bytes;
}

bool JpegOutputAsset::setupOutput()
{
    // JPEG lines are 8-bit RGB whatever the creator asked.
    m_16Bit = false;
    // Everything with a destructor is made before libjpeg is called (a libjpeg error jumps).
    QByteArray exif;
    const bool hasExif = exifList() != nullptr;
    const QSize size = outputSize();
    if (hasExif) {
        // The EXIF pixel dimensions describe this image, not the source file.
        exifList()->setInt(QStringLiteral("TIFFTAG_EWIDTH"), 0, size.width());
        exifList()->setInt(QStringLiteral("TIFFTAG_EHEIGHT"), 0, size.height());
        exif = QByteArray(kExifSignature, sizeof kExifSignature) + exifBlock();
        if (exif.size() > kMaxMarkerPayload) {
            qDebug("JpegOutputAsset: the EXIF block of %lld bytes does not fit one marker; written without it",
                   static_cast<long long>(exif.size()));
            exif.clear();
        }
    }
    QByteArray xmp;
    if (hasExif && m_embedXMP) {
        xmp = xmpPacket();
        if (xmp.size() >= 65535)
            xmp.clear();
    }
    QByteArray iptc;
    if (hasExif && settingsOptions() && m_embedIPTC)
        iptc = exifList()->encodeIPTC();
    const QByteArray icc = outputProfileData();
    m_profile = icc;
    m_reducedJpeg.clear();
    m_reducedSize = QSize();
    m_reduced.clear();
    m_reduceSums.clear();
    if (m_reduceShift > 0 && m_reduceShift <= 4) {
        m_reducedSize = QSize(size.width() >> m_reduceShift, size.height() >> m_reduceShift);
        m_reduced.assign(std::size_t(m_reducedSize.width()) * std::size_t(m_reducedSize.height()) * 3, 0);
        m_reduceSums.assign(std::size_t(m_reducedSize.width()) * 3, 0);
        // The samples are in the output profile's space whether it is embedded or not.
        m_reduceMeans = LinearBlockMeans::forProfile(outputProfileBytes());
        if (!m_reduceMeans->isLinear())
            qDebug("JpegOutputAsset: the output profile has no tone curves to read; the reduced copy averages its codes");
    }
    m_scanline.reset(new unsigned char[std::size_t(size.width()) * 3]);
    m_lineGiven = nullptr;
    m_data.reset();
    m_size = 0;
    prepareBands();

    Codec &c = *m_codec;
    c.destroy();
    c.failed = false;
    c.cinfo.err = jpeg_std_error(&c.jerr.pub);
    c.jerr.pub.error_exit = my_error_exit;
    if (setjmp(c.jerr.setjmp_buffer)) {
        c.destroy();
        c.compressor.destroy();
        c.failed = true;
        return false;
    }
    jpeg_create_compress(&c.cinfo);
    c.created = true;
    c.compressor.init(&c.cinfo);
    // With bands side by side the output's own compressor encodes the first band only.
    setImageParameters(c.cinfo, size.width(), m_bands ? m_bands->bandLines : size.height(), encoding(), m_restarts);
    // The EXIF segment stands in place of the JFIF one.
    c.cinfo.write_JFIF_header = exif.isEmpty() ? TRUE : FALSE;
    jpeg_start_compress(&c.cinfo, TRUE);
    if (!exif.isEmpty())
        jpeg_write_marker(&c.cinfo, JPEG_APP0 + 1, reinterpret_cast<const JOCTET *>(exif.constData()),
                          unsigned(exif.size()));
    if (!xmp.isEmpty())
        write_xmp_profile(&c.cinfo, reinterpret_cast<const JOCTET *>(xmp.constData()), unsigned(xmp.size()));
    if (!icc.isEmpty())
        write_icc_profile(&c.cinfo, reinterpret_cast<const JOCTET *>(icc.constData()), unsigned(icc.size()));
    if (iptc.size() > 14)
        write_iptc_profile(&c.cinfo, reinterpret_cast<const JOCTET *>(iptc.constData()) + 14, unsigned(iptc.size() - 14));
    return true;
}

void JpegOutputAsset::reduceLine(int line, const unsigned char *in)
{
    const int shift = m_reduceShift;
    const int width = m_reducedSize.width();
    if (line >> shift >= m_reducedSize.height() || width == 0)
        return;
    // Each line's linear values are summed into its blocks' columns; the block's last line
    // encodes the means.
    std::uint32_t *sums = m_reduceSums.data();
    const LinearBlockMeans &means = *m_reduceMeans;
    means.addLine(in, sums, width, shift);
    const int block = 1 << shift;
    if ((line & (block - 1)) != block - 1)
        return;
    means.encodeLine(sums, m_reduced.data() + std::size_t(line >> shift) * std::size_t(width) * 3, width, 2 * shift);
}

void JpegOutputAsset::encodeReducedCopy()
{
    m_reducedJpeg.clear();
    if (m_reducedSize.isEmpty() || m_reduced.empty())
        return;
    CBufferedJpegCompressor destination;
    if (compressLines(destination, m_reduced.data(), m_reducedSize.width(), m_reducedSize.height(), m_reducedEncoding,
                      false, &m_profile)) {
        const std::vector<unsigned char> stream = streamOf(destination);
        m_reducedJpeg = QByteArray(reinterpret_cast<const char *>(stream.data()), qsizetype(stream.size()));
    } else {
        destination.destroy();
    }
    m_reduced = std::vector<unsigned char>();
    m_reduceSums = std::vector<std::uint32_t>();
    m_reduceMeans.reset();
}

unsigned char *JpegOutputAsset::bandLineFor(int line)
{
    Bands &b = *m_bands;
    if (b.bands.empty() || b.bands.back().filled == b.bands.back().lines) {
        b.bands.emplace_back();
        Bands::Band &band = b.bands.back();
        band.lines = std::min(b.bandLines, b.height - line);
        band.pixels.reset(new unsigned char[std::size_t(band.lines) * std::size_t(b.width) * 3]);
    }
    Bands::Band &band = b.bands.back();
    return band.pixels.get() + std::ptrdiff_t(band.filled) * b.width * 3;
}

unsigned char *JpegOutputAsset::scanlineBuffer(int line)
{
    // A line after the first band goes straight into its band; the first band's lines go
    // through the output's own compressor, which takes them one at a time.
    if (m_bands && line >= m_bands->bandLines && m_bands->firstDone)
        m_lineGiven = bandLineFor(line);
    else
        m_lineGiven = m_scanline.get();
    return const_cast<unsigned char *>(m_lineGiven);
}

bool JpegOutputAsset::writeOwnLine(const unsigned char *in)
{
    Codec &c = *m_codec;
    if (!c.created || c.failed)
        return false;
    if (setjmp(c.jerr.setjmp_buffer)) {
        c.failed = true;
        return false;
    }
    JSAMPROW row = const_cast<JSAMPROW>(in);
    return jpeg_write_scanlines(&c.cinfo, &row, 1) == 1;
}

bool JpegOutputAsset::outputScanline(int line)
{
    const unsigned char *in = m_lineGiven ? m_lineGiven : m_scanline.get();
    m_lineGiven = nullptr;
    if (!m_reducedSize.isEmpty())
        reduceLine(line, in);
    if (m_bands && line >= m_bands->bandLines) {
        Bands &b = *m_bands;
        if (!b.firstDone)
            return false;
        unsigned char *to = bandLineFor(line);
        if (to != in)
            std::copy_n(in, std::size_t(b.width) * 3, to);
        Bands::Band &band = b.bands.back();
        if (++band.filled == band.lines)
            startBand();
        return true;
    }
    if (!writeOwnLine(in))
        return false;
    if (m_bands && line == m_bands->bandLines - 1)
        return finishFirstBand();
    return true;
}

bool JpegOutputAsset::cleanupOutput()
{
    const bool done = finishStream();
    if (done)
        encodeReducedCopy();
    return done;
}

bool JpegOutputAsset::finishStream()
{
    Codec &c = *m_codec;
    if (m_bands)
        return joinBands();
    if (!c.created)
        return false;
    if (setjmp(c.jerr.setjmp_buffer)) {
        c.failed = true;
    } else if (!c.failed && c.cinfo.next_scanline >= c.cinfo.image_height) {
        jpeg_finish_compress(&c.cinfo);
    } else {
        c.failed = true;
    }
    c.destroy();
    if (c.failed)
        c.compressor.destroy();
    return !c.failed;
}

void JpegOutputAsset::abandonOutput()
{
    m_reducedJpeg.clear();
    m_reducedSize = QSize();
    m_reduced.clear();
    m_reduceSums.clear();
    m_bands.reset();
    m_lineGiven = nullptr;
    m_data.reset();
    m_size = 0;
    m_codec->destroy();
    m_codec->compressor.destroy();
    m_codec->failed = false;
}

std::size_t JpegOutputAsset::size()
{
    return m_data ? m_size : m_codec->compressor.size();
}

unsigned char *JpegOutputAsset::data()
{
    if (!m_data) {
        m_size = m_codec->compressor.size();
        m_data.reset(new unsigned char[std::max<std::size_t>(m_size, 1)]);
        m_codec->compressor.serializeData(m_data.get());
        m_codec->compressor.destroy();
    }
    return m_data.get();
}

bool JpegOutputAsset::writeOutput(PendingOutputFile &file, QString &reason)
{
    if (m_data)
        return OutputAsset::writeOutput(file, reason);
    if (size() == 0) {
        reason = QStringLiteral("nothing was encoded");
        return false;
    }
    return m_codec->compressor.writeBlocksTo(
        [&file, &reason](const char *data, std::size_t length) { return file.append(data, length, reason); });
}

bool JpegOutputAsset::writeOutput(QDataStream &stream)
{
    if (m_data)
        return stream.writeRawData(reinterpret_cast<const char *>(m_data.get()), int(m_size)) == int(m_size);
    const std::size_t length = size();
    return length > 0 && m_codec->compressor.writeOutput(stream) == length;
}
