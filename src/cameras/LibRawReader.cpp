#include "LibRawReader.h"

#include "BufferedPointer.h"
#include "CameraReaderFactory.h"
#include "CanonLensModel.h"
#include "CiffRecords.h"
#include "DngMatrixProfile.h"
#include "ExifList.h"
#include "GreyWorldBalance.h"
#include "LibRawFile.h"
#include "MError.h"
#include "OutsideFile.h"
#include "TMMangler.h"
#include "TMTask.h"
#include "TiffRawExtent.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

namespace {

// The DNG LightSource code of D65, the illuminant of the cameras' matrices.
constexpr int kLibRawMatrixIlluminant = 21;

class LibRawFactory : public CameraReaderFactoryInstance
{
public:
    LibRawFactory(const char *extension, const char *maker, const char *qualName, const char *filter)
        : m_extension(extension), m_maker(maker), m_qualName(qualName), m_filter(filter)
    {
    }
    CameraReader *factory(const MString &fileName) override
    {
        try {
            return new LibRawReader(fileName, m_qualName);
        } catch (const MError &error) {
            error.printMessage();
            return nullptr;
        }
    }
    MString extension() const override { return MString(m_extension); }
    MString extension1() const override { return MString("NONE"); }
    MString maker() const override { return MString(m_maker); }
    MString fileFilter() const override { return MString(QCoreApplication::translate("LibRawReader", m_filter)); }
    QStringList buddyList() const override { return QStringList{QStringLiteral(".wav"), QStringLiteral(".thm")}; }
    MString qualName() const override { return MString(m_qualName); }
    bool handlesExtension(const QString &extension) const override { return extension == QLatin1String(m_extension); }
    bool handlesFile(const MString &, const MString &, const MString &) const override { return true; }

private:
    const char *m_extension;
    const char *m_maker;
    const char *m_qualName;
    const char *m_filter;
};

LibRawFactory s_cr2Factory(".CR2", "Canon", "CanonCR2", QT_TRANSLATE_NOOP("LibRawReader", "Canon RAW files ( *.cr2 *.CR2 )"));
LibRawFactory s_crwFactory(".CRW", "Canon", "CanonCRW", QT_TRANSLATE_NOOP("LibRawReader", "Canon RAW files ( *.crw *.CRW )"));
LibRawFactory s_nefFactory(".NEF", "NIKON", "NikonNEF", QT_TRANSLATE_NOOP("LibRawReader", "Nikon RAW files ( *.nef *.NEF )"));
LibRawFactory s_orfFactory(".ORF", "OLYMPUS", "OlympusORF",
                           QT_TRANSLATE_NOOP("LibRawReader", "Olympus RAW files ( *.orf *.ORF )"));

bool isCiffReader(const MString &qualName)
{
    return qualName.qstring() == QLatin1String("CanonCRW");
}

// The file's kind as its extension names it ("CR2"), for the refusals' texts.
QString fileKind(const MString &qualName)
{
    return qualName.qstring().right(3);
}

// Sets a field only where the file's own EXIF data left it out.
void fillLibRawText(ExifList &exif, const char *key, const QString &value)
{
    bool found = false;
    const QString current = exif.getString(QLatin1String(key), 0, found).qstring();
    if (!value.isEmpty() && (!found || current.trimmed().isEmpty()))
        exif.setString(QLatin1String(key), 0, value);
}

void fillLibRawNumber(ExifList &exif, const char *key, double value)
{
    bool found = false;
    const double current = exif.getDouble(QLatin1String(key), 0, found);
    if (value > 0 && std::isfinite(value) && (!found || current <= 0))
        exif.setDouble(QLatin1String(key), 0, value);
}

// The EXIF fields a CIFF file keeps in its own records, and those an older TIFF-based file keeps
// only in its maker note, from what LibRaw read.
void fillExifFromLibRaw(ExifList &exif, const LibRawFile::Facts &facts)
{
    fillLibRawText(exif, "TIFFTAG_MAKE", facts.make);
    // EXIF's model names the maker too ("Canon PowerShot G2"), LibRaw's does not.
    const QString model = facts.model.startsWith(facts.make, Qt::CaseInsensitive)
                              ? facts.model
                              : (facts.make + QLatin1Char(' ') + facts.model).trimmed();
    fillLibRawText(exif, "TIFFTAG_MODEL", model);
    fillLibRawText(exif, "TIFFTAG_LENS", facts.lens);
    bool found = false;
    const int iso = exif.getInt(QStringLiteral("TIFFTAG_ISO"), 0, found);
    if ((!found || iso <= 0) && facts.iso >= 1 && facts.iso < 1e7f)
        exif.setInt(QStringLiteral("TIFFTAG_ISO"), 0, int(std::lround(facts.iso)));
    if (facts.shutter > 0) {
        fillLibRawNumber(exif, "TIFFTAG_EXPOSEURETIME", facts.shutter);
        fillLibRawNumber(exif, "TIFFTAG_SHUTTER", -std::log2(double(facts.shutter)));
    }
    if (facts.aperture > 0) {
        fillLibRawNumber(exif, "TIFFTAG_FNUMBER", facts.aperture);
        fillLibRawNumber(exif, "TIFFTAG_APERTURE", 2.0 * std::log2(double(facts.aperture)));
    }
    fillLibRawNumber(exif, "TIFFTAG_FOCALLENGTH", facts.focalLength);
    if (facts.timestamp > 0) {
        // CIFF records the camera's clock as seconds, without a zone: read as UTC it gives the
        // clock's own reading.
        const QString when =
            QDateTime::fromSecsSinceEpoch(facts.timestamp, Qt::UTC).toString(QStringLiteral("yyyy:MM:dd HH:mm:ss"));
        fillLibRawText(exif, "TIFFTAG_ORIGINALDATETIME", when);
        fillLibRawText(exif, "TIFFTAG_DATETIME", when);
    }
    const int orientation = exif.getInt(QStringLiteral("TIFFTAG_ORIENTATION"), 0, found);
    if (!found || orientation < 1 || orientation > 8)
        exif.setInt(QStringLiteral("TIFFTAG_ORIENTATION"), 0, facts.orientation);
}


// No camera writes a raw file of more than some hundreds of megabytes (a 150-megapixel sensor's
// uncompressed 16-bit samples take 300 MB): a larger file at a raw's name is no raw, and neither
// LibRaw's helper nor a read whole is asked to go through it.
constexpr qint64 kMostRawFileBytes = qint64(1) << 30;

// The raw file's bytes, read as a file from outside; empty, with a debug line, when it is none.
QByteArray rawFileBytes(const QString &path)
{
    QByteArray bytes;
    QString reason;
    if (!outsidefile::readWhole(path, kMostRawFileBytes, bytes, reason))
        qDebug().noquote() << QStringLiteral("LibRawReader: cannot read %1: %2").arg(path, reason);
    return bytes;
}

// A FIFO, a socket or a device at the raw's name, or a file larger than any raw, is refused with a
// debug line before LibRaw's helper is asked to open it (which would wait on it until its time is
// up). A file that is not there is left to the helper, which says so. reason, when given, gets the
// refusal when the file caused it (not when the process had no descriptor left).
bool refusedBeforeTheHelper(const QString &path, QString *fileReason = nullptr)
{
    QFile probe;
    QString reason;
    outsidefile::Failure failure = outsidefile::Failure::None;
    if (outsidefile::open(path, probe, reason, kMostRawFileBytes, &failure) || !QFileInfo::exists(path))
        return false;
    qDebug().noquote() << QStringLiteral("LibRawReader: cannot open %1: %2").arg(path, reason);
    if (fileReason && failure == outsidefile::Failure::File)
        *fileReason = reason;
    return true;
}

// The whole file decoded through LibRaw's helper, for a balance estimated over the picture while
// the reader is set up (only for a shot whose camera recorded none).
bool decodeWhole(LibRawFile &file, const QString &path)
{
    const QByteArray bytes = rawFileBytes(path);
    return !bytes.isEmpty() && file.decode(path, bytes);
}

} // namespace

LibRawReader::LibRawReader(const MString &fileName, const char *qualName) : CameraReader(fileName)
{
    m_qualName = MString(qualName);
}

LibRawReader::~LibRawReader() = default;

bool LibRawReader::isRAW() const
{
    return true;
}

bool LibRawReader::hasBufferedPointer() const
{
    return true;
}

int LibRawReader::bitDepth() const
{
    return m_bitDepth;
}

void LibRawReader::logUnsupported() const
{
    const QString message = m_unreadable ? m_fileName.qstring() + QStringLiteral(" could not be read: ") + m_unsupported
                                         : QStringLiteral("Unsupported raw file: ") + m_unsupported +
                                               QStringLiteral(" (") + m_fileName.qstring() + QLatin1Char(')');
    MError(message, MError::eUnsupported, QStringLiteral(__FILE__), __LINE__).printMessage();
}

std::function<bool()> LibRawReader::cancelledWork() const
{
    TmTask *task = TMMangler::instance().currentTask();
    return [this, task] { return m_abort || (task && task->priority() < 0); };
}

void LibRawReader::openOnce()
{
    // Never once set up: the set-up's geometry must not change under the tiles that read it.
    if (!m_openTried && !m_setUp) {
        // Only the reading's effects on the reader are wanted, not its list.
        const std::unique_ptr<ExifList> metadata(readExif());
    }
}

ExifList *LibRawReader::readExif()
{
    m_openTried = true;
    // What is no raw file is refused as the file's fault: its raw data answers the reason rather
    // than the helper's want.
    if (QString reason; refusedBeforeTheHelper(m_fileName.qstring(), &reason)) {
        if (!reason.isEmpty()) {
            m_unsupported = reason;
            m_unreadable = true;
        }
        return nullptr;
    }
    LibRawFile file;
    const bool opened = file.open(m_fileName.qstring(), cancelledWork());
    std::unique_ptr<ExifList> exif(isCiffReader(m_qualName) ? nullptr : readTiffStructureExif());
    if (!exif)
        exif = std::make_unique<ExifList>();
    const LibRawFile::Facts &facts = file.facts();
    if (m_qualName.qstring() == QLatin1String("CanonCR2"))
        fillLibRawText(*exif, "TIFFTAG_LENS", canonLensModel());
    if (isCiffReader(m_qualName)) {
        const CiffRecords records = ciffRecords(rawFileBytes(m_fileName.qstring()));
        if (!records.make.isEmpty()) {
            exif->setString(QStringLiteral("TIFFTAG_MAKE"), 0, records.make);
            exif->setString(QStringLiteral("TIFFTAG_MODEL"), 0, records.model);
        }
        if (records.haveExposure) {
            exif->setDouble(QStringLiteral("TIFFTAG_EXPOSEURETIME"), 0, std::exp2(-records.tv));
            exif->setDouble(QStringLiteral("TIFFTAG_SHUTTER"), 0, records.tv);
            exif->setDouble(QStringLiteral("TIFFTAG_FNUMBER"), 0, std::exp2(records.av / 2));
            exif->setDouble(QStringLiteral("TIFFTAG_APERTURE"), 0, records.av);
        }
    }
    if (file.identified())
        fillExifFromLibRaw(*exif, facts);
    // LibRaw refuses a TIFF-based file cut inside its image data as "not RAW file", though its
    // directories (and often its preview) are whole: the program's own reading names it.
    TiffRawExtent extent;
    if (!isCiffReader(m_qualName))
        if (const std::unique_ptr<QFile> raw{openFile()}) {
            extent = tiffRawExtent(*raw);
            m_dataCut = extent.read && extent.dataEnd > raw->size();
        }
    // The matrix is known as soon as the camera is, so a file whose mosaic is refused keeps it
    // for its preview's colours.
    if (file.identified() && facts.haveMatrix) {
        m_xyzToCamera.assign(facts.xyzToCamera.begin(), facts.xyzToCamera.end());
        const QString description = exif->getString(QStringLiteral("TIFFTAG_MODEL")).qstring().simplified() +
                                    QStringLiteral(" (camera matrix)");
        const QByteArray profile = dngMatrixProfile(m_xyzToCamera, kLibRawMatrixIlluminant, description);
        if (!profile.isEmpty()) {
            m_profileData = profile;
            m_profileName = MString(description);
        }
    }
    m_helperFailure.clear();
    if (!opened && file.wasCancelled()) {
        // Read again by whoever asks next, unless the reader is set up meanwhile; then its raw
        // data waits for a reader made anew. The metadata is the directories', as below: a file
        // an import meets as its end comes is imported, not left out.
        m_openTried = false;
        m_helperFailure = QStringLiteral("the reading of its structure was cancelled (%1)").arg(file.error());
        qDebug().noquote() << QStringLiteral("LibRawReader: %1: %2").arg(m_fileName.qstring(), m_helperFailure);
    } else if (!opened && file.helperFailed() && !m_dataCut) {
        // No verdict on the file: it keeps the metadata the program's own reading finds, and
        // its raw data waits for a reader whose helper reads it.
        m_helperFailure = file.error();
        qDebug().noquote() << QStringLiteral("LibRawReader: %1 could not be read for the raw helper's sake: %2")
                                  .arg(m_fileName.qstring(), m_helperFailure);
    } else if (!opened) {
        m_unsupported = m_dataCut ? cutReason() : file.error();
        m_unreadable = file.stopped();
        logUnsupported();
    }
    if (!opened) {
        // A file that is no raw at all has no metadata either; one that is keeps its metadata
        // and its preview, and only its decode is refused.
        bool named = false;
        exif->getString(QStringLiteral("TIFFTAG_MAKE"), 0, named);
        if (!file.identified() && !named)
            return nullptr;
        if (!file.identified() && extent.previewLength > 0 && extent.previewLength <= INT_MAX) {
            m_previewOffset = extent.previewOffset;
            m_previewLength = extent.previewLength;
        }
        // The picture's size as the camera recorded it, so that the file is catalogued and
        // shown by its preview.
        const int width = extent.pictureWidth, height = extent.pictureHeight;
        if (width > 0 && height > 0 && width <= 65535 && height <= 65535) {
            m_rawWidth = m_width = width;
            m_rawHeight = m_height = height;
            m_rawClipRect = m_cropRect = QRect(0, 0, width, height);
            exif->setInt(QStringLiteral("TIFFTAG_IMAGEWIDTH"), 0, width);
            exif->setInt(QStringLiteral("TIFFTAG_IMAGELENGTH"), 0, height);
        }
        return exif.release();
    }
    m_opened = true;
    m_unsupported.clear();
    m_rawWidth = facts.rawWidth;
    m_rawHeight = facts.rawHeight;
    m_rawClipRect = m_cropRect = facts.imageArea;
    m_width = facts.imageArea.width();
    m_height = facts.imageArea.height();
    m_grx = facts.grx;
    m_gry = facts.gry;
    m_bitDepth = facts.bits;
    m_whiteLevel = facts.white;
    m_rawMax = facts.white;
    std::copy(facts.black.begin(), facts.black.end(), m_channelBlack);
    m_blackLevel = int(*std::min_element(std::begin(m_channelBlack), std::end(m_channelBlack)));
    m_orientation = facts.orientation;
    if (m_qualName.qstring() == QLatin1String("NikonNEF"))
        m_demosaicThreshold = 21;

    // Daylight from the camera's matrix; as shot from the maker note, else daylight. A camera
    // that recorded no balance for the shot gets dcraw's estimate over the picture, which is
    // named as an estimate wherever the balance as shot is named.
    if (facts.daylight[0] > 0)
        for (int c = 0; c < 3; ++c)
            m_daylight[c] = facts.daylight[std::size_t(c)] * 0.25f;
    std::array<float, 3> estimate{0.0f, 0.0f, 0.0f};
    m_asShotEstimated = facts.balanceNotRecorded && decodeWhole(file, m_fileName.qstring()) && greyWorldBalance(file, estimate);
    const std::array<float, 3> &shot = m_asShotEstimated ? estimate : facts.asShot[0] > 0 ? facts.asShot : facts.daylight;
    if (shot[0] > 0 && shot[2] > 0) {
        m_channelGain[0] = shot[0];
        m_channelGain[1] = m_channelGain[2] = 1.0f;
        m_channelGain[3] = shot[2];
        m_oWbRed = shot[0] * 0.25f;
        m_oWbGreen = 0.25f;
        m_oWbBlue = shot[2] * 0.25f;
    }
    exif->setInt(QStringLiteral("TIFFTAG_IMAGEWIDTH"), 0, m_width);
    exif->setInt(QStringLiteral("TIFFTAG_IMAGELENGTH"), 0, m_height);
    m_makerDataParsed = true;
    m_cameraType = 1;
    return exif.release();
}

QString LibRawReader::canonLensModel() const
{
    // LibRaw rewrites the name of Canon's maker note.
    const std::unique_ptr<QFile> file(openFile());
    return file ? ::canonLensModel(*file, 0) : QString();
}

int LibRawReader::parseMaker(ExifList *)
{
    // Set up from metadata the catalog kept, the reader has not read the file: without LibRaw's
    // reading it knows neither the raster nor the levels, and its raw data would be refused.
    openOnce();
    return m_opened ? m_cameraType : -1;
}

void LibRawReader::setupFromExif(ExifList *exif)
{
    openOnce();
    // LibRaw's phase is the mosaic's own; an EXIF pattern of a TIFF-based raw describes the
    // visible area and would shift it by the border.
    const int grx = m_grx, gry = m_gry;
    CameraReader::setupFromExif(exif);
    m_setUp = true;
    if (m_opened) {
        m_grx = grx;
        m_gry = gry;
        // The phase is the mosaic's, so the record's pattern is rebuilt from it.
        fillDngCameraInfo();
    }
    m_presets = createWbMap();
}

void LibRawReader::fillDngCameraInfo()
{
    CameraReader::fillDngCameraInfo();
    if (m_xyzToCamera.empty())
        return;
    m_dngInfo.colorMatrix1Rows = 3;
    m_dngInfo.colorMatrix1Columns = 3;
    m_dngInfo.colorMatrix1.assign(m_xyzToCamera.begin(), m_xyzToCamera.end());
    m_dngInfo.calibrationIlluminant1 = kLibRawMatrixIlluminant;
}

MString LibRawReader::getCameraProfileNew(int)
{
    return m_profileName;
}

void LibRawReader::getOWB(float &red, float &green, float &blue)
{
    red = m_daylight[0];
    green = m_daylight[1];
    blue = m_daylight[2];
}

void LibRawReader::getWB(float &red, float &green, float &blue, int mode)
{
    if (mode == eWbAsShot) {
        red = m_oWbRed;
        green = m_oWbGreen;
        blue = m_oWbBlue;
        return;
    }
    const auto preset = m_presets.constFind(eWbMode(mode));
    if (preset == m_presets.cend()) {
        red = green = blue = 0.25f;
        return;
    }
    red = preset->red;
    green = preset->green;
    blue = preset->blue;
}

void LibRawReader::channelBlackLevels(unsigned int black[4]) const
{
    std::copy(std::begin(m_channelBlack), std::end(m_channelBlack), black);
}

bool LibRawReader::extractRawData(TBufferedPointer<unsigned char> &data)
{
    if (m_abort)
        return false;
    openOnce();
    // A file LibRaw refused answers false with its refusal; one whose structure the helper did
    // not read is refused nothing.
    if (!m_opened && m_unsupported.isEmpty())
        THROW_MERROR(QStringLiteral("LibRawReader: %1: %2")
                         .arg(m_fileName.qstring(), m_helperFailure.isEmpty() ? QStringLiteral("the raw file was not read")
                                                                             : m_helperFailure),
                     MError::eProcessResources);
    if (!m_opened)
        return false;
    const qint64 size = QFileInfo(m_fileName.qstring()).size();
    if (size <= 0 || size > qint64(INT_MAX))
        return false;
    // The bytes have no rows: any span below the buffer's strip does.
    return readRawBytes(data, 0, size, 4096);
}

bool LibRawReader::decompressRawData(TBufferedPointer<unsigned short> &samples, TBufferedPointer<unsigned char> &data,
                                     int *bits, TmTask *task)
{
    if (bits)
        *bits = m_bitDepth;
    if (!m_unsupported.isEmpty()) {
        logUnsupported();
        return false;
    }
    if (!m_opened)
        THROW_MERROR(QStringLiteral("LibRawReader: %1: %2")
                         .arg(m_fileName.qstring(), m_helperFailure.isEmpty() ? QStringLiteral("the raw file was not read")
                                                                             : m_helperFailure),
                     MError::eProcessResources);
    if (!task || data.size() == 0 || m_abort)
        return false;
    QByteArray bytes(qsizetype(data.size()), Qt::Uninitialized);
    data.seek(0);
    data.copyTo(reinterpret_cast<unsigned char *>(bytes.data()), std::size_t(bytes.size()));
    data.seek(0);
    checkCancelled(task, samples);

    LibRawFile file;
    const bool decoded =
        file.decode(m_fileName.qstring(), bytes, [this, task] { return m_abort || (task && task->priority() < 0); });
    bytes.clear();
    if (file.wasCancelled()) {
        checkCancelled(task, samples);
        // Neither the task nor the reader: the program's end, which the requester must not take
        // for a cancel to ask again at once (it would ask in a loop until the end): the process's
        // want, asked again after a pause if at all.
        samples = TBufferedPointer<unsigned short>();
        THROW_MERROR(QStringLiteral("LibRawReader: %1: %2").arg(m_fileName.qstring(), file.error()),
                     MError::eProcessResources);
    }
    if (!decoded) {
        // A helper that failed for its own sake (missing, killed from outside, no process for
        // it) is no refusal: the next decode asks again.
        if (file.helperFailed())
            THROW_MERROR(QStringLiteral("LibRawReader: %1: %2").arg(m_fileName.qstring(), file.error()),
                         MError::eProcessResources);
        m_unsupported = m_dataCut ? cutReason() : file.error();
        m_unreadable = file.stopped();
        logUnsupported();
        return false;
    }
    const LibRawFile::Facts &facts = file.facts();
    // The bytes read now must be the file set up from: a file replaced in between is refused.
    if (facts.rawWidth != m_rawWidth || facts.rawHeight != m_rawHeight) {
        qDebug().noquote() << QStringLiteral("LibRawReader: ") + m_fileName.qstring() +
                                  QStringLiteral(" changed since it was opened");
        return false;
    }
    checkCancelled(task, samples);
    // Black is known only once the data is unpacked (Canon measures it in the masked border).
    std::copy(facts.black.begin(), facts.black.end(), m_channelBlack);
    m_blackLevel = int(*std::min_element(std::begin(m_channelBlack), std::end(m_channelBlack)));
    m_whiteLevel = facts.white;
    m_wbLut.init(m_bitDepth, m_channelBlack, m_whiteLevel, m_channelGain);
    if (bits)
        *bits = m_wbLut.bits() > 0 ? m_wbLut.bits() : m_bitDepth;

    const int width = m_rawWidth, height = m_rawHeight, pitch = file.rawPitch();
    const uint16_t *raw = file.raw();
    const bool useLut = !m_wbLut.isNull();
    samples.allocate(std::size_t(width) * std::size_t(height), width);
    for (int y = 0; y < height; ++y) {
        pollCancelled(task, samples, y);
        samples.seekSpan(std::size_t(y));
        unsigned short *out = samples;
        const uint16_t *in = raw + std::ptrdiff_t(y) * pitch;
        if (useLut)
            for (int x = 0; x < width; ++x)
                out[x] = m_wbLut.lookup(lutChannelOffset(x, y), in[x]);
        else
            std::memcpy(out, in, std::size_t(width) * 2);
    }
    samples.seek(0);
    return !m_abort;
}

QString LibRawReader::refusal() const
{
    return m_unsupported;
}

QString LibRawReader::cutReason() const
{
    return QStringLiteral("a %1 whose image data ends early").arg(fileKind(m_qualName));
}

bool LibRawReader::extractJpegPreview(char **data, int *length)
{
    if (!data || !length || refusedBeforeTheHelper(m_fileName.qstring()))
        return false;
    LibRawFile file;
    QByteArray jpeg;
    // A file whose mosaic is refused still shows its preview: only LibRaw's own refusal ends it,
    // and then the preview the file's directories point to is taken.
    if (!file.jpegPreview(m_fileName.qstring(), jpeg, cancelledWork()))
        return CameraReader::extractJpegPreview(data, length);
    if (jpeg.size() > INT_MAX)
        return false;
    *data = new char[std::size_t(jpeg.size())];
    std::memcpy(*data, jpeg.constData(), std::size_t(jpeg.size()));
    *length = int(jpeg.size());
    return true;
}
