#include "LibRawSession.h"

#include <QFileInfo>
#include <QRect>

#include <libraw/libraw.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// A damaged file can declare any raster. Canon's CRW coding spends the fewest bits per sample of
// the formats read here (runs of zero differences in blocks of 64), so a file holds at most 64
// samples a byte; a raster beyond that is no raster the file carries.
constexpr qint64 kMostSamplesPerByte = 64;
constexpr int kMostSide = 65535;

void noteDamage(void *data, const char *, const int)
{
    *static_cast<bool *>(data) = true;
}

// The channel of raster position (x, y) under the readers' phase, as CameraReader::cfaChannel
// counts it (this file is also the helper program's, which has no camera reader).
int channelAt(int x, int y, int grx, int gry)
{
    const bool redRow = (y & 1) == (gry > 0 ? 1 : 0);
    const bool grxColumn = (x & 1) == (grx > 0 ? 1 : 0);
    return redRow ? (grxColumn ? 1 : 0) : (grxColumn ? 3 : 2);
}

QString text(const char *value, std::size_t size)
{
    return QString::fromUtf8(value, qsizetype(strnlen(value, size))).simplified();
}

} // namespace

LibRawSession::LibRawSession() : m_raw(std::make_unique<LibRaw>(LIBRAW_OPTIONS_NONE))
{
    // LibRaw reports damaged data through this call (and by default prints it); a decode that
    // met any is refused, since its picture is partly made up.
    m_raw->set_dataerror_handler(noteDamage, &m_damaged);
}

LibRawSession::~LibRawSession()
{
    m_raw->recycle();
}

bool LibRawSession::fail(const QString &reason)
{
    m_error = reason;
    return false;
}

bool LibRawSession::open(const QString &path)
{
    m_fileSize = QFileInfo(path).size();
    const int result = m_raw->open_file(QFile::encodeName(path).constData());
    if (result != LIBRAW_SUCCESS)
        return fail(QString::fromUtf8(libraw_strerror(result)));
    m_identified = true;
    return takeFacts();
}

bool LibRawSession::open(const QByteArray &bytes)
{
    m_bytes = bytes;
    m_fileSize = bytes.size();
    const int result = m_raw->open_buffer(m_bytes.data(), std::size_t(m_bytes.size()));
    if (result != LIBRAW_SUCCESS)
        return fail(QString::fromUtf8(libraw_strerror(result)));
    m_identified = true;
    return takeFacts();
}

bool LibRawSession::takeFacts()
{
    const libraw_data_t &data = m_raw->imgdata;
    LibRawFile::Facts &facts = m_facts;
    facts.make = text(data.idata.make, sizeof data.idata.make);
    facts.model = text(data.idata.model, sizeof data.idata.model);
    facts.lens = text(data.lens.Lens, sizeof data.lens.Lens);
    if (facts.lens.isEmpty())
        facts.lens = text(data.lens.makernotes.Lens, sizeof data.lens.makernotes.Lens);
    facts.iso = data.other.iso_speed;
    facts.shutter = data.other.shutter;
    facts.aperture = data.other.aperture;
    facts.focalLength = data.other.focal_len;
    facts.timestamp = qint64(data.other.timestamp);
    facts.orientation = LibRawFile::orientationOfFlip(data.sizes.flip);
    facts.rawWidth = data.sizes.raw_width;
    facts.rawHeight = data.sizes.raw_height;
    facts.left = data.sizes.left_margin;
    facts.top = data.sizes.top_margin;
    facts.width = data.sizes.width;
    facts.height = data.sizes.height;
    // The camera's own image area (the size of its JPEGs), where the maker note gives one inside
    // the part LibRaw reads as visible.
    const libraw_raw_inset_crop_t &inset = data.sizes.raw_inset_crop;
    facts.imageArea = QRect(facts.left, facts.top, facts.width, facts.height);
    const QRect camera(inset.cleft, inset.ctop, inset.cwidth, inset.cheight);
    if (inset.cwidth > 0 && inset.cheight > 0 && facts.imageArea.contains(camera))
        facts.imageArea = camera;
    facts.white = int(data.color.maximum);

    const unsigned filters = data.idata.filters;
    if (filters == 0 || data.idata.colors != 3 || data.idata.is_foveon) {
        if (facts.make.startsWith(QLatin1String("Canon"), Qt::CaseInsensitive) && filters == 0)
            return fail(QStringLiteral("a Canon sRAW or mRAW file, whose data is no sensor mosaic"));
        return fail(QStringLiteral("a raw file without a 2 x 2 colour-filter mosaic of three colours"));
    }
    // The pattern must repeat every second row and column, with one red, one blue and two greens.
    int reds = 0, blues = 0, redRow = 0, redColumn = 0;
    for (int row = 0; row < 8; ++row)
        for (int column = 0; column < 2; ++column) {
            const int code = m_raw->FC(row, column);
            if (code != m_raw->FC(row & 1, column))
                return fail(QStringLiteral("a raw file whose colour filters repeat over more than 2 x 2 pixels"));
            if (row < 2 && code == 0) {
                ++reds;
                redRow = row;
                redColumn = column;
            }
            blues += row < 2 && code == 2;
        }
    if (reds != 1 || blues != 1)
        return fail(QStringLiteral("a raw file whose colour filters are no red-green-blue Bayer pattern"));

    if (facts.rawWidth <= 0 || facts.rawHeight <= 0 || facts.rawWidth > kMostSide || facts.rawHeight > kMostSide ||
        facts.width <= 0 || facts.height <= 0 || facts.left < 0 || facts.top < 0 ||
        facts.left + facts.width > facts.rawWidth || facts.top + facts.height > facts.rawHeight)
        return fail(QStringLiteral("a raw file whose image area does not lie on its sensor"));
    if (qint64(facts.rawWidth) * facts.rawHeight > m_fileSize * kMostSamplesPerByte)
        return fail(QStringLiteral("a raw file declaring more samples than its %1 bytes can hold").arg(m_fileSize));
    // LibRaw counts the pattern from the visible area's corner; the readers from the sensor's.
    facts.gry = (facts.top + redRow) & 1;
    facts.grx = (facts.left + (redColumn ^ 1)) & 1;

    int bits = 0;
    while (bits < 16 && (1u << bits) <= unsigned(std::max(facts.white, 0)))
        ++bits;
    facts.bits = std::max(bits, 8);

    const float *camMul = data.color.cam_mul;
    if (camMul[0] > 0 && camMul[1] > 0 && camMul[2] > 0)
        facts.asShot = {camMul[0] / camMul[1], 1.0f, camMul[2] / camMul[1]};
    // The camera recorded no balance for the shot (the EOS D30 on Auto): LibRaw's -1.
    facts.balanceNotRecorded = camMul[0] < 0;
    const float *preMul = data.color.pre_mul;
    if (preMul[0] > 0 && preMul[1] > 0 && preMul[2] > 0)
        facts.daylight = {preMul[0] / preMul[1], 1.0f, preMul[2] / preMul[1]};
    double sum = 0.0;
    for (int i = 0; i < 9; ++i) {
        facts.xyzToCamera[std::size_t(i)] = double(data.color.cam_xyz[i / 3][i % 3]);
        sum += std::abs(facts.xyzToCamera[std::size_t(i)]);
    }
    facts.haveMatrix = sum > 0.0 && std::isfinite(sum);
    return true;
}

bool LibRawSession::unpack()
{
    m_damaged = false;
    const int result = m_raw->unpack();
    if (m_damaged || result == LIBRAW_IO_ERROR)
        return fail(QStringLiteral("a raw file whose data ends early or is damaged"));
    if (result != LIBRAW_SUCCESS)
        return fail(QString::fromUtf8(libraw_strerror(result)));
    const libraw_data_t &data = m_raw->imgdata;
    if (!data.rawdata.raw_image || data.sizes.raw_pitch < unsigned(m_facts.rawWidth) * 2)
        return fail(QStringLiteral("a raw file whose data is no sensor mosaic"));
    // Canon's black is measured in the masked border while the data is unpacked.
    const unsigned *cblack = data.color.cblack;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) {
            unsigned level = data.color.black + cblack[m_raw->FC(y, x)];
            if (cblack[4] > 0 && cblack[5] > 0)
                level += cblack[6 + (unsigned(y) % cblack[4]) * cblack[5] + unsigned(x) % cblack[5]];
            const int channel = channelAt(x + m_facts.left, y + m_facts.top, m_facts.grx, m_facts.gry);
            m_facts.black[std::size_t(channel)] = std::min(level, 65535u);
        }
    m_facts.white = int(data.color.maximum);
    return true;
}

QByteArray LibRawSession::mosaic() const
{
    const libraw_data_t &data = m_raw->imgdata;
    if (!data.rawdata.raw_image)
        return {};
    const std::size_t width = std::size_t(m_facts.rawWidth), pitch = data.sizes.raw_pitch / 2;
    const std::size_t size = width * std::size_t(m_facts.rawHeight) * 2;
    // Rows without padding (the usual case) are LibRaw's own block, lent for as long as it is.
    if (pitch == width)
        return QByteArray::fromRawData(reinterpret_cast<const char *>(data.rawdata.raw_image), qsizetype(size));
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    for (int y = 0; y < m_facts.rawHeight; ++y)
        std::memcpy(out.data() + std::size_t(y) * width * 2, data.rawdata.raw_image + std::size_t(y) * pitch, width * 2);
    return out;
}

bool LibRawSession::jpegPreview(QByteArray &jpeg)
{
    // LibRaw's thumbnail unpacking reads the state an open left; after an open it refused (a
    // damaged or cut header) that state is unset and LibRaw would read through null pointers.
    if (!m_identified || m_raw->unpack_thumb() != LIBRAW_SUCCESS)
        return false;
    const libraw_thumbnail_t &thumbnail = m_raw->imgdata.thumbnail;
    if (thumbnail.tformat != LIBRAW_THUMBNAIL_JPEG || !thumbnail.thumb || thumbnail.tlength < 4)
        return false;
    const auto *bytes = reinterpret_cast<const unsigned char *>(thumbnail.thumb);
    if (bytes[0] != 0xFF || bytes[1] != 0xD8)
        return false;
    jpeg = QByteArray(thumbnail.thumb, qsizetype(thumbnail.tlength));
    return true;
}
