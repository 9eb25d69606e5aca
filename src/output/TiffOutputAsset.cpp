/*
 * Streams an RGB image into a temporary file through libtiff, whose reads and writes go through
 * callbacks to a block writer. setupOutput() opens the file, the block writer and the TIFF handle
 * in that order and sets the tags; outputScanline() then writes each line from m_scanline,
 * cleanupOutput() flushes and closes the handle, and streamedFile() finishes the block writer and
 * hands out the file. Teardown goes the other way round, because closing the handle can still
 * write through the block writer, which works on the file's handle. m_writeFailed and
 * m_linesWritten carry the fate of the lines to cleanupOutput().
 */
#include "TiffOutputAsset.h"

#include "BlockFileWriter.h"
#include "ExifList.h"
#include "FileUtils.h"
#include "OptionList.h"
#include "TiffFieldInfo.h"

#include <QDebug>

#include <tiffio.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

// libtiff's view of the block writer: a file position of its own over the writer's bytes.
struct BlockClient {
    BlockFileWriter *writer;
    // The writer takes an explicit offset with each call, while libtiff seeks and then reads or
    // writes where it stands, so the place is kept here.
    long long position = 0;
};

BlockClient *blockClient(thandle_t handle)
{
    return static_cast<BlockClient *>(handle);
}

tmsize_t blockRead(thandle_t handle, void *buffer, tmsize_t size)
{
    BlockClient *client = blockClient(handle);
    const long long n = size > 0 ? client->writer->read(client->position, static_cast<char *>(buffer), std::size_t(size)) : 0;
    client->position += n;
    return tmsize_t(n);
}

// Answers the full size or -1, never a partial count; the position moves only when the writer took
// the bytes.
tmsize_t blockWrite(thandle_t handle, void *buffer, tmsize_t size)
{
    BlockClient *client = blockClient(handle);
    if (size < 0 || !client->writer->write(client->position, static_cast<const char *>(buffer), std::size_t(size)))
        return -1;
    client->position += size;
    return size;
}

toff_t blockSeek(thandle_t handle, toff_t offset, int whence)
{
    BlockClient *client = blockClient(handle);
    // toff_t is unsigned, so a step backwards arrives as a huge number and has to be made signed
    // again: at position 100, SEEK_CUR by -20 gives 80. A refused seek leaves the position alone.
    const long long signedOffset = static_cast<long long>(offset);
    long long target = client->position;
    switch (whence) {
    case SEEK_SET: target = signedOffset; break;
    case SEEK_CUR: target = client->position + signedOffset; break;
    case SEEK_END: target = client->writer->size() + signedOffset; break;
    default: return toff_t(-1);
    }
    if (target < 0)
        return toff_t(-1);
    client->position = target;
    return toff_t(target);
}

int blockClose(thandle_t handle)
{
    // The TIFF handle owns the client and frees it through this callback; the block writer belongs
    // to the asset and stays.
    delete blockClient(handle);
    return 0;
}

toff_t blockSize(thandle_t handle)
{
    return toff_t(blockClient(handle)->writer->size());
}

int blockMap(thandle_t, void **, toff_t *)
{
    // Zero tells libtiff that the file cannot be mapped, so it reads through blockRead() instead.
    return 0;
}

void blockUnmap(thandle_t, void *, toff_t) {}

} // namespace

TiffOutputAsset::TiffOutputAsset(const BaseAssetPtr &parent) : OutputAsset(parent) {}

TiffOutputAsset::~TiffOutputAsset()
{
    closeTiff();
    m_blocks.reset();
    m_file.discard();
}

void TiffOutputAsset::closeTiff()
{
    if (m_tif)
        TIFFClose(m_tif);
    // Cleared so that a later call, such as abandonOutput() after cleanupOutput(), finds nothing
    // to close.
    m_tif = nullptr;
}

// Has to be asked while m_blocks still exists; after its reset only the fallback is left.
QString TiffOutputAsset::writeReason(const QString &fallback) const
{
    const QString reason = m_blocks ? m_blocks->reason() : QString();
    return reason.isEmpty() ? fallback : reason;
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
        logFailure(reason);
        return false;
    }
    m_blocks = std::make_unique<BlockFileWriter>(m_file.handle());
    // Owned here until the open succeeds: libtiff does not call the close callback for a handle it
    // could not make, hence the delete below.
    auto *client = new BlockClient{m_blocks.get()};
    m_tif = TIFFClientOpen(m_filename.qstring().toLocal8Bit().constData(), "wl", client, blockRead, blockWrite, blockSeek,
                           blockClose, blockSize, blockMap, blockUnmap);
    if (!m_tif) {
        delete client;
        m_blocks.reset();
        m_file.discard();
        logFailure(QStringLiteral("the TIFF file could not be started"));
        return false;
    }
    m_writeFailed = false;
    m_linesWritten = 0;
    TIFFSetField(m_tif, TIFFTAG_COMPRESSION, int(COMPRESSION_NONE));
    // libtiff refuses a tag it has no definition for, so the extra fields are registered before
    // any of them can be set.
    TIFFMergeFieldInfo(m_tif, xtiffFieldInfo, kXtiffFieldCount);
    const QSize size = outputSize();
    m_scanline.reset(new unsigned char[std::size_t(size.width()) * 6]);
    setTags(size.width(), size.height());
    return true;
}

// Runs before the first line, as libtiff fixes the layout tags once image data is written.
void TiffOutputAsset::setTags(int width, int height)
{
    // TIFFSetField is variadic and converts nothing, so each value is cast to the type libtiff
    // reads for that tag.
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
        // libtiff copies the string during the call, so the temporary byte array need only last
        // for the statement.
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
            // Counted from the whole block with the skipped 26 bytes, plus three, so the buffer
            // outsizes the copied data and its tail stays zero: a block of 100 bytes gives 28
            // longs (112 bytes) for 74 bytes copied.
            const int count = (n + 3) / 4 + 3;
            std::vector<uint32_t> longs(std::size_t(count), 0);
            std::memcpy(longs.data(), block.constData() + 26, std::size_t(n - 26));
            // The count must be in units of the type the field is registered with: 28 for longs in
            // the example above, 112 for bytes.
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

// Expects the line's pixels in m_scanline already. After one failure every later line is refused
// without reaching libtiff.
bool TiffOutputAsset::outputScanline(int line)
{
    if (!m_tif || m_writeFailed)
        return false;
    if (TIFFWriteScanline(m_tif, m_scanline.get(), uint32_t(line), 0) >= 0)
        ++m_linesWritten;
    else
        m_writeFailed = true;
    return !m_writeFailed;
}

void TiffOutputAsset::abandonOutput()
{
    closeTiff();
    if (m_blocks)
        m_blocks->abandon();
    m_blocks.reset();
    m_file.discard();
}

bool TiffOutputAsset::cleanupOutput()
{
    if (!m_tif)
        return false;
    // An output that stopped before its last line (a failed tile) leaves no file either.
    const bool written = !m_writeFailed && m_linesWritten == outputSize().height() && TIFFFlush(m_tif) != 0;
    // Fetched now because abandonOutput() drops the block writer that knows the reason.
    const QString reason = writeReason(QStringLiteral("the image could not be written"));
    closeTiff();
    if (!written) {
        abandonOutput();
        logFailure(reason);
        return false;
    }
    // The block writer and the file stay open for streamedFile().
    return true;
}

bool TiffOutputAsset::streamedFile(PendingOutputFile *&file, QString &reason)
{
    file = &m_file;
    if (!m_blocks || !m_file.isOpen()) {
        reason = QStringLiteral("the image could not be written");
        return false;
    }
    // Blocks may still be on their way to the disk when the encoding ends, so a late write error
    // shows up here and not in cleanupOutput().
    const bool written = m_blocks->finish(reason);
    m_blocks.reset();
    return written;
}
