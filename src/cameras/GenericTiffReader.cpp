#include "GenericTiffReader.h"

#include "CameraReaderFactory.h"
#include "ExifList.h"
#include "Globals.h"
#include "MError.h"
#include "Tiffer.h"

#include <QDebug>
#include <QFile>

#include <memory>

namespace {

class GenericTiffFactory : public CameraReaderFactoryInstance
{
public:
    CameraReader *factory(const MString &fileName) override { return new GenericTiffReader(fileName); }
    MString extension() const override { return MString(".TIF"); }
    MString extension1() const override { return MString(".TIFF"); }
    MString fileFilter() const override { return MString("TIFF Images (*.tif *.TIF *.tiff *.TIFF)"); }
    MString qualName() const override { return MString("GenericTiff"); }
};

GenericTiffFactory s_genericTiffFactory;

constexpr unsigned short kImageWidthTag = 256;
constexpr unsigned short kImageLengthTag = 257;
constexpr unsigned short kBitsPerSampleTag = 258;
constexpr unsigned short kXmpTag = 700;
constexpr unsigned short kIccProfileTag = 34675;

// A SHORT or LONG entry's first value, single or in an array.
unsigned int firstNumber(Tiffer::Ifd &directory, unsigned short tag)
{
    if (!directory.contains(tag))
        return 0;
    if (directory.value(tag).isValid())
        return directory.value(tag).toUInt();
    QByteArray values;
    directory.read(tag, values, true);
    const int type = directory.tagData().value(tag)->type();
    if (type == Tiffer::kUShort && values.size() >= 2)
        return Tiffer::data16u(values)[0];
    if (type == Tiffer::kUInt && values.size() >= 4)
        return Tiffer::data32u(values)[0];
    return 0;
}

} // namespace

GenericTiffReader::GenericTiffReader(const MString &fileName) : RenderedFileReader(fileName, "GenericTiff") {}

GenericTiffReader::~GenericTiffReader() = default;

MString GenericTiffReader::fileType() const
{
    return MString("TIFF");
}

void GenericTiffReader::readStructure()
{
    std::unique_ptr<QFile> file(openFile());
    if (!file)
        return;
    try {
        Tiffer structure(*file, 0);
        Tiffer::Ifd *first = structure.ifd(0);
        if (!first)
            return;
        first->parse({kImageWidthTag, kImageLengthTag, kBitsPerSampleTag, kXmpTag, kIccProfileTag}, false);
        const unsigned int width = firstNumber(*first, kImageWidthTag);
        const unsigned int height = firstNumber(*first, kImageLengthTag);
        if (width > 0 && height > 0 && width <= 65535 && height <= 65535)
            setRenderedImageSize(int(width), int(height));
        const unsigned int bits = firstNumber(*first, kBitsPerSampleTag);
        if (bits > 0 && bits <= 32)
            m_bitDepth = int(bits);
        QByteArray xmp;
        if (first->read(kXmpTag, xmp, false) > 0)
            m_xmpPacket = xmp;
        QByteArray profile;
        if (first->read(kIccProfileTag, profile, false) > 0)
            setEmbeddedProfile(profile);
    } catch (const MError &error) {
        qDebug().noquote() << QStringLiteral("GenericTiffReader: ") + m_fileName.qstring();
        error.printMessage();
    }
}

ExifList *GenericTiffReader::readExif()
{
    parseFile();
    auto exif = std::make_unique<ExifList>();
    if (exif->loadExif(m_fileName) != 0) {
        qDebug().noquote() << QStringLiteral("GenericTiffReader: no metadata read from ") + m_fileName.qstring();
        return nullptr;
    }
    takeExifThumbnail(*exif, 0);
    return exif.release();
}

MString GenericTiffReader::defaultProfile() const
{
    return globals ? globals->defaultTIFFProfile() : CameraReader::defaultProfile();
}
