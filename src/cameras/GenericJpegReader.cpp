#include "GenericJpegReader.h"

#include "CameraReaderFactory.h"
#include "CanonLensModel.h"
#include "ExifList.h"
#include "Globals.h"
#include "JpegMarkerWalk.h"
#include "JpegMultiPicture.h"
#include "JpegStreamEnd.h"
#include "TiffOnBytes.h"

#include <QBuffer>
#include <QDebug>
#include <QFile>

#include <algorithm>
#include <memory>

namespace {

class GenericJpegFactory : public CameraReaderFactoryInstance
{
public:
    CameraReader *factory(const MString &fileName) override { return new GenericJpegReader(fileName); }
    MString extension() const override { return MString(".JPG"); }
    MString extension1() const override { return MString(".JPEG"); }
    MString fileFilter() const override { return MString("JPEG Images (*.jpg *.JPG *.jpeg *.JPEG)"); }
    MString qualName() const override { return MString("GenericJpeg"); }
};

GenericJpegFactory s_genericJpegFactory;

} // namespace

GenericJpegReader::GenericJpegReader(const MString &fileName) : RenderedFileReader(fileName, "GenericJpeg") {}

GenericJpegReader::~GenericJpegReader() = default;

MString GenericJpegReader::fileType() const
{
    return MString("JPEG");
}

bool GenericJpegReader::extractRawData(TBufferedPointer<unsigned char> &data)
{
    const qint64 length = streamExtent();
    if (length <= 0) {
        qDebug().noquote() << QStringLiteral("GenericJpegReader: no JPEG stream to read in ") + m_fileName.qstring();
        return false;
    }
    // No span: the decompressor takes the strips as they come.
    return readRawBytes(data, 0, length, 0);
}

bool GenericJpegReader::extractJpegPreview(char **data, int *length)
{
    parseFile();
    if (!m_largeThumbnail)
        m_previewLength = streamExtent();
    return CameraReader::extractJpegPreview(data, length);
}

qint64 GenericJpegReader::streamExtent()
{
    parseFile();
    if (m_streamExtent >= 0)
        return m_streamExtent;
    m_streamExtent = 0;
    if (m_scanStart <= 0)
        return 0;
    std::unique_ptr<QFile> file(openFile());
    if (!file)
        return 0;
    // What the file's size says is only an upper bound: bytes after the stream (holes, another
    // program's trailer) are no part of the picture, and a stream without its end is read no
    // further than its frame's samples could take.
    const qint64 bound = std::min(file->size(), m_scanStart + jpegStreamBound(width(), height(), m_components));
    const qint64 end = jpegStreamEnd(*file, m_scanStart, bound);
    m_streamExtent = end > 0 ? end : bound;
    // A large thumbnail stored after the main picture is part of the raw data its preview is
    // cut from.
    if (m_largeThumbnail)
        m_streamExtent = std::max(m_streamExtent, std::min(file->size(), m_previewOffset + m_previewLength));
    return m_streamExtent;
}

void GenericJpegReader::readStructure()
{
    std::unique_ptr<QFile> file(openFile());
    if (!file)
        return;
    const JpegMarkerWalk walk(*file);
    if (!walk.isJpeg()) {
        qDebug().noquote() << QStringLiteral("GenericJpegReader: not a JPEG file: ") + m_fileName.qstring();
        return;
    }
    if (!walk.complete())
        qDebug().noquote() << QStringLiteral("GenericJpegReader: %1 (%2)").arg(walk.error(), m_fileName.qstring());
    if (walk.width() > 0 && walk.height() > 0)
        setRenderedImageSize(walk.width(), walk.height());
    m_components = walk.components();
    if (walk.complete() && !walk.segments().isEmpty() && walk.segments().last().marker == 0xDA)
        m_scanStart = walk.segments().last().payload + walk.segments().last().length;
    if (!walk.exifBlock(m_exifPosition, m_exifLength))
        m_exifPosition = m_exifLength = 0;
    m_xmpPacket = walk.xmpPacket();
    setEmbeddedProfile(walk.iccProfile());
    // The camera's own rendering of the picture at a fraction of its pixels is a stand-in worth
    // its read; the file itself is none (its decode is the version's first frame).
    const jpegmultipicture::LargeThumbnail thumbnail = jpegmultipicture::findLargeThumbnail(*file, walk);
    m_largeThumbnail = thumbnail.found();
    m_previewOffset = m_largeThumbnail ? thumbnail.position : 0;
    // Without one the preview is the stream itself, whose end is found when it is first read.
    m_previewLength = m_largeThumbnail ? thumbnail.length : 0;
}

bool GenericJpegReader::previewIsTheFile()
{
    parseFile();
    return !m_largeThumbnail;
}

bool GenericJpegReader::previewInRawData(qint64 &offset, qint64 &length)
{
    parseFile();
    if (!m_largeThumbnail)
        return false;
    offset = m_previewOffset;
    length = m_previewLength;
    return true;
}

ExifList *GenericJpegReader::readExif()
{
    parseFile();
    if (m_exifLength <= 0) {
        qDebug().noquote() << QStringLiteral("GenericJpegReader: no EXIF block in ") + m_fileName.qstring();
        // A picture without one (a scan, a file saved by a program that drops metadata) is still
        // a picture to catalogue: it gets an empty list. Only a file whose frame was never found
        // has none.
        return rawClipRect().isEmpty() ? nullptr : new ExifList;
    }
    std::unique_ptr<QFile> file(openFile());
    if (!file || !file->seek(m_exifPosition))
        return nullptr;
    const QByteArray block = file->read(m_exifLength);
    if (block.size() != m_exifLength)
        return nullptr;

    // Header only: the EXIF block's first directory describes no image that libtiff would open.
    TIFF *handle = openTiffOnBytes(block, m_fileName.local8Bit(), "rh");
    if (!handle) {
        // A damaged block (bit rot in its header) takes nothing from the picture, which decodes
        // whole: it is catalogued as a picture without metadata.
        qDebug().noquote() << QStringLiteral("GenericJpegReader: the EXIF block cannot be read in ") +
                                  m_fileName.qstring();
        return new ExifList;
    }
    auto exif = std::make_unique<ExifList>();
    exif->loadExifCommon(handle);
    // A Canon body that wrote no EXIF lens model (those from before EXIF had the field) names the
    // lens in its maker note, as in its raws; another maker's tag 0x0095 means something else.
    bool found = false;
    const bool canon = exif->getString(QStringLiteral("TIFFTAG_MAKE"), 0, found).qstring().trimmed().startsWith(
        QLatin1String("Canon"), Qt::CaseInsensitive);
    if (canon && exif->getString(QStringLiteral("TIFFTAG_LENS"), 0, found).isEmpty()) {
        QBuffer device;
        device.setData(block);
        if (device.open(QIODevice::ReadOnly)) {
            const QString lens = canonLensModel(device, 0);
            if (!lens.isEmpty())
                exif->setString(QStringLiteral("TIFFTAG_LENS"), 0, lens);
        }
    }
    takeExifThumbnail(*exif, m_exifPosition);
    return exif.release();
}

MString GenericJpegReader::defaultProfile() const
{
    return globals ? globals->defaultJPEGProfile() : CameraReader::defaultProfile();
}
