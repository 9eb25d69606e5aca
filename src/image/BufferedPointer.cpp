#include "BufferedPointer.h"

#include "Allocator.h"
#include "MemoryManager.h"
#include "TilePinning.h"

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <thread>

#include <unistd.h>

namespace bufferedpointer {

namespace {
TilePinning *stackTiles()
{
    return dynamic_cast<TilePinning *>(MemoryManager::instance()->getAllocatorByName(QStringLiteral("StackTile")));
}
} // namespace

void pinTiles(int count)
{
    if (count <= 0)
        return;
    if (TilePinning *tiles = stackTiles())
        tiles->pin(count);
}

void unpinTiles(int count)
{
    if (count <= 0)
        return;
    if (TilePinning *tiles = stackTiles())
        tiles->unpin(count);
}

namespace {

// The bytes of one range, through interruptions and short reads; fewer only at the file's end or
// on an error.
std::size_t readRange(int fd, const FileRange &range)
{
    std::size_t done = 0;
    while (done < range.bytes) {
        const ssize_t got = ::pread(fd, range.dst + done, range.bytes - done, off_t(range.pos + qint64(done)));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += std::size_t(got);
    }
    return done;
}

// Below this a read is not worth a thread of its own.
constexpr std::size_t kBytesPerThread = std::size_t(4) << 20;

} // namespace

std::ptrdiff_t readRanges(int fd, const std::vector<FileRange> &ranges, const std::atomic<bool> *cancel, int maxThreads)
{
    std::size_t total = 0;
    for (const FileRange &range : ranges)
        total += range.bytes;
    std::vector<std::size_t> got(ranges.size(), 0);
    auto readRun = [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            if (cancel && cancel->load(std::memory_order_relaxed))
                return;
            got[i] = readRange(fd, ranges[i]);
            if (got[i] < ranges[i].bytes)
                return;
        }
    };
    const std::size_t wanted = std::clamp<std::size_t>(total / kBytesPerThread, 1, std::size_t(std::max(maxThreads, 1)));
    const std::size_t threads = std::min(wanted, ranges.size());
    if (threads <= 1) {
        readRun(0, ranges.size());
    } else {
        // Runs of about equal bytes, each in the file's order; this thread reads the first.
        std::vector<std::size_t> cuts{0};
        std::size_t sum = 0;
        for (std::size_t i = 0; i < ranges.size() && cuts.size() < threads; ++i) {
            sum += ranges[i].bytes;
            if (sum >= total * cuts.size() / threads)
                cuts.push_back(i + 1);
        }
        cuts.push_back(ranges.size());
        std::vector<std::thread> helpers;
        for (std::size_t t = 1; t + 1 < cuts.size(); ++t) {
            try {
                helpers.emplace_back(readRun, cuts[t], cuts[t + 1]);
            } catch (const std::system_error &) {
                // Out of threads: this thread reads what the others did not start.
                readRun(cuts[t], cuts.back());
                break;
            }
        }
        readRun(cuts[0], cuts[1]);
        for (std::thread &helper : helpers)
            helper.join();
    }
    std::size_t done = 0;
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        done += got[i];
        if (got[i] < ranges[i].bytes)
            break;
    }
    return std::ptrdiff_t(done);
}

} // namespace bufferedpointer

template class TBufferedPointer<unsigned char>;
template class TBufferedPointer<unsigned short>;
