#include "TiffOutputAsset.h"

#include "ExifList.h"
#include "FileUtils.h"
#include "OptionList.h"
#include "ResourceManager.h"
#include "TiffFieldInfo.h"
#include "tif_qt.h"

#include <QDebug>

#include <cerrno>
#include <cstring>
#include <vector>

TiffOutputAsset::TiffOutputAsset(const BaseAssetPtr &parent) : OutputAsset(parent) {}

TiffOutputAsset::~TiffOutputAsset()
{
    closeTiff();
    m_file.discard();
}

TMResource *TiffOutputAsset::resource() const
{
    return ResourceManager::io();
}

void TiffOutputAsset::closeTiff()
{
    if (m_tif)
        TIFFClose(m_tif);
    m_tif = nullptr;
}

bool TiffOutputAsset::setupOutput()
{
    MString name = m_filename;
    if (!overwrite()) {
        name = uniqueName(m_filename);
        if (name.qstring() != m_filename.qstring()) {
            logCollision(m_filename, name);
            m_filename = name;
        }
    }
    QString reason;
    if (!m_file.open(name, reason)) {
        qDebug().noquote() << QStringLiteral("Couldn't open file for writing ") + m_filename.qstring() + QStringLiteral(": ") + reason;
        return false;
    }
    m_tif = TIFFQtOpenBorrowed(&m_file.device(), m_filename.qstring().toLocal8Bit().constData(), "wl");
    if (!m_tif) {
        m_file.discard();
        return false;
    }
    m_writeFailed = false;
    m_writeError.clear();
    m_linesWritten = 0;
    TIFFSetField(m_tif, TIFFTAG_COMPRESSION, int(COMPRESSION_NONE));
    TIFFMergeFieldInfo(m_tif, xtiffFieldInfo, kXtiffFieldCount);
    const QSize size = outputSize();
    m_scanline.reset(new unsigned char[std::size_t(size.width()) * 6]);
    setTags(size.width(), size.height());
    return true;
}

void TiffOutputAsset::setTags(int width, int height)
{
    TIFFSetField(m_tif, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(m_tif, TIFFTAG_IMAGELENGTH, uint32_t(height));
    TIFFSetField(m_tif, TIFFTAG_BITSPERSAMPLE, m_16Bit ? 16 : 8);
    TIFFSetField(m_tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(m_tif, TIFFTAG_PLANARCONFIG, int(PLANARCONFIG_CONTIG));
    TIFFSetField(m_tif, TIFFTAG_PHOTOMETRIC, int(PHOTOMETRIC_RGB));
    TIFFSetField(m_tif, TIFFTAG_COMPRESSION, int(COMPRESSION_NONE));
    TIFFSetField(m_tif, TIFFTAG_ORIENTATION, int(ORIENTATION_TOPLEFT));
    TIFFSetField(m_tif, TIFFTAG_ROWSPERSTRIP, uint32_t(1));
    if (m_dpi != 0) {
        TIFFSetField(m_tif, TIFFTAG_XRESOLUTION, double(m_dpi));
        TIFFSetField(m_tif, TIFFTAG_YRESOLUTION, double(m_dpi));
        TIFFSetField(m_tif, TIFFTAG_RESOLUTIONUNIT, int(RESUNIT_INCH));
    }
    const QByteArray icc = outputProfileData();
    if (!icc.isEmpty())
        TIFFSetField(m_tif, TIFFTAG_ICCPROFILE, uint32_t(icc.size()), icc.constData());
    ExifList *exif = exifList();
    const OptionList *options = settingsOptions();
    if (exif && m_embedExif) {
        TIFFSetField(m_tif, TIFFTAG_MAKE, exif->getString(QStringLiteral("TIFFTAG_MAKE")).qstring().toLatin1().constData());
        TIFFSetField(m_tif, TIFFTAG_MODEL, exif->getString(QStringLiteral("TIFFTAG_MODEL")).qstring().toLatin1().constData());
        if (options)
            exif->outputExifIFD(m_tif, false, outputIsSrgb());
    }
    if (exif && options && m_embedIPTC && exif->groupPresent(QStringLiteral("IPTC"), 0)) {
        // The IPTC-IIM records after the Photoshop header and the resource header, as LONGs.
        const QByteArray block = exif->encodeIPTC();
        const int n = int(block.size());
        if (n > 26) {
            const int count = (n + 3) / 4 + 3;
            std::vector<uint32_t> longs(std::size_t(count), 0);
            std::memcpy(longs.data(), block.constData() + 26, std::size_t(n - 26));
            const TIFFField *field = TIFFFieldWithTag(m_tif, TIFFTAG_RICHTIFFIPTC);
            if (field && TIFFFieldDataType(field) == TIFF_LONG)
                TIFFSetField(m_tif, TIFFTAG_RICHTIFFIPTC, uint32_t(count), longs.data());
            else
                TIFFSetField(m_tif, TIFFTAG_RICHTIFFIPTC, uint32_t(count * 4), longs.data());
        }
    }
    const QByteArray copyright = copyrightText();
    if (!copyright.isEmpty())
        TIFFSetField(m_tif, TIFFTAG_COPYRIGHT, copyright.constData());
    if (exif && options && m_embedXMP) {
        QByteArray packet = xmpPacket();
        // An even byte count, as the tag's readers expect.
        if (packet.size() % 2 != 0)
            packet.append(' ');
        if (!packet.isEmpty())
            TIFFSetField(m_tif, TIFFTAG_XMLPACKET, uint32_t(packet.size()), packet.constData());
    }
}

bool TiffOutputAsset::outputScanline(int line)
{
    if (!m_tif || m_writeFailed)
        return false;
    errno = 0;
    if (TIFFWriteScanline(m_tif, m_scanline.get(), uint32_t(line), 0) >= 0) {
        ++m_linesWritten;
    } else {
        const int cause = errno;
        m_writeFailed = true;
        // libtiff's next seek clears the file's error, so the reason is taken now.
        m_writeError = m_file.device().error() != QFileDevice::NoError || cause == 0
                           ? m_file.device().errorString()
                           : QString::fromLocal8Bit(std::strerror(cause));
    }
    return !m_writeFailed;
}

void TiffOutputAsset::abandonOutput()
{
    closeTiff();
    m_file.discard();
}

bool TiffOutputAsset::cleanupOutput()
{
    if (!m_tif)
        return false;
    // An output that stopped before its last line (a failed tile) leaves no file either.
    bool written = !m_writeFailed && m_linesWritten == outputSize().height() && TIFFFlush(m_tif) != 0;
    QString reason;
    if (!written)
        reason = m_file.device().error() != QFileDevice::NoError ? m_file.device().errorString()
                 : m_writeError.isEmpty()                          ? QStringLiteral("the image could not be written")
                                                                   : m_writeError;
    closeTiff();
    MString finalPath;
    written = written && m_file.finish(m_filename, overwrite(), finalPath, reason);
    if (!written) {
        m_file.discard();
        logFailure(reason);
        return false;
    }
    if (finalPath.qstring() != m_filename.qstring()) {
        logCollision(m_filename, finalPath);
        m_filename = finalPath;
    }
    return true;
}
