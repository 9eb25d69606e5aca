/*
 * Decodes one lossless JPEG stream into a raster of 16-bit samples. Both decode entries open the
 * stream as a memory file, let readStreamHeader read the header and find or build the fast Huffman
 * tables, check that the destination holds the result and pass the remaining bytes to
 * decodeStream. That runs Lossy::decodeFrame with a FastDecoder, which turns bits into sample
 * differences. The table cache is shared by the decoder objects of the process, while header,
 * window and current tables live in the object, so readStreamHeader has to succeed before
 * decodeStream runs.
 */
#include "CLosslessJpegDngDecoder.h"

#include "CWbLut.h"
#include "CameraReader.h"
#include "MAssert.h"
#include "mfs_file.h"

namespace {

constexpr const char *kDecoderName = "CLosslessJpegDngDecoder";

// Keyed by the bytes of the table block, so strips or tiles that repeat the same tables build them
// once.
Lossy::TableCache<CLosslessJpegDngDecoder::FastTables> s_hashFastds;

// Closes and releases a memory file on every way out of a decode.
class MemoryFileGuard
{
public:
    MemoryFileGuard(int handle, bool tile) : m_handle(handle), m_tile(tile) {}
    ~MemoryFileGuard()
    {
        if (m_tile) {
            mfstile_close(m_handle);
            mfstile_destroy(m_handle, false);
        } else {
            mfs_close(m_handle);
            mfs_destroy(m_handle, false);
        }
    }
    MemoryFileGuard(const MemoryFileGuard &) = delete;
    MemoryFileGuard &operator=(const MemoryFileGuard &) = delete;

private:
    int m_handle;
    bool m_tile;
};

// The marker walk's bytes through a memory file: a plain one or a tile-memory one.
class MemoryFileSource
{
public:
    MemoryFileSource(int handle, bool tile) : m_handle(handle), m_tile(tile) {}
    bool read(char *out, int count)
    {
        // A short read counts as a failure, even when some bytes arrived.
        return (m_tile ? mfstile_read(m_handle, out, count) : mfs_read(m_handle, out, count)) == count;
    }
    bool readWord(unsigned short &word)
    {
        return m_tile ? mfstile_readWordB(m_handle, word) : mfs_readWordB(m_handle, word);
    }

private:
    int m_handle;
    bool m_tile;
};

// A difference from one fast-table look-up: the code's length, its category and the bits.
class FastDecoder
{
public:
    // Keeps plain pointers into the tables, which must therefore outlive the decoder; m_pFast
    // holds them during a decode. The arrays have room for six components.
    FastDecoder(Lossy::BitReader &reader, const Lossy::JpegHeader &header,
                const CLosslessJpegDngDecoder::FastTables &tables)
        : m_reader(reader)
    {
        for (int c = 0; c < header.nClrs; ++c) {
            const auto id = std::size_t(header.tableOfSample(c));
            m_table[c] = tables.tables[id].data();
            m_indexBits[c] = tables.indexBits[id];
        }
    }

    int diff(int c)
    {
        Lossy::BitReader &reader = m_reader;
        // A code of up to 16 bits and up to 15 difference bits make 31, so this one check covers
        // both peeks below.
        if (reader.count() < 32)
            reader.fill();
        const CLosslessJpegDngDecoder::fastd entry = m_table[c][reader.peek(m_indexBits[c])];
        if (entry.total == 0)
            Lossy::BitReader::throwBadData(); // no code starts with these bits
        // Categories 0 and 16 carry no difference bits and have to leave here: below, category 0
        // would shift by -1 and category 16 would take bits that belong to the next code.
        if (entry.len == 0 || entry.len == 16) {
            reader.skip(entry.codeLength);
            return entry.len == 0 ? 0 : 32768;
        }
        // The peek returns the code followed by the difference bits, and the mask drops the code.
        // With a 3-bit code and category 4, total is 7 and the low 4 bits remain. The lower half
        // of their range stands for negative values: 0101 is 5, below 8, and gives 5 - 16 + 1 =
        // -10, while 1010 gives 10.
        const uint32_t bits = reader.peek(entry.total) & ((1u << entry.len) - 1);
        reader.skip(entry.total);
        return bits < (1u << (entry.len - 1)) ? int(bits) - (1 << entry.len) + 1 : int(bits);
    }

private:
    Lossy::BitReader &m_reader;
    const CLosslessJpegDngDecoder::fastd *m_table[6] = {};
    int m_indexBits[6] = {};
};

// Only a full table keeps a memory file of bytes that are there from opening: a want of the
// process, which a later decode of the same sound file does not meet.
[[noreturn]] void throwNoMemoryFile(const char *kind)
{
    THROW_MERROR(QStringLiteral("CLosslessJpegDngDecoder::decode: every %1 of the process is taken").arg(QLatin1String(kind)),
                 MError::eProcessResources);
}

// The error is printed and not thrown, so a decoder without a reader fails through its return
// value.
void logNullReader()
{
    MError(QStringLiteral("NULL CameraReader."), MError::eNullCameraReader, QStringLiteral(__FILE__), __LINE__)
        .printMessage();
}

} // namespace

CLosslessJpegDngDecoder::CLosslessJpegDngDecoder(CameraReader *reader) : m_pReader(reader) {}

CLosslessJpegDngDecoder::~CLosslessJpegDngDecoder() = default;

// Reads three values from slice, which must not be null. They stay in force for later buffered
// decodes until the next call.
void CLosslessJpegDngDecoder::setCr2Slice(const unsigned short *slice)
{
    for (int i = 0; i < 3; ++i)
        m_cr2Slice[i] = slice[i];
}

void CLosslessJpegDngDecoder::setRasterWindow(const QRect &window)
{
    m_window = window;
}

qint64 CLosslessJpegDngDecoder::rasterCapacity() const
{
    // Widened before multiplying, so that a large raster does not overflow int.
    return m_window.isEmpty() ? qint64(m_nRawWidth) * m_nRawHeight : qint64(m_window.width()) * m_window.height();
}

int CLosslessJpegDngDecoder::cachedTableSets()
{
    return s_hashFastds.size();
}

// The order matters: the raw size feeds rasterCapacity, and the tables must be known before
// acceptFrame can check the frame against them. On success the memory file stands behind the
// header, where decoding starts.
bool CLosslessJpegDngDecoder::readStreamHeader(int handle, bool tile)
{
    if (!m_pReader) {
        logNullReader();
        return false;
    }
    m_nRawWidth = m_pReader->rawWidth();
    m_nRawHeight = m_pReader->rawHeight();
    MemoryFileSource source(handle, tile);
    QByteArray block;
    if (!Lossy::readHeader(source, m_header, block) || !initDecoder(block) ||
        !Lossy::acceptFrame(m_header, m_pFast->defined, 4, rasterCapacity(), kDecoderName))
        return false;
    // A frame smaller than its strip or tile would leave the rest of it unwritten.
    if (!m_window.isEmpty()) {
        // Rows below the raster's end need no samples. With a raster 1000 rows high, a 256 x 256
        // window at y = 768 has 232 rows inside, so the frame needs at least 256 x 232 = 59392
        // samples.
        const qint64 rowsInside = std::min<qint64>(m_window.height(), qint64(m_nRawHeight) - m_window.y());
        // The components of a frame lie side by side in the raster: 128 columns of 2 components
        // fill 256 samples of a row.
        if (qint64(m_header.nWidth) * m_header.nClrs * m_header.nHeight < qint64(m_window.width()) * rowsInside) {
            qDebug().noquote() << QStringLiteral("CLosslessJpegDngDecoder: a frame of %1 x %2 does not fill its %3 x %4 window")
                                      .arg(m_header.nWidth * m_header.nClrs)
                                      .arg(m_header.nHeight)
                                      .arg(m_window.width())
                                      .arg(m_window.height());
            return false;
        }
    }
    return true;
}

// Each code fills every index that begins with its bits, so a look-up needs no search for the
// code's length. With a longest length of 3, the 2-bit code 10 has a spread of 1 and fills the two
// entries 100 and 101.
void CLosslessJpegDngDecoder::buildFastTable(const Lossy::HuffSpec &spec, int &indexBits, std::vector<fastd> &table)
{
    indexBits = 1;
    // The longest length in use sets the table size. Without any code indexBits stays 1, giving
    // two entries that diff rejects.
    for (int length = 16; length >= 1; --length)
        if (spec.counts[std::size_t(length - 1)] != 0) {
            indexBits = length;
            break;
        }
    // A total of 0 marks an index where no code starts; diff relies on this for bits that match
    // nothing.
    table.assign(std::size_t(1) << indexBits, fastd{0, 0, 0, 0});
    for (const Lossy::HuffCode &code : Lossy::canonicalCodes(spec)) {
        const int spread = indexBits - code.length;
        const fastd entry{uint8_t(code.length), code.symbol,
                          uint8_t(code.length + (code.symbol == 16 ? 0 : code.symbol)), 0};
        std::fill_n(table.begin() + std::ptrdiff_t(std::size_t(code.code) << spread), std::size_t(1) << spread, entry);
    }
}

// Parsing happens only on a cache miss, and the insertion comes last, so a malformed block does
// not reach the cache.
bool CLosslessJpegDngDecoder::initDecoder(const QByteArray &block)
{
    if (block.isEmpty())
        return false;
    m_pFast = s_hashFastds.find(block);
    if (m_pFast)
        return true;
    std::array<Lossy::HuffSpec, Lossy::kTableIds> specs;
    auto tables = std::make_shared<FastTables>();
    if (!Lossy::parseTables(block, specs, tables->defined))
        return false;
    for (std::size_t id = 0; id < specs.size(); ++id)
        if (tables->defined[id])
            buildFastTable(specs[id], tables->indexBits[id], tables->tables[id]);
    // The local pointer is moved into the call, so the decoder works with the set that insert
    // returns.
    m_pFast = s_hashFastds.insert(block, std::move(tables));
    return true;
}

bool CLosslessJpegDngDecoder::decodeStream(Lossy::RasterLayout &layout, Lossy::BitReader &reader, TmTask *task)
{
    layout.begin();
    FastDecoder decoder(reader, m_header, *m_pFast);
    return Lossy::decodeFrame(m_header, decoder, reader, layout, task, 255, "CLosslessJpegDngDecoder::decodeRow");
}

bool CLosslessJpegDngDecoder::decode(unsigned char *src, int srcLen, unsigned char *dst, int dstLen, CWbLut *lut)
{
    if (!src || srcLen <= 0) {
        qDebug().noquote() << QStringLiteral("CLosslessJpegDngDecoder::decode: no stream");
        return false;
    }
    const int handle = mfs_open(src, srcLen, srcLen, "r");
    if (handle < 0)
        throwNoMemoryFile("memory file");
    // From here on, each return and exception closes and releases the memory file.
    MemoryFileGuard guard(handle, false);
    if (!readStreamHeader(handle, false))
        return false;
    // Checked after the header because readStreamHeader sets the raw size. Samples are written as
    // uint16_t, hence the alignment and two bytes per sample: 6000 x 4000 needs 48000000 bytes.
    if (!dst || reinterpret_cast<std::uintptr_t>(dst) % alignof(uint16_t) != 0 ||
        qint64(dstLen) < qint64(m_nRawWidth) * m_nRawHeight * 2) {
        qDebug().noquote() << QStringLiteral("CLosslessJpegDngDecoder::decode: the destination does not hold the raster");
        return false;
    }
    char *bytes = nullptr;
    unsigned long length = 0;
    if (mfs_map(handle, &bytes, &length) != 0)
        return false;
    // The header was read through the file, so its position is the offset of the first byte still
    // to decode in the mapped memory.
    const int position = mfs_tell(handle);
    auto *begin = reinterpret_cast<const uint8_t *>(bytes);
    Lossy::BitReader reader(begin + position, begin + length, nullptr);
    Lossy::RasterLayout layout(nullptr, reinterpret_cast<uint16_t *>(dst), m_nRawWidth, m_nRawHeight, lut,
                               m_pReader->grx(), m_pReader->gry());
    layout.setWindow(m_window);
    try {
        return decodeStream(layout, reader, nullptr);
    } catch (const MError &error) {
        // Bad data becomes a plain false here; other errors go on to the caller.
        if (error.type() != MError::eBadJpegData)
            throw;
        qDebug().noquote() << QStringLiteral("CLosslessJpegDngDecoder::decode: the data ends inside a row");
        return false;
    }
}

bool CLosslessJpegDngDecoder::decode(TBufferedPointer<unsigned short> &dst, const TBufferedPointer<unsigned char> &src,
                                     TmTask *task, CWbLut *lut)
{
    // src is const, so the seek to the first byte is made on a copy of the pointer.
    TBufferedPointer<unsigned char> data(src);
    data.seek(0);
    if (!task)
        return false;
    if (data.size() == 0) {
        qDebug().noquote() << QStringLiteral("CLosslessJpegDngDecoder::decode: no stream");
        return false;
    }
    const int handle = mfstile_open(data, "r");
    if (handle < 0) {
        // Outside the try block below, so the raster has to be released here before the throw.
        dst.dealloc();
        throwNoMemoryFile("tile-memory file");
    }
    // Declared outside the try block: when an exception passes, the catch clause releases dst
    // first and the file is closed afterwards.
    MemoryFileGuard guard(handle, true);
    try {
        if (!readStreamHeader(handle, true))
            return false;
        M_ASSERT(dst.spanSize() == m_nRawWidth, "The raster's span must be the raw width.");
        Lossy::RasterLayout layout(&dst, nullptr, m_nRawWidth, m_nRawHeight, lut, m_pReader->grx(), m_pReader->gry());
        layout.setWindow(m_window);
        // The conditions run from left to right, so fits judges the layout with its window and
        // slices already set.
        if (qint64(dst.size()) < qint64(m_nRawWidth) * m_nRawHeight || !layout.setSlices(m_cr2Slice, m_header.nHeight) ||
            !layout.fits(qint64(m_header.nWidth) * m_header.nClrs * m_header.nHeight)) {
            qDebug().noquote() << QStringLiteral("CLosslessJpegDngDecoder::decode: the raster does not hold the frame");
            return false;
        }
        Lossy::throwIfCancelled(task);
        TBufferedPointer<unsigned char> *mapped = nullptr;
        mfstile_map(handle, &mapped);
        // The bit reader keeps the address of chunks for further pieces of the stream, so chunks
        // is declared first and outlives it.
        Lossy::StripChunks chunks(*mapped);
        Lossy::BitReader reader;
        const uint8_t *begin = nullptr, *end = nullptr;
        if (chunks.first(begin, end))
            reader.start(begin, end, &chunks);
        return decodeStream(layout, reader, task);
    } catch (...) {
        // Unlike the memory entry, bad data is thrown on and not turned into false. The returns of
        // false above leave dst allocated.
        dst.dealloc();
        throw;
    }
}
