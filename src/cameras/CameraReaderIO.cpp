// File access of the reader base: opening the file and its TIFF structure, byte ranges, and the
// embedded thumbnail and preview.
#include "CameraReader.h"

#include "BufferedPointer.h"
#include "ExifList.h"
#include "JpegMarkerWalk.h"
#include "MError.h"
#include "MImage.h"
#include "OutsideFile.h"
#include "TiffVersionDevice.h"
#include "Tiffer.h"
#include "tif_qt.h"

#include <QBuffer>
#include <QDebug>
#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>


namespace {

constexpr unsigned short kTag280 = 280;
constexpr unsigned short kExifIfdTag = 34665;
constexpr unsigned short kMakerNoteTag = 37500;

} // namespace

namespace {

// The reader's file opened as every file from outside is (outsidefile::open): a FIFO, a socket or
// a device put at the picture's name is refused with its reason, never waited on or read.
QFile *openOutside(const MString &fileName, outsidefile::Failure &failure)
{
    auto file = std::make_unique<QFile>();
    QString reason;
    if (!outsidefile::open(fileName.qstring(), *file, reason, outsidefile::kAnySize, &failure)) {
        qDebug().noquote() << QStringLiteral("CameraReader: cannot open %1: %2").arg(fileName.qstring(), reason);
        return nullptr;
    }
    return file.release();
}

} // namespace

QFile *CameraReader::openFile() const
{
    outsidefile::Failure failure = outsidefile::Failure::None;
    return openOutside(m_fileName, failure);
}

QFile *CameraReader::openFileForData() const
{
    outsidefile::Failure failure = outsidefile::Failure::None;
    if (QFile *file = openOutside(m_fileName, failure))
        return file;
    // Only a process out of descriptors or memory is no verdict on the file; a file that is not
    // there, may not be read or is no regular file is the file's failure.
    if (failure == outsidefile::Failure::Process)
        THROW_MERROR(QStringLiteral("CameraReader: %1 is there but could not be opened").arg(m_fileName.qstring()),
                     MError::eProcessResources);
    return nullptr;
}

void CameraReader::noteByteOrder(bool littleEndian)
{
    m_byteOrderSwapped = littleEndian != (QSysInfo::ByteOrder == QSysInfo::LittleEndian);
}

tiff *CameraReader::openTiff()
{
    std::unique_ptr<QFile> file(openFile());
    if (!file)
        return nullptr;
    unsigned char header[4];
    if (file->read(reinterpret_cast<char *>(header), 4) != 4)
        return nullptr;
    const bool littleEndian = header[0] == 'I' && header[1] == 'I';
    const quint16 version = littleEndian ? qFromLittleEndian<quint16>(header + 2) : qFromBigEndian<quint16>(header + 2);
    noteByteOrder(littleEndian);

    // Tag 280 of the first directory and the maker note's position, which libtiff does not hand
    // out as stored.
    m_tiffTag280 = 0;
    m_makerNoteOffset = 0;
    try {
        Tiffer structure(*file, 0);
        if (Tiffer::Ifd *first = structure.ifd(0)) {
            first->parse({kTag280, kExifIfdTag}, false);
            m_tiffTag280 = first->value(kTag280).toUInt();
            const unsigned int exifOffset = first->value(kExifIfdTag).toUInt();
            if (exifOffset != 0) {
                Tiffer::Ifd exif(*file, exifOffset, structure.baseOffset(), structure.littleEndian(), 0);
                exif.parse({kMakerNoteTag}, false);
                if (exif.contains(kMakerNoteTag))
                    m_makerNoteOffset = exif.dataOffset(exif.offset(kMakerNoteTag));
            }
        }
    } catch (const MError &error) {
        error.printMessage();
    }

    std::unique_ptr<QIODevice> device;
    if (version == 85)
        device = std::make_unique<TiffVersionDevice>(std::move(file), littleEndian);
    else
        device = std::move(file);
    if (!device->seek(0))
        return nullptr;
    TIFF *handle = TIFFQtOpen(device.get(), m_fileName.local8Bit(), "rm");
    if (!handle && device->seek(0)) {
        // libtiff reads the first directory as an image's and refuses one that lacks the image
        // tags, as Panasonic's does (no ImageLength). Header only, the caller reads the
        // directories it needs as custom directories.
        qDebug().noquote() << QStringLiteral("CameraReader::openTiff: header only for ") + m_fileName.qstring();
        handle = TIFFQtOpen(device.get(), m_fileName.local8Bit(), "rmh");
    }
    if (handle)
        device.release(); // the handle owns it
    return handle;
}

void CameraReader::extractData(TBufferedPointer<unsigned char> &data, qint64 offset, qint64 length, std::ptrdiff_t span)
{
    std::unique_ptr<QFile> file(openFileForData());
    if (!file)
        THROW_MERROR(QStringLiteral("Unable to open device for reading: ") + m_fileName.qstring(), MError::eFileOpen);
    if (offset < 0 || length < 0 || offset > file->size() || length > file->size() - offset)
        THROW_MERROR(QStringLiteral("CameraReader::extractData: the range lies outside the file."), MError::eFileRead);
    data.allocate(std::size_t(length), span);
    const std::ptrdiff_t got = length ? data.readConcurrently(file.get(), offset, std::size_t(length), &m_abort) : 0;
    // The file holds the range, so fewer bytes are the system's failure, or a cancel.
    if (got != length)
        THROW_MERROR(QStringLiteral("CameraReader::extractData: the read of %1 failed: %2")
                         .arg(m_fileName.qstring(), file->errorString()),
                     m_abort ? MError::eFileRead : MError::eProcessResources);
}

bool CameraReader::readRawBytes(TBufferedPointer<unsigned char> &data, qint64 offset, qint64 length, std::ptrdiff_t span)
{
    try {
        extractData(data, offset, length, span);
    } catch (const MError &error) {
        data = TBufferedPointer<unsigned char>();
        if (error.type() == MError::eProcessResources)
            throw;
        error.printMessage();
        return false;
    }
    if (m_abort) {
        data = TBufferedPointer<unsigned char>();
        return false;
    }
    return true;
}

bool CameraReader::readFileRange(qint64 offset, qint64 length, char **data, int *bytes) const
{
    if (!data || !bytes || length <= 0 || length > INT_MAX)
        return false;
    std::unique_ptr<QFile> file(openFile());
    if (!file)
        return false;
    if (offset < 0 || offset > file->size() || length > file->size() - offset || !file->seek(offset)) {
        qDebug().noquote() << QStringLiteral("CameraReader: the range %1 + %2 lies outside %3")
                                  .arg(offset)
                                  .arg(length)
                                  .arg(m_fileName.qstring());
        return false;
    }
    std::unique_ptr<char[]> block(new char[std::size_t(length)]);
    if (file->read(block.get(), length) != length)
        return false;
    *data = block.release();
    *bytes = int(length);
    return true;
}

bool CameraReader::extractJpegPreview(char **data, int *length)
{
    return m_previewLength > 0 && readFileRange(m_previewOffset, m_previewLength, data, length);
}

bool CameraReader::previewIsTheFile()
{
    return false;
}

bool CameraReader::previewInRawData(qint64 &, qint64 &)
{
    return false;
}

bool CameraReader::extractJpegThumb(char **data, int *length)
{
    if (m_thumbLength > 0)
        return readFileRange(m_thumbOffset, m_thumbLength, data, length);
    if (m_thumbLength < 0 || !data || !length)
        return false;
    char *preview = nullptr;
    int previewLength = 0;
    if (!extractJpegPreview(&preview, &previewLength))
        return false;
    std::unique_ptr<char[]> previewBlock(preview);
    unsigned char *thumb = nullptr;
    unsigned int thumbLength = 0;
    if (!createThumbJpegFromJpegMem(&thumb, thumbLength, reinterpret_cast<unsigned char *>(preview),
                                    unsigned(previewLength)))
        return false;
    std::unique_ptr<unsigned char[]> thumbBlock(thumb);
    auto *copy = new char[thumbLength];
    std::memcpy(copy, thumb, thumbLength);
    *data = copy;
    *length = int(thumbLength);
    return true;
}

bool CameraReader::createThumbJpegFromJpegMem(unsigned char **thumb, unsigned int &thumbLength, unsigned char *jpeg,
                                              unsigned int jpegLength)
{
    if (!thumb || !jpeg || jpegLength == 0 || jpegLength > unsigned(INT_MAX))
        return false;
    QByteArray view = QByteArray::fromRawData(reinterpret_cast<const char *>(jpeg), qsizetype(jpegLength));
    QBuffer buffer(&view);
    if (!buffer.open(QIODevice::ReadOnly))
        return false;
    const JpegMarkerWalk walk(buffer);
    if (!walk.isJpeg() || walk.width() <= 0 || walk.height() <= 0)
        return false;
    // The largest DCT scale that keeps the longer side at the thumbnail size or more: libjpeg
    // then decodes only a fraction of each block.
    const int longer = std::max(walk.width(), walk.height());
    int denominator = 8;
    while (denominator > 1 && longer / denominator < kThumbnailMinimumSide)
        denominator /= 2;
    // Decoded and encoded line by line: a buffer of the whole frame, its pads and copies were
    // most of a small JPEG's import.
    int length = 0;
    unsigned char *encoded = MImage::transcodeJpegMemory(jpeg, int(jpegLength), denominator, 85, length);
    if (!encoded || length <= 0) {
        delete[] encoded;
        return false;
    }
    *thumb = encoded;
    thumbLength = unsigned(length);
    return true;
}

ExifList *CameraReader::readTiffStructureExif() const
{
    const std::unique_ptr<QFile> file(openFile());
    if (!file)
        return nullptr;
    auto exif = std::make_unique<ExifList>();
    try {
        Tiffer structure(*file, 0);
        exif->loadExif(structure);
    } catch (const MError &error) {
        // What was read before the fault stays.
        qDebug().noquote() << m_qualName.qstring() + QStringLiteral(": the metadata of ") + m_fileName.qstring() +
                                  QStringLiteral(" end early");
        error.printMessage();
    }
    return exif.release();
}
