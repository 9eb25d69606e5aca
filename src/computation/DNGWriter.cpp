#include "DNGWriter.h"

#include "BufferedPointer.h"
#include "CameraReader.h"
#include "CameraReaderAsset.h"
#include "CheckedSave.h"
#include "ExifAsset.h"
#include "ExifList.h"
#include "ImageMasterAsset.h"
#include "MAssert.h"
#include "MError.h"
#include "RawDataAsset.h"
#include "TMMangler.h"
#include "TiffFieldInfo.h"
#include "tif_qt.h"

#include <QDateTime>
#include <QDebug>
#include <QFileInfo>
#include <QSaveFile>
#include <QSysInfo>

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace {

// What one DNG holds, taken from the reader under its lock.
struct DngContent
{
    tag_dngcamerainfo record;
    int width = 0;
    int height = 0;
    CameraReader::SensorLevels levels;
    QRect clip;
    int grx = -1;
    int gry = -1;
    bool bigEndian = false;
    TBufferedPointer<unsigned short> samples;
    // The master's metadata, which the export carries so that a re-import is dated and
    // identified; null when the master has none.
    const ExifList *exif = nullptr;
    QString sourcePath;
};

// The master's Make, Model and EXIF and GPS directories (date, exposure, ISO, focal length,
// position). DateTime is the source's own, else its time of capture, else the time the source
// file last changed, never the time of writing, so that exporting one master twice writes the
// same file.
void setDngMetadata(TIFF *tiff, const ExifList &exif, const QString &sourcePath)
{
    QDateTime written;
    for (const char *key : {"TIFFTAG_DATETIME", "TIFFTAG_ORIGINALDATETIME"})
        if (!written.isValid() && exif.contains(QLatin1String(key), 0))
            written = QDateTime::fromString(exif.getString(QLatin1String(key)).qstring().trimmed(),
                                            QStringLiteral("yyyy:MM:dd HH:mm:ss"));
    if (!written.isValid())
        written = QFileInfo(sourcePath).lastModified();
    if (!exif.outputExifIFD(tiff, false, false, written))
        qDebug("DNGWriter::run() - the EXIF directories could not be written");
}

// Sets a tag of numbers in the form libtiff's own description of the tag asks for (it knows the
// DNG tags, and the program's field table adds only those it does not): with or without a count
// of 16 or 32 bits, one value by value, several by pointer, in the width it stores them in.
void setDngNumbers(TIFF *tiff, uint32_t tag, const std::vector<double> &values)
{
    const TIFFField *field = TIFFFieldWithTag(tiff, tag);
    if (!field || values.empty())
        return;
    const TIFFDataType type = TIFFFieldDataType(field);
    const int size = TIFFFieldSetGetSize(field);
    const bool real = type == TIFF_RATIONAL || type == TIFF_SRATIONAL || type == TIFF_FLOAT || type == TIFF_DOUBLE;
    std::vector<double> doubles;
    std::vector<float> floats;
    std::vector<uint8_t> bytes;
    std::vector<uint16_t> shorts;
    std::vector<uint32_t> longs;
    const void *data = nullptr;
    if (real && size == 8) {
        doubles = values;
        data = doubles.data();
    } else if (real) {
        floats.assign(values.begin(), values.end());
        data = floats.data();
    } else if (size == 1) {
        for (double v : values)
            bytes.push_back(uint8_t(std::clamp(v, 0.0, 255.0)));
        data = bytes.data();
    } else if (size == 2) {
        for (double v : values)
            shorts.push_back(uint16_t(std::clamp(v, 0.0, 65535.0)));
        data = shorts.data();
    } else {
        for (double v : values)
            longs.push_back(uint32_t(std::clamp(v, 0.0, 4294967295.0)));
        data = longs.data();
    }
    const uint32_t count = uint32_t(values.size());
    if (TIFFFieldPassCount(field)) {
        if (TIFFFieldSetGetCountSize(field) == 4)
            TIFFSetField(tiff, tag, count, data);
        else
            TIFFSetField(tiff, tag, int(count), data);
    } else if (count == 1 && TIFFFieldWriteCount(field) == 1) {
        if (real)
            TIFFSetField(tiff, tag, values[0]);
        else if (size == 4)
            TIFFSetField(tiff, tag, longs[0]);
        else
            TIFFSetField(tiff, tag, int(size == 1 ? bytes[0] : shorts[0]));
    } else {
        TIFFSetField(tiff, tag, data);
    }
}

// The black levels as the strip's 2 x 2 colour-filter cells hold them; one level when the four
// agree.
void setDngBlackLevels(TIFF *tiff, const DngContent &content)
{
    const unsigned int *black = content.levels.black;
    if (std::all_of(black, black + 4, [black](unsigned int level) { return level == black[0]; })) {
        setDngNumbers(tiff, 50714, {double(black[0])});
        return;
    }
    std::vector<double> cells;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            cells.push_back(double(black[CameraReader::cfaChannel(x, y, content.grx, content.gry)]));
    setDngNumbers(tiff, 50713, {2, 2});
    setDngNumbers(tiff, 50714, cells);
}

void setDngMatrix(TIFF *tiff, uint32_t matrixTag, uint32_t illuminantTag, uint8_t rows, uint8_t columns,
                  const std::vector<float> &matrix, uint32_t illuminant)
{
    if (rows == 0 || columns == 0 || matrix.size() != std::size_t(rows) * columns)
        return;
    setDngNumbers(tiff, matrixTag, std::vector<double>(matrix.begin(), matrix.end()));
    setDngNumbers(tiff, illuminantTag, {double(illuminant)});
}

void setDngTags(TIFF *tiff, const DngContent &content)
{
    const tag_dngcamerainfo &record = content.record;
    TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, uint32_t(0));
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(content.width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(content.height));
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(content.height));
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, int(COMPRESSION_NONE));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, int(PHOTOMETRIC_CFA));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, int(PLANARCONFIG_CONTIG));
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, int(record.orientation >= 1 && record.orientation <= 8 ? record.orientation : 1));
    TIFFSetField(tiff, TIFFTAG_XRESOLUTION, 72.0);
    TIFFSetField(tiff, TIFFTAG_YRESOLUTION, 72.0);
    TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, int(RESUNIT_INCH));
    // The pattern of the reader's phase at the strip's origin: a record copied from a DNG
    // holds its pattern at that file's active area, which need not be the raster's origin.
    std::vector<double> pattern;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            pattern.push_back(CameraReader::cfaColourCode(CameraReader::cfaChannel(x, y, content.grx, content.gry)));
    setDngNumbers(tiff, 33421, {2, 2});
    setDngNumbers(tiff, 33422, pattern);

    setDngNumbers(tiff, 50706, std::vector<double>(record.dngVersion.begin(), record.dngVersion.end()));
    TIFFSetField(tiff, 50708, record.uniqueCameraModel.qstring().toLocal8Bit().constData());
    setDngBlackLevels(tiff, content);
    setDngNumbers(tiff, 50717, {double(content.levels.white)});
    const QRect raster(0, 0, content.width, content.height);
    if (content.clip.isValid() && raster.contains(content.clip)) {
        setDngNumbers(tiff, 50719, {double(content.clip.x()), double(content.clip.y())});
        setDngNumbers(tiff, 50720, {double(content.clip.width()), double(content.clip.height())});
    }
    setDngMatrix(tiff, 50721, 50778, record.colorMatrix1Rows, record.colorMatrix1Columns, record.colorMatrix1,
                 record.calibrationIlluminant1);
    setDngMatrix(tiff, 50722, 50779, record.colorMatrix2Rows, record.colorMatrix2Columns, record.colorMatrix2,
                 record.calibrationIlluminant2);
    // The unit's calibrations and analog balance go with the matrices and the neutral, which
    // they take to the camera's samples; the identity and unit gains are what their absence says.
    for (const auto &[tag, calibration] : {std::pair{50723u, &record.cameraCalibration1}, std::pair{50724u, &record.cameraCalibration2}})
        if (calibration->size() == 9)
            setDngNumbers(tiff, tag, std::vector<double>(calibration->begin(), calibration->end()));
    if (std::any_of(record.analogBalance.begin(), record.analogBalance.end(), [](float gain) { return gain != 1.0f; }))
        setDngNumbers(tiff, 50727, std::vector<double>(record.analogBalance.begin(), record.analogBalance.end()));
    setDngNumbers(tiff, 50728, std::vector<double>(record.asShotNeutral.begin(), record.asShotNeutral.end()));
}

// The samples, row by row, two bytes each in the DNG's byte order.
std::vector<uint8_t> dngStrip(const DngContent &content)
{
    const std::size_t width = std::size_t(content.width);
    std::vector<uint8_t> strip(width * std::size_t(content.height) * 2);
    TBufferedPointer<unsigned short> samples = content.samples;
    uint8_t *out = strip.data();
    for (int y = 0; y < content.height; ++y) {
        samples.seekSpan(std::size_t(y));
        const unsigned short *row = samples;
        for (std::size_t x = 0; x < width; ++x, out += 2) {
            const unsigned short v = row[x];
            out[content.bigEndian ? 0 : 1] = uint8_t(v >> 8);
            out[content.bigEndian ? 1 : 0] = uint8_t(v);
        }
    }
    return strip;
}

// Writes the DNG through a QSaveFile; false, with a debug line, when it is not complete.
bool writeDng(const QString &path, const DngContent &content)
{
    const std::vector<uint8_t> strip = dngStrip(content);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qDebug("Tiff FDOpen Failed");
        return false;
    }
    TIFF *tiff = TIFFQtOpenBorrowed(&file, path.toLocal8Bit().constData(), content.bigEndian ? "wb" : "wl");
    if (!tiff) {
        qDebug("Tiff FDOpen Failed");
        return false;
    }
    TIFFMergeFieldInfo(tiff, xtiffFieldInfo, kXtiffFieldCount);
    setDngTags(tiff, content);
    if (content.exif)
        setDngMetadata(tiff, *content.exif, content.sourcePath);
    const bool stripWritten = TIFFWriteRawStrip(tiff, 0, const_cast<uint8_t *>(strip.data()), tmsize_t(strip.size())) ==
                              tmsize_t(strip.size());
    const bool flushed = stripWritten && TIFFFlush(tiff) != 0;
    TIFFClose(tiff);
    if (!flushed) {
        qDebug().noquote() << QStringLiteral("DNGWriter::run() - cannot write") << path;
        return false;
    }
    QString error;
    if (!checkedsave::commit(file, error)) {
        qDebug().noquote() << QStringLiteral("DNGWriter::run() - cannot write") << path << error;
        return false;
    }
    return true;
}

} // namespace

DNGWriter::DNGWriter(const AssetPtr<ImageMasterAsset> &master, const MString &path)
    : IoAsset(BaseAssetPtr(), Asset::s_allocator), m_path(path), m_master(master)
{
}

DNGWriter::~DNGWriter()
{
    m_rawHold.clear();
    m_master.clear();
}

bool DNGWriter::valid()
{
    QMutexLocker<AssetMutex> locker(assetMutex());
    return m_written;
}

TMReturnStatus DNGWriter::fail()
{
    m_rawHold.clear();
    return complete(1);
}

TMReturnStatus DNGWriter::run()
{
    M_ASSERT(TMMangler::instance().isGui() == false, "(TMMangler::instance().isGui() == false)");
    TMReturnStatus status = runPass();
    if (status.action() != TmTask::Wait)
        m_rawHold.clear();
    return status;
}

TMReturnStatus DNGWriter::runPass()
{
    // Woken by a prerequisite that ended without a result: asking it again would start it again,
    // fail again and wake this pass again, for ever.
    if (wokeOn() && wokeError() != 0) {
        qDebug("DNGWriter::run() - a prerequisite failed (error %d)", wokeError());
        return fail();
    }
    AutoUser user;
    if (m_path.qstring().isEmpty()) {
        qDebug("DNGWriter::run() - no file name");
        return fail();
    }
    if (m_master.isNull()) {
        qDebug("DNGWriter::run() - no image master");
        return fail();
    }
    // Each asset in turn; one that is not ready ends this pass waiting, and the next pass starts
    // here again. One that failed fails the export.
    TMReturnStatus status(TmTask::Complete, nullptr);
    const auto ready = [&](const BaseAssetPtr &asset, const char *failure) {
        user.use(asset);
        int error = 0;
        if (mustWaitFor(asset, status, error))
            return false;
        if (error != 0) {
            qDebug("DNGWriter::run() - %s (error %d)", failure, error);
            status = fail();
            return false;
        }
        return true;
    };
    if (!ready(BaseAssetPtr(m_master.get()), "the image master failed"))
        return status;
    const AssetPtr<CameraReaderAsset> readerAsset = m_master->cameraReaderAsset();
    if (readerAsset.isNull() || !ready(BaseAssetPtr(readerAsset.get()), "the camera reader failed"))
        return readerAsset.isNull() ? fail() : status;
    CameraReader *reader = readerAsset->cameraReader();
    if (!reader) {
        qDebug("DNGWriter::run() - no camera reader");
        return fail();
    }
    // The EXIF asset sets the reader up: levels, colour-filter phase and the camera record.
    const AssetPtr<ExifAsset> exif = m_master->exifAsset();
    if (exif.isNull() || !ready(BaseAssetPtr(exif.get()), "the EXIF asset failed"))
        return exif.isNull() ? fail() : status;
    if (m_rawHold.isNull())
        m_rawHold = AssetPtr<RawDataAsset>(m_master->rawDataAsset());
    if (m_rawHold.isNull()) {
        qDebug("DNGWriter::run() - unable to get raw data");
        return fail();
    }
    if (!ready(BaseAssetPtr(m_rawHold.get()), "unable to get raw data"))
        return status;

    DngContent content;
    try {
        std::lock_guard<TMMutex> readerLock(readerAsset->readerLock());
        TBufferedPointer<unsigned char> bytes = m_rawHold->buffer();
        if (!reader->decodeSensorCodes(content.samples, bytes, this, content.levels)) {
            qDebug("DNGWriter::run() - unable to decode the raw data");
            return fail();
        }
        content.record = reader->dngCameraInfo();
        content.width = reader->rawWidth();
        content.height = reader->rawHeight();
        content.clip = reader->rawClipRect();
        content.grx = reader->grx();
        content.gry = reader->gry();
        content.bigEndian = reader->byteOrderSwapped() == (QSysInfo::ByteOrder == QSysInfo::LittleEndian);
        // Used under the use this pass holds of the EXIF asset, on this thread alone.
        content.exif = exif->exifList();
        content.sourcePath = reader->fileName().qstring();
    } catch (const MError &error) {
        error.printMessage();
        return fail();
    } catch (const std::bad_alloc &) {
        qDebug("DNGWriter::run() - no memory for the raw data");
        return fail();
    }
    if (content.width <= 0 || content.height <= 0 || content.samples.spanSize() != content.width ||
        content.samples.size() < std::size_t(content.width) * std::size_t(content.height)) {
        qDebug("DNGWriter::run() - the decoded raw data does not fill %d x %d", content.width, content.height);
        return fail();
    }
    try {
        if (!writeDng(m_path.qstring(), content))
            return fail();
    } catch (const std::bad_alloc &) {
        qDebug("DNGWriter::run() - no memory for the strip");
        return fail();
    }
    {
        QMutexLocker<AssetMutex> locker(assetMutex());
        m_written = true;
    }
    touch();
    return complete(0);
}
