/*
 * Reads Minolta raw files: walks the block chain for sizes, gains and EXIF data, then delivers the
 * raw bytes and decodes them to white-balanced samples. parseMaker has to succeed first, because
 * it fills the members the later steps depend on: data offset, sensor size, sample width and
 * channel gains. It starts parseMRW at the head of the file, which calls itself for the
 * container's children and passes the TIFF block to readTtw. extractRawData then fetches the bytes
 * and decompressRawData turns them into pixels. Static tables, keyed by camera type, supply the
 * reference and preset white balances.
 */
#include "MinoltaReader.h"

#include "BufferedPointer.h"
#include "CameraReaderFactory.h"
#include "ExifList.h"
#include "MError.h"
#include "Tiffer.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QtEndian>

#include <climits>
#include <memory>

namespace {

// Block tags as qFromBigEndian returns them: the bytes 00 4D 52 4D in the file compare equal to
// 0x004D524D.
constexpr quint32 kMrm = 0x004D524D;
constexpr quint32 kPrd = 0x00505244;
constexpr quint32 kWbg = 0x00574247;
constexpr quint32 kTtw = 0x00545457;

// The values start at 1, so 0 can mean that no camera has been recognised; parseMaker resets the
// type to 0 and refuses anything not above it.
enum MinoltaCameraType { eDiMAGEA1 = 1, eDiMAGEA2 = 2, eMaxxum7D = 3, eMaxxum5D = 4, eDiMAGEA200 = 5 };

// The level macros expand to two string literals with a comma between them, so one macro fills two
// neighbouring fields of a table row.
#define MRW_A1_LEVELS "100,5 200,2 400,0 800,0 ", "100,3976 200,3976 400,3976 800,3976 "
#define MRW_THRESHOLDS "100,172 800,225 1600,272 3200,472"
#define MRW_7D "100,0 200,0 400,0 800,0 1600,0 ", "100,4091 200,4091 400,4091 800,4091 1600,4091 "
#define MRW_5D                                                                                                          \
    "80,0 100,0 200,0 400,0 800,0 1600,0 3200,0 ", "80,4089 100,4089 200,4089 400,4091 800,4091 1600,4091 3200,4091 "

// Several model names share one type, and a search by type stops at the first match. The row with
// type -1 ends the table and must stay last. getOWB also addresses a row by its index, so
// inserting or reordering rows means adjusting that index.
const CameraTableRow s_minoltaCameras[] = {
    {eDiMAGEA1, 100, 4095, MRW_A1_LEVELS, {0.520508f, 0.25f, 0.364258f}, MRW_THRESHOLDS, 1, 0, "DiMAGE A1"},
    {eDiMAGEA1, 100, 4095, MRW_A1_LEVELS, {0.520508f, 0.25f, 0.364258f}, MRW_THRESHOLDS, 1, 0, "DiMAGE 7Hi"},
    {eDiMAGEA1, 100, 4095, MRW_A1_LEVELS, {0.520508f, 0.25f, 0.364258f}, MRW_THRESHOLDS, 1, 0, "DiMAGE 7i"},
    {eDiMAGEA1, 100, 4095, MRW_A1_LEVELS, {0.520508f, 0.25f, 0.364258f}, MRW_THRESHOLDS, 1, 0, "DiMAGE 7"},
    {eDiMAGEA2, 100, 4095, MRW_A1_LEVELS, {0.520508f, 0.25f, 0.364258f}, MRW_THRESHOLDS, 1, 0, "DiMAGE A2"},
    {eMaxxum7D, 100, 4095, MRW_7D, {0.433594f, 0.25f, 0.429688f}, MRW_THRESHOLDS, 1, 0, "MAXXUM 7D"},
    {eMaxxum7D, 100, 4095, MRW_7D, {0.433594f, 0.25f, 0.429688f}, MRW_THRESHOLDS, 1, 0, "DYNAX 7D"},
    {eMaxxum7D, 100, 4095, MRW_7D, {0.433594f, 0.25f, 0.429688f}, MRW_THRESHOLDS, 1, 0, "ALPHA-7 DIGITAL"},
    {eMaxxum5D, 100, 4095, MRW_5D, {0.411133f, 0.25f, 0.422852f}, MRW_THRESHOLDS, 1, 0, "MAXXUM 5D"},
    {eMaxxum5D, 100, 4095, MRW_5D, {0.411133f, 0.25f, 0.422852f}, MRW_THRESHOLDS, 1, 0, "DYNAX 5D"},
    {eMaxxum5D, 100, 4095, MRW_5D, {0.411133f, 0.25f, 0.422852f}, MRW_THRESHOLDS, 1, 0, "ALPHA SWEET DIGITAL"},
    {eMaxxum5D, 100, 4095, MRW_5D, {0.411133f, 0.25f, 0.422852f}, MRW_THRESHOLDS, 1, 0, "ALPHA-5 DIGITAL"},
    {eDiMAGEA200, 50, 4095, "50,4 100,6 200,8 400,7 800,6 ", "50,4037 100,4039 200,4041 400,4043 800,4039 ",
     {0.458008f, 0.25f, 0.412109f}, MRW_THRESHOLDS, 1, 1, "DiMAGE A200"},
    {-1, 0, 0, nullptr, nullptr, {0, 0, 0}, nullptr, 0, 0, nullptr},
};

#undef MRW_A1_LEVELS
#undef MRW_THRESHOLDS
#undef MRW_7D
#undef MRW_5D

// The white-balance presets, modes 0 to 5, per camera type (red, green, blue; quarter scale).
struct MinoltaWbRow
{
    // Matched against the camera type by search; the rows are not in numeric order, so the type
    // cannot serve as an index.
    int type;
    float wb[6][3];
};
const MinoltaWbRow s_minoltaWbs[] = {
    {1, {{0.280273f, 0.25f, 0.665039f}, {0.443359f, 0.25f, 0.509766f}, {0.467773f, 0.25f, 0.330078f},
         {0.507813f, 0.25f, 0.338867f}, {0.583008f, 0.25f, 0.302734f}, {0.509766f, 0.25f, 0.319336f}}},
    {2, {{0.280273f, 0.25f, 0.665039f}, {0.443359f, 0.25f, 0.509766f}, {0.467773f, 0.25f, 0.330078f},
         {0.507813f, 0.25f, 0.338867f}, {0.583008f, 0.25f, 0.302734f}, {0.509766f, 0.25f, 0.319336f}}},
    {5, {{0.262695f, 0.25f, 0.671875f}, {0.432617f, 0.25f, 0.509766f}, {0.433594f, 0.25f, 0.391602f},
         {0.467773f, 0.25f, 0.353516f}, {0.520508f, 0.25f, 0.321289f}, {0.511719f, 0.25f, 0.333984f}}},
    {3, {{0.251953f, 0.25f, 0.861328f}, {0.413086f, 0.25f, 0.639648f}, {0.425781f, 0.25f, 0.413086f},
         {0.456055f, 0.25f, 0.37793f}, {0.487305f, 0.25f, 0.361328f}, {0.496094f, 0.25f, 0.37207f}}},
    {4, {{0.237305f, 0.25f, 0.865234f}, {0.407227f, 0.25f, 0.639648f}, {0.422852f, 0.25f, 0.407227f},
         {0.453125f, 0.25f, 0.373047f}, {0.483398f, 0.25f, 0.356445f}, {0.461914f, 0.25f, 0.362305f}}},
};

class MinoltaFactory : public CameraReaderFactoryInstance
{
public:
    // An MError from the constructor becomes a null result after its message is printed; other
    // exceptions pass through. The reader comes from a plain new, so whoever receives it has to
    // delete it.
    CameraReader *factory(const MString &fileName) override
    {
        try {
            return new MinoltaReader(fileName);
        } catch (const MError &error) {
            error.printMessage();
            return nullptr;
        }
    }
    MString extension() const override { return MString(".MRW"); }
    MString extension1() const override { return MString("NONE"); }
    MString maker() const override { return MString("Minolta Co., Ltd."); }
    MString fileFilter() const override
    {
        return MString(QCoreApplication::translate("MinoltaReader", "Minolta RAW files ( *.mrw *.MRW )"));
    }
    QStringList buddyList() const override { return QStringList{QStringLiteral(".wav")}; }
    MString qualName() const override { return MString("MinoltaReader"); }
    bool handlesExtension(const QString &extension) const override { return MinoltaReader::handlesExtension(extension); }
    bool handlesFile(const MString &, const MString &, const MString &) const override { return true; }
};

MinoltaFactory s_minoltaFactory;

// Does no bounds check: the caller must hold at least at + 2 bytes. Both block parsers verify the
// size they read before calling it.
quint16 mrwWord(const QByteArray &bytes, int at)
{
    return qFromBigEndian<quint16>(bytes.constData() + at);
}

// Half the difference of the sensor and image sizes, rounded down to an even number first.
int mrwMargin(int sensor, int image)
{
    // For example, a difference of 7 is cut to 6 and gives a margin of 3. An image larger than the
    // sensor gives a negative margin here; parseMaker refuses such a file afterwards.
    const int difference = sensor - image;
    return (difference - (difference & 1)) / 2;
}

// Writes the debug line and nothing else; returning the failure is left to the caller.
void refuseMrw(const MString &fileName, const QString &reason)
{
    qDebug().noquote() << QStringLiteral("MinoltaReader: ") + fileName.qstring() + QStringLiteral(" refused: ") + reason;
}

} // namespace

MinoltaReader::MinoltaReader(const MString &fileName) : CameraReader(fileName)
{
    m_qualName = MString("MinoltaReader");
    // Rows 255, 511, ...
    m_cancelPollRows = 256;
}

MinoltaReader::~MinoltaReader() = default;

// The comparison is case-sensitive and includes the dot, so ".mrw" in lower case does not match.
bool MinoltaReader::handlesExtension(const QString &extension)
{
    return extension == QLatin1String(".MRW");
}

const CameraTableRow *MinoltaReader::cameras() const
{
    return s_minoltaCameras;
}

bool MinoltaReader::isRAW() const
{
    return true;
}

MString MinoltaReader::quietrixName() const
{
    switch (m_cameraType) {
    case eDiMAGEA1:
    case eDiMAGEA2:
        return MString("minoltaa1");
    case eMaxxum7D:
        return MString("minolta7d");
    case eMaxxum5D:
        return MString("minolta5d");
    case eDiMAGEA200:
        return MString("minoltaa200");
    default:
        return MString();
    }
}

MString MinoltaReader::getCameraProfileNew(int)
{
    // The variant argument is ignored. The default covers the A1 and the A2 as well as an
    // unrecognised camera, so the result is not empty.
    switch (m_cameraType) {
    case eMaxxum7D:
        return MString("minolta7d.icc");
    case eMaxxum5D:
        return MString("minolta5d.icc");
    case eDiMAGEA200:
        return MString("minoltaa200.icc");
    default:
        return MString("minoltaa1.icc");
    }
}

void MinoltaReader::getOWB(float &red, float &green, float &blue)
{
    // The scan needs no length because the -1 row stops it.
    const CameraTableRow *row = s_minoltaCameras;
    while (row->type != -1 && row->type != m_cameraType)
        ++row;
    if (row->type == -1)
        row = &s_minoltaCameras[12]; // the DiMAGE A200's, as for every unknown type
    red = row->referenceWb[0];
    green = row->referenceWb[1];
    blue = row->referenceWb[2];
}

void MinoltaReader::getWB(float &red, float &green, float &blue, int mode)
{
    // The neutral quarter-scale value stays in place for a mode out of range or a camera without a
    // preset row.
    red = green = blue = 0.25f;
    // Tested before the range check, so the as-shot mode is honoured whatever its number. It
    // returns the values parseMaker derived from the file.
    if (mode == eWbAsShot) {
        red = m_oWbRed;
        green = m_oWbGreen;
        blue = m_oWbBlue;
        return;
    }
    if (mode < 0 || mode > 5)
        return;
    for (const MinoltaWbRow &row : s_minoltaWbs)
        if (row.type == m_cameraType) {
            red = row.wb[mode][0];
            green = row.wb[mode][1];
            blue = row.wb[mode][2];
            return;
        }
}

// Returns the payload length without the 8 header bytes, and 0 for failure; a block with an empty
// payload therefore counts as bad too. The recursion is one level deep, since a call with a
// non-zero parentTag does not descend further.
int MinoltaReader::parseMRW(QIODevice &file, qint64 offset, qint64 base, quint32 parentTag, quint32 wantedTag,
                            ExifList *exif, qint64 end)
{
    uchar header[8];
    if (!file.seek(offset + base) || file.read(reinterpret_cast<char *>(header), 8) != 8)
        return 0;
    const quint32 tag = qFromBigEndian<quint32>(header);
    const quint32 length = qFromBigEndian<quint32>(header + 4);
    // The length is returned as an int, so anything above INT_MAX has to be refused before the
    // casts below.
    if (tag == 0 || length == 0 || length > quint32(INT_MAX))
        return 0;
    // Computed in 64 bits, so that a huge length cannot wrap round and pass the bounds check.
    const qint64 payload = offset + base + 8;
    // A block must end inside its parent (or the file).
    if (payload + qint64(length) > end)
        return 0;
    if (parentTag == 0) {
        if (tag != kMrm)
            return 0;
        // The container and its raw data are big-endian, whatever the TIFF block inside says.
        noteByteOrder(false);
        // The raw samples start right after the container: with a payload of 1000 bytes they begin
        // at 1008. This counts on the container standing at the start of the file, as parseMaker's
        // call has it.
        m_nDataOffset = length + 8;
        qint64 remaining = length;
        qint64 childOffset = offset;
        while (remaining != 0) {
            // Skips the container's header on the first pass and the child's own header on later
            // ones. With the container at 0 and a first child of 24 bytes, the offset goes to 8,
            // then 32, then 40, where the second child begins.
            childOffset += 8;
            const int child = parseMRW(file, childOffset, base, kMrm, wantedTag, exif, payload + length);
            // One bad child fails the whole chain. Leftover bytes too few for a header and payload
            // end here as well, because such a child would run past the end.
            if (child == 0)
                return 0;
            childOffset += child;
            // A child's header and payload were checked against the container's end, so this
            // reaches exactly 0 and does not go below it.
            remaining -= qint64(child) + 8;
        }
        return int(length);
    }
    // A block that was not asked for still returns its length, so the walk can step over it.
    if (wantedTag != 0 && wantedTag != tag)
        return int(length);
    // Reading the header left the file at the payload, so no seek is needed. A shorter block is
    // passed over, and the missing image sizes then make parseMaker refuse the file.
    if (tag == kPrd && length >= 17) {
        const QByteArray prd = file.read(17);
        if (prd.size() != 17)
            return 0;
        // Heights come before widths in this block, sensor sizes before image sizes; the sample
        // width in bits is a single byte at 16.
        m_rawHeight = mrwWord(prd, 8);
        m_rawWidth = mrwWord(prd, 10);
        m_imageHeight = mrwWord(prd, 12);
        m_imageWidth = mrwWord(prd, 14);
        m_nDataSize = uchar(prd[16]);
        m_rawClipRect = QRect(mrwMargin(m_rawWidth, m_imageWidth), mrwMargin(m_rawHeight, m_imageHeight),
                              m_imageWidth, m_imageHeight);
    } else if (tag == kWbg && length >= 12) {
        const QByteArray wbg = file.read(12);
        if (wbg.size() != 12)
            return 0;
        for (int i = 0; i < 4; ++i) {
            // The four words follow 4 bytes that are skipped, at 4, 6, 8 and 10. Their colour
            // order depends on the camera, which is not known yet, so parseMaker sorts them out
            // later.
            m_wbg[i] = mrwWord(wbg, 4 + 2 * i);
            m_channelGain[i] = float(m_wbg[i]);
        }
        m_haveWbg = true;
    } else if (tag == kTtw) {
        // May move the file position freely, since the next parseMRW call seeks for itself.
        // Trouble inside the TIFF block does not fail the chain.
        readTtw(file, payload, length, exif);
    }
    return int(length);
}

void MinoltaReader::readTtw(QIODevice &file, qint64 payload, quint32 length, ExifList *exif)
{
    // Kept because offsets inside the TIFF block count from its first byte and must be raised by
    // this amount to become file positions.
    m_nTiffOffset = quint32(payload);
    if (!file.seek(payload))
        return;
    QByteArray block = file.read(length);
    if (block.size() != qint64(length))
        return;
    // The QBuffer works on block without copying it, so block has to outlive every directory
    // opened on it.
    QBuffer memory(&block);
    memory.open(QIODevice::ReadOnly);
    try {
        Tiffer structure(memory, 0);
        if (exif)
            exif->loadExif(structure);
        Tiffer::Ifd *first = structure.ifd(0);
        if (!first)
            return;
        // Tag 34665 points to the EXIF directory, and tag 37500 in there is the maker note, itself
        // a directory. Any missing link ends the search and keeps what was found so far.
        first->parse({34665}, false);
        if (!first->contains(34665) || !first->value(34665).isValid())
            return;
        const bool little = structure.littleEndian();
        Tiffer::Ifd exifDirectory(memory, first->value(34665).toUInt(), 0, little, 0);
        exifDirectory.parse({37500}, false);
        if (!exifDirectory.contains(37500))
            return;
        Tiffer::Ifd maker(memory, exifDirectory.offset(37500), 0, little, 0);
        maker.parse({0x0004, 0x0088, 0x0089, 0x010C}, false);
        if (maker.contains(0x0089) && maker.value(0x0089).isValid())
            m_thumbLength = maker.value(0x0089).toUInt();
        // Turns a block offset into a file position: a value of 2000 in a block whose payload
        // starts at 60 gives 2060.
        if (maker.contains(0x0088) && maker.value(0x0088).isValid())
            m_thumbOffset = qint64(maker.value(0x0088).toUInt()) + m_nTiffOffset;
        m_previewOffset = m_thumbOffset;
        m_previewLength = m_thumbLength;
        if (exif && maker.contains(0x010C) && maker.size(0x010C) > 0 && maker.value(0x010C).isValid())
            exif->setString(QStringLiteral("EL_TIFFTAG_LENSID"), 0, QStringLiteral("%1").arg(maker.value(0x010C).toUInt()));
        QByteArray settings;
        // More than 141 bytes are required so that index 141 exists. 'R' becomes TIFF orientation
        // 8, 'L' becomes 6, and any other code is upright, 1.
        if (exif && maker.read(0x0004, settings, false) > 141) {
            const char code = settings[141];
            const int orientation = code == 'R' ? 8 : code == 'L' ? 6 : 1;
            exif->setInt(QStringLiteral("TIFFTAG_ORIENTATION"), 0, orientation);
        }
    } catch (const MError &error) {
        // Values stored before the error are kept, and the walk goes on with the next block.
        qDebug().noquote() << QStringLiteral("MinoltaReader: the TIFF block of ") + m_fileName.qstring() +
                                  QStringLiteral(" ends early");
        error.printMessage();
    }
}

int MinoltaReader::parseMaker(ExifList *exif)
{
    // The flag is set as the last step below, after every check has passed.
    if (m_makerDataParsed)
        return 0;
    const std::unique_ptr<QFile> file(openFile());
    if (!file)
        return -1;
    m_cameraType = 0;
    if (parseMRW(*file, 0, 0, 0, 0, exif, file->size()) == 0) {
        refuseMrw(m_fileName, QStringLiteral("its block chain does not read"));
        return -1;
    }
    if (m_rawWidth == 0 || m_rawHeight == 0 || m_imageWidth == 0 || m_imageHeight == 0) {
        refuseMrw(m_fileName, QStringLiteral("no sizes"));
        return -1;
    }
    // These are the two layouts that rawByteCount and decompressRawData can tell apart.
    if (m_nDataSize != 12 && m_nDataSize != 16) {
        refuseMrw(m_fileName, QStringLiteral("data size %1").arg(m_nDataSize));
        return -1;
    }
    // Two 12-bit samples share three bytes, so an odd width would end a row in the middle of a
    // byte.
    if (m_nDataSize == 12 && m_rawWidth % 2 != 0) {
        refuseMrw(m_fileName, QStringLiteral("odd width of paired samples"));
        return -1;
    }
    // Keeps the margins from going negative and the clip rectangle inside the sensor.
    if (m_imageWidth > m_rawWidth || m_imageHeight > m_rawHeight) {
        refuseMrw(m_fileName, QStringLiteral("image larger than the sensor"));
        return -1;
    }
    // Runs after the walk, when the list already holds the fields of the TIFF block.
    if (exif && CameraReader::parseMaker(exif) == -1)
        return -1;
    if (m_cameraType <= 0)
        return -1;
    if (exif) {
        exif->setInt(QStringLiteral("TIFFTAG_IMAGEWIDTH"), 0, m_rawClipRect.width());
        exif->setInt(QStringLiteral("TIFFTAG_IMAGELENGTH"), 0, m_rawClipRect.height());
    }
    // The DiMAGE A200 stores green, blue, red, green; the others red, green, green, blue. A zero
    // divisor gives the gain 1.
    const auto ratio = [](quint16 a, quint16 b) { return b == 0 ? 1.0f : float(a) / float(b); };
    // Without a WBG block the gains stay at 1.
    float red = 1.0f, blue = 1.0f;
    if (m_haveWbg) {
        if (m_cameraType == eDiMAGEA200) {
            // Either colour is divided by the green next to it. Words 256, 400, 480, 256 give red
            // 480/256 = 1.875 and blue 400/256 = 1.5625.
            red = ratio(m_wbg[2], m_wbg[3]);
            blue = ratio(m_wbg[1], m_wbg[0]);
        } else {
            red = ratio(m_wbg[0], m_wbg[1]);
            blue = ratio(m_wbg[3], m_wbg[2]);
        }
    }
    // Replaces the raw words parseMRW stored with gains in the order red, green, green, blue,
    // whichever order the camera used.
    m_channelGain[0] = red;
    m_channelGain[1] = m_channelGain[2] = 1.0f;
    m_channelGain[3] = blue;
    // Quarter scale, where 0.25 is neutral: a red gain of 1.875 becomes 0.46875.
    m_oWbRed = red / 4.0f;
    m_oWbGreen = 0.25f;
    m_oWbBlue = blue / 4.0f;
    m_makerDataParsed = true;
    return 0;
}

ExifList *MinoltaReader::readExif()
{
    auto exif = std::make_unique<ExifList>();
    if (parseMaker(exif.get()) != 0)
        return nullptr;
    // Ownership passes to the caller; on the refusal above the unique_ptr frees the list.
    return exif.release();
}

qint64 MinoltaReader::rawByteCount() const
{
    // Widened before multiplying. A raster of 4 by 2 samples takes 12 bytes when packed and 16 as
    // words; the even width makes the division exact.
    const qint64 samples = qint64(m_rawWidth) * m_rawHeight;
    return m_nDataSize == 12 ? samples * 3 / 2 : samples * 2;
}

bool MinoltaReader::extractRawData(TBufferedPointer<unsigned char> &data)
{
    if (m_rawWidth == 0 || m_rawHeight == 0)
        return false;
    {
        // This handle serves the size check and is closed at the end of the scope, before
        // readRawBytes runs.
        const std::unique_ptr<QFile> file(openFile());
        if (!file || qint64(m_nDataOffset) + rawByteCount() > file->size()) {
            qDebug().noquote() << QStringLiteral("MinoltaReader: the raw data of ") + m_fileName.qstring() +
                                      QStringLiteral(" is missing or cut short");
            return false;
        }
    }
    const std::ptrdiff_t rowBytes = m_nDataSize == 12 ? m_rawWidth * 3 / 2 : m_rawWidth * 2;
    return readRawBytes(data, m_nDataOffset, rawByteCount(), rowBytes);
}

bool MinoltaReader::decompressRawData(TBufferedPointer<unsigned short> &samples, TBufferedPointer<unsigned char> &data,
                                      int *bits, TmTask *task)
{
    // Sizes of 0 mean that parseMaker has not filled them, so nothing can be decoded.
    if (!task || data.size() == 0 || m_rawWidth == 0 || m_rawHeight == 0 || m_abort)
        return false;
    if (bits)
        *bits = 12;
    // Must come before decoding, because the decoders take their output values from this table.
    m_wbLut.init(12, m_blackLevel, m_whiteLevel, m_channelGain);
    // 16-bit words carry a 12-bit sample in their low bits; the high four are not part of it.
    const bool complete = m_nDataSize == 12 ? decodePacked12(samples, data, task, true)
                                            : decodeUncompressed16(samples, data, task, true, nullptr, 0x0FFF);
    // An abort raised during decoding turns even a complete raster into a failure.
    return complete && !m_abort;
}
