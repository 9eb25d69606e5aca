/*
 * Turns a byte stream into raster rows in one pass: decode walks the marker segments, gets Huffman
 * tables for them, checks the frame against the raster and then hands the entropy-coded rest to
 * decodeStream. The reading position of one buffered pointer carries over from the header walk to
 * the row decoding, so these steps cannot be reordered. Levels, gains and slices set beforehand
 * are members that decode reads once the header is known. Table sets are shared between decoders
 * through a cache, while the other state belongs to the instance.
 */
#include "LosslessJpegDecoder.h"

#include "CameraReader.h"
#include "MAssert.h"

#include <climits>

namespace {

// The key is the concatenated table segments as read, so streams with identical table bytes share
// one set and skip the build.
Lossy::TableCache<LosslessJpegDecoder::HuffTables> s_mapHuffs;

// The marker walk's bytes from a buffered pointer.
class BufferSource
{
public:
    explicit BufferSource(TBufferedPointer<unsigned char> &data) : m_data(data) {}
    bool read(char *out, int count)
    {
        // Checked before reading, so a short buffer ends the marker walk with false.
        if (m_data.size() == 0 || m_data.parked() || m_data.totalAvailable() < std::size_t(count))
            return false;
        m_data.read(reinterpret_cast<unsigned char *>(out), std::size_t(count));
        return true;
    }
    bool readWord(unsigned short &word)
    {
        unsigned char bytes[2];
        if (!read(reinterpret_cast<char *>(bytes), 2))
            return false;
        // Markers and lengths are big-endian: bytes FF and D8 give 0xFFD8.
        word = static_cast<unsigned short>(bytes[0] << 8 | bytes[1]);
        return true;
    }

private:
    TBufferedPointer<unsigned char> &m_data;
};

// A difference: the category from an L-bit lookup, then that many bits (T.81 F.2.2.1, H.1.2.2;
// category 16 is 32768 with no further bits).
class CategoryDecoder
{
public:
    CategoryDecoder(Lossy::BitReader &reader, const Lossy::JpegHeader &header, const LosslessJpegDecoder::HuffTables &tables)
        : m_reader(reader)
    {
        for (int c = 0; c < header.nClrs; ++c) {
            const LosslessJpegDecoder::HuffTable &table = *tables[std::size_t(header.tableOfSample(c))];
            // Skips entry 0, the longest length, so that the peeked bits index the table directly.
            m_table[c] = table.data() + 1;
            m_longest[c] = table[0];
        }
    }

    int diff(int c)
    {
        Lossy::BitReader &reader = m_reader;
        // One difference takes at most 16 code bits and 15 further bits, 31 in all, so one fill to
        // 32 covers both the peek and the take.
        if (reader.count() < 32)
            reader.fill();
        const unsigned entry = m_table[c][reader.peek(m_longest[c])];
        // A valid code cannot give 0, even for category 0, because its length of at least 1 sits
        // in the high byte.
        if (entry == 0)
            Lossy::BitReader::throwBadData(); // no code starts with these bits
        reader.skip(int(entry >> 8));
        const int category = int(entry & 0xFF);
        if (category == 0)
            return 0;
        if (category == 16)
            return 32768;
        const int bits = int(reader.take(category));
        // A leading 0 bit marks a negative difference. In category 3, bits 101 give 5, while 010
        // is 2, below 4, and gives 2 - 8 + 1 = -5.
        return bits < (1 << (category - 1)) ? bits - (1 << category) + 1 : bits;
    }

private:
    Lossy::BitReader &m_reader;
    const uint16_t *m_table[6] = {};
    int m_longest[6] = {};
};

} // namespace

LosslessJpegDecoder::LosslessJpegDecoder(CameraReader *reader) : m_pReader(reader) {}

LosslessJpegDecoder::~LosslessJpegDecoder() = default;

void LosslessJpegDecoder::setWb(int black, int white, const float *wb)
{
    // A negative level survives the cast: -1 becomes ~0u, which decode reads back as negative and
    // treats as not set.
    const unsigned int blacks[4] = {unsigned(black), unsigned(black), unsigned(black), unsigned(black)};
    setWb(blacks, white, wb);
}

void LosslessJpegDecoder::setWb(const unsigned int *black, int white, const float *wb)
{
    for (int c = 0; c < 4; ++c) {
        m_black[c] = black[c];
        m_wb[c] = wb[c];
    }
    m_nWhite = white;
}

void LosslessJpegDecoder::setCr2Slice(const unsigned short *slice)
{
    for (int i = 0; i < 3; ++i)
        m_cr2Slice[i] = slice[i];
}

int LosslessJpegDecoder::cachedTableSets()
{
    return s_mapHuffs.size();
}

bool LosslessJpegDecoder::readHeader(TBufferedPointer<unsigned char> &data, QByteArray &block)
{
    BufferSource source(data);
    return Lossy::readHeader(source, m_header, block);
}

std::shared_ptr<const LosslessJpegDecoder::HuffTable> LosslessJpegDecoder::createDecoder(const Lossy::HuffSpec &spec)
{
    // Starting at 1 gives even a specification without codes a valid table size, 3 entries.
    int longest = 1;
    for (int length = 16; length >= 1; --length)
        if (spec.counts[std::size_t(length - 1)] != 0) {
            longest = length;
            break;
        }
    auto table = std::make_shared<HuffTable>((std::size_t(1) << longest) + 1, uint16_t(0));
    (*table)[0] = uint16_t(longest);
    for (const Lossy::HuffCode &code : Lossy::canonicalCodes(spec)) {
        const int spread = longest - code.length;
        const std::size_t first = std::size_t(code.code) << spread;
        // Fills every slot whose leading bits are this code. With longest 3, the 2-bit code 10 has
        // spread 1 and first 4, so prefixes 100 and 101 both get 2 x 256 + symbol.
        std::fill_n(table->begin() + 1 + std::ptrdiff_t(first), std::size_t(1) << spread,
                    uint16_t(code.length << 8 | code.symbol));
    }
    return table;
}

bool LosslessJpegDecoder::initDecoder(const QByteArray &block, std::array<bool, Lossy::kTableIds> &defined)
{
    if (block.isEmpty())
        return false;
    m_tables = s_mapHuffs.find(block);
    if (m_tables) {
        // A cache hit skips parseTables, so the defined flags are recovered from which tables
        // exist; acceptFrame needs them either way.
        for (std::size_t id = 0; id < defined.size(); ++id)
            defined[id] = (*m_tables)[id] != nullptr;
        return true;
    }
    std::array<Lossy::HuffSpec, Lossy::kTableIds> specs;
    if (!Lossy::parseTables(block, specs, defined))
        return false;
    auto tables = std::make_shared<HuffTables>();
    for (std::size_t id = 0; id < specs.size(); ++id)
        if (defined[id])
            (*tables)[id] = createDecoder(specs[id]);
    m_tables = s_mapHuffs.insert(block, std::move(tables));
    return true;
}

bool LosslessJpegDecoder::decode(TBufferedPointer<unsigned short> &dst, const TBufferedPointer<unsigned char> &src,
                                 TmTask *task)
{
    TBufferedPointer<unsigned char> data(src);
    data.seek(0);
    if (!task)
        return false;
    if (!m_pReader) {
        MError(QStringLiteral("NULL CameraReader."), MError::eNullCameraReader, QStringLiteral(__FILE__), __LINE__)
            .printMessage();
        return false;
    }
    m_nRawWidth = m_pReader->rawWidth();
    m_nRawHeight = m_pReader->rawHeight();
    try {
        QByteArray block;
        std::array<bool, Lossy::kTableIds> defined{};
        if (!readHeader(data, block) || !initDecoder(block, defined))
            return false;
        if (!Lossy::acceptFrame(m_header, defined, 6, qint64(m_nRawWidth) * m_nRawHeight, "LosslessJpegDecoder"))
            return false;
        M_ASSERT(dst.spanSize() == m_nRawWidth, "The raster's span must be the reader's raw width.");
        // The layout gets the address of m_wbLut before the table is filled; init below must run
        // before decodeStream puts the first row.
        Lossy::RasterLayout layout(&dst, nullptr, m_nRawWidth, m_nRawHeight, &m_wbLut, m_pReader->grx(),
                                   m_pReader->gry());
        if (qint64(dst.size()) < qint64(m_nRawWidth) * m_nRawHeight || !layout.setSlices(m_cr2Slice, m_header.nHeight) ||
            !layout.fits(qint64(m_header.nWidth) * m_header.nClrs * m_header.nHeight)) {
            qDebug().noquote() << QStringLiteral("LosslessJpegDecoder: the raster or the slices %1, %2, %3 do not hold the frame")
                                      .arg(m_cr2Slice[0])
                                      .arg(m_cr2Slice[1])
                                      .arg(m_cr2Slice[2]);
            return false;
        }
        Lossy::throwIfCancelled(task);
        // Without a white level the largest sample value serves: 14 bits give 16383. This has to
        // wait for the header, which supplies nBits.
        if (m_nWhite == -1)
            m_nWhite = (1 << m_header.nBits) - 1;
        // One unset channel resets all four to 0, including those that were set.
        if (int(m_black[0]) < 0 || int(m_black[1]) < 0 || int(m_black[2]) < 0 || int(m_black[3]) < 0)
            std::fill(std::begin(m_black), std::end(m_black), 0u);
        m_wbLut.init(m_header.nBits, m_black, m_nWhite, m_wb);
        return decodeStream(layout, data, task);
    } catch (...) {
        // Any exception, cancellation included, releases the raster before it goes on to the
        // caller; the plain false returns leave it allocated.
        dst.dealloc();
        throw;
    }
}

bool LosslessJpegDecoder::decodeStream(Lossy::RasterLayout &layout, TBufferedPointer<unsigned char> &data, TmTask *task)
{
    layout.begin();
    // Declared before the reader, which keeps a pointer to it, and so destroyed after it.
    Lossy::StripChunks chunks(data);
    Lossy::BitReader reader;
    const uint8_t *begin = nullptr, *end = nullptr;
    if (chunks.first(begin, end))
        reader.start(begin, end, &chunks);
    CategoryDecoder decoder(reader, m_header, *m_tables);
    // The mask 63 polls for cancellation at rows 63, 127, 191 and so on. The decoder and
    // decodeFrame share one reader, so a restart also moves the bits that diff sees next.
    return Lossy::decodeFrame(m_header, decoder, reader, layout, task, 63, "LosslessJpegDecoder::decodeRow");
}
