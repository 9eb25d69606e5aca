#include "JpegOutputAsset.h"

#include "CBufferedJpegCompressor.h"
#include "ExifList.h"
#include "Globals.h"
#include "JpegErrorManager.h"
#include "TiffFieldInfo.h"
#include "iccjpeg.h"
#include "tif_qt.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDataStream>
#include <QDebug>

namespace {

// The payload of one APP marker: its length field counts itself.
constexpr int kMaxMarkerPayload = 65533;
constexpr char kExifSignature[] = {'E', 'x', 'i', 'f', 0, 0};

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

JpegOutputAsset::JpegOutputAsset(const BaseAssetPtr &parent) : OutputAsset(parent), m_codec(std::make_unique<Codec>()) {}

JpegOutputAsset::~JpegOutputAsset()
{
    m_codec->destroy();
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
    m_scanline.reset(new unsigned char[std::size_t(size.width()) * 3]);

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
    c.cinfo.image_width = JDIMENSION(size.width());
    c.cinfo.image_height = JDIMENSION(size.height());
    c.cinfo.input_components = 3;
    c.cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c.cinfo);
    jpeg_set_quality(&c.cinfo, m_quality, TRUE);
    if (m_quality >= 85) {
        c.cinfo.comp_info[0].h_samp_factor = 1;
        c.cinfo.comp_info[0].v_samp_factor = 1;
    }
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

bool JpegOutputAsset::outputScanline(int)
{
    Codec &c = *m_codec;
    if (!c.created || c.failed)
        return false;
    if (setjmp(c.jerr.setjmp_buffer)) {
        c.failed = true;
        return false;
    }
    JSAMPROW row = m_scanline.get();
    return jpeg_write_scanlines(&c.cinfo, &row, 1) == 1;
}

bool JpegOutputAsset::cleanupOutput()
{
    Codec &c = *m_codec;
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

bool JpegOutputAsset::writeOutput(QFile &file)
{
    if (m_data)
        return OutputAsset::writeOutput(file);
    const std::size_t length = size();
    return length > 0 && m_codec->compressor.writeOutput(file) == length;
}

bool JpegOutputAsset::writeOutput(QDataStream &stream)
{
    if (m_data)
        return stream.writeRawData(reinterpret_cast<const char *>(m_data.get()), int(m_size)) == int(m_size);
    const std::size_t length = size();
    return length > 0 && m_codec->compressor.writeOutput(stream) == length;
}
