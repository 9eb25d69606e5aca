// The raw data of a DNG: the strips or tiles read from the file and decoded into the raster.
#include "DNGReader.h"

#include "BufferedPointer.h"
#include "DngStructure.h"
#include "MError.h"
#include "ResourceManager.h"
#include "TMResource.h"

#include <QDebug>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace {

void logUnsupported(const QString &reason)
{
    MError(QStringLiteral("Unsupported DNG: ") + reason, MError::eUnsupported, QStringLiteral(__FILE__), __LINE__)
        .printMessage();
}

// Bits per sample of a table that holds every level up to the white level.
int bitsToHold(int white)
{
    int bits = 1;
    while (bits < 16 && (1 << bits) <= white)
        ++bits;
    return bits;
}

// One row of samples of `bits` bits packed most significant bit first from a byte boundary (9 to
// 15 bits), one per byte (8), or as 16-bit numbers in the file's byte order (16).
void unpackRow(const unsigned char *bytes, int bits, bool littleEndian, uint16_t *out, int count)
{
    if (bits == 8) {
        std::copy(bytes, bytes + count, out);
        return;
    }
    if (bits == 16) {
        for (int x = 0; x < count; ++x)
            out[x] = littleEndian ? uint16_t(bytes[2 * x] | bytes[2 * x + 1] << 8) : uint16_t(bytes[2 * x] << 8 | bytes[2 * x + 1]);
        return;
    }
    uint32_t accumulator = 0;
    int held = 0;
    const uint32_t mask = (1u << bits) - 1;
    for (int x = 0; x < count; ++x) {
        while (held < bits) {
            accumulator = (accumulator << 8 | *bytes++) & 0xFFFFFFu;
            held += 8;
        }
        held -= bits;
        out[x] = uint16_t((accumulator >> held) & mask);
    }
}

std::size_t packedRowBytes(int bits, int width)
{
    return (std::size_t(width) * std::size_t(bits) + 7) / 8;
}

// The rows of an uncompressed strip or tile that one thread unpacks at a time.
constexpr int kUnpackBandRows = 128;

// The rows of pieces (tiles, strips or bands of rows) whose pieces are decoded column by column.
constexpr int kTouchBandRows = 4;

// Threads that decode a DNG's raw data side by side: as many as the processing workers (CORES),
// the processors when there is no scheduler, never more than there are pieces of work. The
// workers themselves wait for the raster meanwhile.
int segmentDecodeThreads(std::size_t segments)
{
    const TMResource *cpu = ResourceManager::cpu();
    const int workers = cpu ? cpu->maxConcurrent() : QThread::idealThreadCount();
    return int(std::min<std::size_t>(std::size_t(std::max(workers, 1)), segments));
}

// Which raster rows are final as the pieces of a decode finish, for the reader's listener: the
// rows are cut where any piece starts or ends, each interval counts the pieces over it, and the
// rows from the top down to the first interval a piece still covers are final. A piece's end is
// told once. The rows that become final wait in runs of kRunRows for the decoding threads, which
// hand them on outside the lock, so that many threads bin rows apart at once: a band's last piece
// makes all its rows final together, and the thread that ended it binned them alone while the
// others had gone, 5 ms after the last band's decode on a 24-megapixel file.
class RowProgress
{
public:
    RowProgress(const CameraReader::DecodedRowsListener &listener, int height) : m_listener(listener), m_height(height) {}

    void add(int firstRow, int endRow)
    {
        m_pieces.push_back({std::clamp(firstRow, 0, m_height), std::clamp(endRow, 0, m_height)});
    }

    // After the last add.
    void start()
    {
        m_cuts = {0, m_height};
        for (const auto &[first, end] : m_pieces) {
            m_cuts.push_back(first);
            m_cuts.push_back(end);
        }
        std::sort(m_cuts.begin(), m_cuts.end());
        m_cuts.erase(std::unique(m_cuts.begin(), m_cuts.end()), m_cuts.end());
        m_open.assign(m_cuts.size() - 1, 0);
        for (const auto &[first, end] : m_pieces)
            for (std::size_t i = interval(first); i < m_open.size() && m_cuts[i] < end; ++i)
                ++m_open[i];
    }

    // Piece `index` is in the raster.
    void done(std::size_t index)
    {
        if (!m_listener)
            return;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            const auto [first, end] = m_pieces[index];
            for (std::size_t i = interval(first); i < m_open.size() && m_cuts[i] < end; ++i)
                --m_open[i];
            const int from = m_cuts[m_final];
            while (m_final < m_open.size() && m_open[m_final] == 0)
                ++m_final;
            const int to = m_cuts[m_final];
            for (int row = from; row < to; row += kRunRows)
                m_waiting.push_back({row, std::min(row + kRunRows, to)});
            ++m_piecesDone;
        }
        m_changed.notify_all();
    }

    // Hands the waiting runs to the listener until none wait.
    void drain(const TBufferedPointer<unsigned short> &samples)
    {
        if (!m_listener)
            return;
        for (;;) {
            std::pair<int, int> run;
            {
                std::lock_guard<std::mutex> lock(m_lock);
                if (m_waiting.empty())
                    return;
                run = m_waiting.front();
                m_waiting.pop_front();
            }
            m_listener(samples, run.first, run.second);
        }
    }

    // A thread with no piece left to take: drains until every piece is done and no run waits,
    // or the decode stops.
    void finish(const TBufferedPointer<unsigned short> &samples, const std::atomic<bool> &stop)
    {
        if (!m_listener)
            return;
        for (;;) {
            drain(samples);
            std::unique_lock<std::mutex> lock(m_lock);
            if (!m_waiting.empty())
                continue;
            if (m_piecesDone == m_pieces.size() || stop.load(std::memory_order_relaxed))
                return;
            // The stop is set without the lock, so the wait looks at it again now and then.
            m_changed.wait_for(lock, std::chrono::milliseconds(1));
        }
    }

private:
    std::size_t interval(int row) const
    {
        return std::size_t(std::lower_bound(m_cuts.begin(), m_cuts.end(), row) - m_cuts.begin());
    }

    const CameraReader::DecodedRowsListener &m_listener;
    const int m_height;
    std::vector<std::pair<int, int>> m_pieces;
    std::vector<int> m_cuts;
    std::vector<int> m_open;
    std::size_t m_final = 0;
    std::size_t m_piecesDone = 0;
    std::deque<std::pair<int, int>> m_waiting;
    std::mutex m_lock;
    std::condition_variable m_changed;
    static constexpr int kRunRows = 32;
};

} // namespace

void DNGReader::buildWbLut(int)
{
    m_wbLut.init(bitsToHold(m_whiteLevel), m_channelBlack, m_whiteLevel, m_channelGain);
}

std::unique_ptr<QFile> DNGReader::openSegmentData(std::size_t &total)
{
    parseFile();
    const QString reason = unsupportedReason();
    if (!reason.isEmpty()) {
        logUnsupported(reason);
        return nullptr;
    }
    std::unique_ptr<QFile> file(openFileForData());
    if (!file)
        return nullptr;
    total = 0;
    for (const DngSegment &segment : m_structure->segments)
        total += segment.length;
    // Each segment lies inside the file; together they cannot be larger unless they overlap.
    if (qint64(total) > file->size()) {
        qDebug().noquote() << QStringLiteral("DNGReader: the raw data's segments overlap in ") + m_fileName.qstring();
        return nullptr;
    }
    // The segments are read with pread on the file's descriptor.
    if (file->handle() < 0)
        THROW_MERROR(QStringLiteral("DNGReader: %1 has no descriptor to read").arg(m_fileName.qstring()), MError::eProcessResources);
    return file;
}

bool DNGReader::extractRawData(TBufferedPointer<unsigned char> &data)
{
    m_segmentStart.clear();
    std::size_t total = 0;
    const std::unique_ptr<QFile> file = openSegmentData(total);
    if (!file)
        return false;
    const std::vector<DngSegment> &segments = m_structure->segments;
    std::size_t start = 0;
    for (const DngSegment &segment : segments) {
        m_segmentStart.push_back(start);
        start += segment.length;
    }
    try {
        data.allocate(total, -1);
        // Every segment's bytes, read side by side on a few threads.
        std::vector<bufferedpointer::FileRange> ranges;
        for (std::size_t i = 0; i < segments.size(); ++i) {
            data.seek(m_segmentStart[i]);
            data.appendFileRanges(segments[i].offset, segments[i].length, ranges);
        }
        data.seek(0);
        // The structure placed every segment inside the file, so a short read is the system's
        // failure (or a cancel), not the file's.
        if (bufferedpointer::readRanges(file->handle(), ranges, &m_abort) != std::ptrdiff_t(total))
            THROW_MERROR(QStringLiteral("DNGReader::extractRawData: the read of %1 failed: %2")
                             .arg(m_fileName.qstring(), m_abort ? QStringLiteral("cancelled")
                                                                : QStringLiteral("the system gave fewer bytes than the file holds")),
                         MError::eProcessResources);
    } catch (const MError &error) {
        data = TBufferedPointer<unsigned char>();
        m_segmentStart.clear();
        if (error.type() == MError::eProcessResources)
            throw;
        error.printMessage();
        return false;
    } catch (const std::bad_alloc &) {
        // No memory is no verdict on the file: the caller tries again later.
        data = TBufferedPointer<unsigned char>();
        m_segmentStart.clear();
        throw;
    }
    return true;
}

bool DNGReader::decompressRawData(TBufferedPointer<unsigned short> &samples, TBufferedPointer<unsigned char> &data,
                                  int *bits, TmTask *task)
{
    parseFile();
    const QString reason = unsupportedReason();
    if (!reason.isEmpty()) {
        logUnsupported(reason);
        return false;
    }
    const DngStructure &dng = *m_structure;
    if (m_segmentStart.size() != dng.segments.size() || data.size() == 0) {
        qDebug().noquote() << QStringLiteral("DNGReader::decompressRawData: no raw data extracted");
        return false;
    }
    return decodeInto(samples, PieceBytes{&data, -1}, bits, task);
}

bool DNGReader::decodesFromItsFile() const
{
    return true;
}

bool DNGReader::decompressFromFile(TBufferedPointer<unsigned short> &samples, int *bits, TmTask *task)
{
    // A segment that no longer lies inside the file (it changed since its structure was read)
    // reads short, which is the system's failure as in extractRawData.
    std::size_t total = 0;
    const std::unique_ptr<QFile> file = openSegmentData(total);
    if (!file)
        return false;
    return decodeInto(samples, PieceBytes{nullptr, file->handle()}, bits, task);
}

bool DNGReader::decodeInto(TBufferedPointer<unsigned short> &samples, const PieceBytes &source, int *bits, TmTask *task)
{
    const DngStructure &dng = *m_structure;
    try {
        buildWbLut(dng.bitsPerSample);
        // The depth the table brought the codes to 14 bits from, which is what their consumers
        // scale back by: a 16-bit strip holding 12-bit codes (the white level says so, as in the
        // program's own export of a 12-bit raw) is 12-bit data, not 16.
        if (bits)
            *bits = m_wbLut.bits() > 0 ? m_wbLut.bits() : m_bitDepth;
        // The table's values are what the levels and gains are for, so it goes in front of them.
        if (!dng.linearization.empty() &&
            !m_wbLut.linearize(dng.linearization.data(), int(dng.linearization.size()))) {
            qDebug().noquote() << QStringLiteral("DNGReader::decompressRawData: the linearisation cannot be applied");
            return false;
        }
        const std::size_t width = std::size_t(m_rawWidth), height = std::size_t(m_rawHeight);
        // The structure has made sure the segments cover the raster and hold enough bytes for it.
        samples.allocate(width * height, std::ptrdiff_t(width));
        if (!decodeSegments(samples, source, task)) {
            samples.dealloc();
            return false;
        }
        samples.seek(0);
        return true;
    } catch (const MError &error) {
        samples.dealloc();
        // A cancel, and a want of the process (no memory file), are no verdict on the data.
        if (error.type() == MError::eDecompressCancelled || error.type() == MError::eProcessResources)
            throw;
        error.printMessage();
        return false;
    } catch (const std::bad_alloc &) {
        samples.dealloc();
        qDebug().noquote() << QStringLiteral("DNGReader::decompressRawData: no memory for the raster");
        throw;
    }
}

bool DNGReader::decodeSegments(TBufferedPointer<unsigned short> &samples, const PieceBytes &source, TmTask *task)
{
    const DngStructure &dng = *m_structure;
    const std::size_t count = dng.segments.size();
    auto logFailure = [this](std::size_t index) {
        qDebug().noquote() << QStringLiteral("DNGReader: segment %1 of %2 does not decode").arg(index).arg(m_fileName.qstring());
    };
    // The pieces of work: a lossless JPEG stream each, or a band of rows of an uncompressed
    // strip or tile (a camera's single strip is most of them).
    struct Piece {
        std::size_t segment;
        int firstRow;
        int endRow;
    };
    std::vector<Piece> pieces;
    for (std::size_t i = 0; i < count; ++i) {
        const int rows = dng.segments[i].height;
        const int band = dng.compression == 1 ? kUnpackBandRows : std::max(rows, 1);
        for (int row = 0; row < std::max(rows, 1); row += band)
            pieces.push_back({i, row, std::min(row + band, rows)});
    }
    // The threads write a fresh raster's pages first: the kernel's fault of each page takes the
    // lock of the page table that maps it, one for every 2 MiB of the raster. Taken in file order,
    // the pieces in hand at once were all of one row of tiles, whose 256 rows lie in one or two
    // such tables, and a third of the decode waited on that lock. Within a band of
    // kTouchBandRows rows of pieces they go column by column, so the pieces in hand lie in as
    // many tables as the band has rows of pieces; the bands keep the file's order from the top,
    // so rows still become final from the top down, a band at a time.
    {
        std::vector<int> tops;
        for (const Piece &piece : pieces)
            tops.push_back(dng.segments[piece.segment].y + piece.firstRow);
        std::sort(tops.begin(), tops.end());
        tops.erase(std::unique(tops.begin(), tops.end()), tops.end());
        auto key = [&](const Piece &piece) {
            const DngSegment &segment = dng.segments[piece.segment];
            const int rank = int(std::lower_bound(tops.begin(), tops.end(), segment.y + piece.firstRow) - tops.begin());
            return std::make_tuple(rank / kTouchBandRows, segment.x, rank);
        };
        std::stable_sort(pieces.begin(), pieces.end(), [&](const Piece &a, const Piece &b) { return key(a) < key(b); });
    }
    RowProgress progress(m_decodedRows, m_rawHeight);
    for (const Piece &piece : pieces) {
        const DngSegment &segment = dng.segments[piece.segment];
        progress.add(segment.y + piece.firstRow, segment.y + piece.endRow);
    }
    progress.start();
    auto decodePiece = [&](std::size_t index, TBufferedPointer<unsigned short> &raster,
                           TBufferedPointer<unsigned char> &bytes, CLosslessJpegDngDecoder &decoder) {
        const Piece &piece = pieces[index];
        const bool decoded = dng.compression == 1
                                     ? unpackRows(piece.segment, raster, bytes, source.fd, piece.firstRow, piece.endRow)
                                     : decodeSegment(piece.segment, raster, bytes, source.fd, task, decoder);
        // Only rows a piece filled are final.
        if (decoded) {
            progress.done(index);
            progress.drain(raster);
        }
        return decoded;
    };
    // Read from the file, each thread has a buffer of its own; with no source, an empty one.
    auto bytesOf = [&source] { return source.data ? TBufferedPointer<unsigned char>(*source.data) : TBufferedPointer<unsigned char>(); };
    const int threads = segmentDecodeThreads(pieces.size());
    if (threads <= 1) {
        TBufferedPointer<unsigned char> bytes = bytesOf();
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            checkCancelled(task, samples);
            if (!decodePiece(i, samples, bytes, m_decoder)) {
                logFailure(pieces[i].segment);
                return false;
            }
        }
        return true;
    }

    // Each piece fills its own part of the raster, so the threads share the strips without a
    // lock; each has its own decoder and its own cursors (copies of both buffers), and the
    // calling thread only waits for them. The pieces are taken in the order above; the first
    // failure or exception stops the others at their next piece, and an exception is reported
    // before a piece that does not decode.
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};
    std::mutex failureLock;
    std::exception_ptr failure;
    std::size_t failedSegment = count;
    auto work = [&](CLosslessJpegDngDecoder &decoder) {
        TBufferedPointer<unsigned short> raster(samples);
        TBufferedPointer<unsigned char> bytes = bytesOf();
        try {
            for (std::size_t i = next++; i < pieces.size() && !stop.load(std::memory_order_relaxed); i = next++) {
                checkCancelled(task, raster);
                if (!decodePiece(i, raster, bytes, decoder)) {
                    std::lock_guard<std::mutex> lock(failureLock);
                    failedSegment = std::min(failedSegment, pieces[i].segment);
                    stop = true;
                }
            }
            progress.finish(raster, stop);
        } catch (...) {
            std::lock_guard<std::mutex> lock(failureLock);
            if (!failure)
                failure = std::current_exception();
            stop = true;
        }
    };
    std::vector<std::thread> helpers;
    helpers.reserve(std::size_t(threads));
    for (int t = 0; t < threads; ++t) {
        try {
            helpers.emplace_back([&work, this] {
                CLosslessJpegDngDecoder decoder(this);
                work(decoder);
            });
        } catch (const std::system_error &error) {
            // The process's limit of threads: the threads that started share all the segments, and
            // with none this thread does (a thread left unjoined would end the program).
            qDebug().noquote() << QStringLiteral("DNGReader: %1 of %2 segment threads started (%3)")
                                      .arg(t)
                                      .arg(threads)
                                      .arg(QString::fromLocal8Bit(error.what()));
            break;
        }
    }
    if (helpers.empty())
        work(m_decoder);
    for (std::thread &helper : helpers)
        helper.join();
    if (failure)
        std::rethrow_exception(failure);
    if (failedSegment < count) {
        logFailure(failedSegment);
        return false;
    }
    return true;
}

bool DNGReader::decodeSegment(std::size_t index, TBufferedPointer<unsigned short> &samples,
                              TBufferedPointer<unsigned char> &data, int fd, TmTask *task, CLosslessJpegDngDecoder &decoder)
{
    const DngStructure &dng = *m_structure;
    const DngSegment &segment = dng.segments[index];

    // The decoder reads a stream from the first byte of its buffer.
    TBufferedPointer<unsigned char> stream;
    if (fd >= 0) {
        // Read here, on the decoding thread, while the others decode the pieces before: a file's
        // single segment on a few threads, one of many on this one.
        if (segment.length > 0) {
            stream.allocate(segment.length, -1);
            std::vector<bufferedpointer::FileRange> ranges;
            stream.appendFileRanges(segment.offset, segment.length, ranges);
            const int readers = dng.segments.size() == 1 ? bufferedpointer::kReadThreads : 1;
            if (bufferedpointer::readRanges(fd, ranges, &m_abort, readers) != std::ptrdiff_t(segment.length))
                throwShortRead();
        }
    } else if (dng.segments.size() == 1) {
        stream = data;
    } else if (segment.length > 0) {
        stream.allocate(segment.length, -1);
        data.seek(m_segmentStart[index]);
        if (stream.available() >= segment.length) {
            data.copyTo(static_cast<unsigned char *>(stream), segment.length);
        } else {
            std::vector<unsigned char> bytes(segment.length);
            data.copyTo(bytes.data(), bytes.size());
            stream.copy(bytes.data(), bytes.size());
        }
    }
    // Each stream fills its strip's or tile's window of the raster through the table.
    decoder.setRasterWindow(QRect(segment.x, segment.y, segment.width, segment.height));
    const bool decoded = decoder.decode(samples, stream, task, &m_wbLut);
    decoder.setRasterWindow(QRect());
    return decoded;
}

bool DNGReader::unpackRows(std::size_t index, TBufferedPointer<unsigned short> &samples,
                           TBufferedPointer<unsigned char> &data, int fd, int firstRow, int endRow)
{
    const DngStructure &dng = *m_structure;
    const DngSegment &segment = dng.segments[index];
    const std::size_t rowBytes = packedRowBytes(dng.bitsPerSample, segment.width);
    const int lastRow = std::min(endRow, segment.height);
    // Read from the file, the band's rows that the segment holds come in one read.
    std::vector<unsigned char> band;
    const std::size_t bandStart = std::size_t(std::max(firstRow, 0)) * rowBytes;
    if (fd >= 0 && lastRow > firstRow && bandStart < segment.length) {
        band.resize(std::min(std::size_t(lastRow - firstRow) * rowBytes, segment.length - bandStart));
        std::vector<bufferedpointer::FileRange> ranges{{reinterpret_cast<char *>(band.data()), segment.offset + qint64(bandStart), band.size()}};
        if (bufferedpointer::readRanges(fd, ranges, &m_abort, 1) != std::ptrdiff_t(band.size()))
            throwShortRead();
    }
    std::vector<unsigned char> bytes(rowBytes);
    std::vector<uint16_t> values(std::size_t(segment.width));
    bool complete = true;
    for (int row = firstRow; row < lastRow && segment.y + row < m_rawHeight; ++row) {
        const std::size_t start = std::size_t(row) * rowBytes;
        if (start + rowBytes > segment.length) {
            // Rows the data does not hold stay black.
            std::fill(values.begin(), values.end(), 0);
            complete = false;
        } else {
            const unsigned char *packed = bytes.data();
            if (fd >= 0) {
                packed = band.data() + (start - bandStart);
            } else {
                data.seek(m_segmentStart[index] + start);
                data.copyTo(bytes.data(), rowBytes);
            }
            unpackRow(packed, dng.bitsPerSample, dng.littleEndian, values.data(), segment.width);
        }
        placeRow(segment, samples, row, values.data());
    }
    return complete;
}

void DNGReader::throwShortRead() const
{
    // The structure placed every segment inside the file, so a short read is a cancel or the
    // system's failure, not the file's.
    if (m_abort)
        THROW_MERROR(QStringLiteral("decompressRawData cancelled"), MError::eDecompressCancelled);
    THROW_MERROR(QStringLiteral("DNGReader: the read of %1 gave fewer bytes than the file holds").arg(m_fileName.qstring()),
                 MError::eProcessResources);
}

void DNGReader::placeRow(const DngSegment &segment, TBufferedPointer<unsigned short> &samples, int row,
                         const uint16_t *values)
{
    const int y = segment.y + row;
    if (y >= m_rawHeight)
        return;
    const int count = std::min(segment.width, m_rawWidth - segment.x);
    if (count <= 0)
        return;
    samples.seekSpan(std::size_t(y));
    unsigned short *out = static_cast<unsigned short *>(samples) + segment.x;
    if (m_wbLut.isNull()) {
        std::copy(values, values + count, out);
        return;
    }
    const int offsets[2] = {m_wbLut.channelOffset(segment.x, y, m_grx, m_gry),
                            m_wbLut.channelOffset(segment.x + 1, y, m_grx, m_gry)};
    for (int x = 0; x < count; ++x)
        out[x] = m_wbLut.lookup(offsets[x & 1], values[x]);
}
