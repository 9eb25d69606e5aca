/*
 * Gathers the producer's bytes in m_filling, which push() moves into m_queue and run() takes out
 * and writes with pwrite. m_filling, m_size and m_finished belong to the producer and need no
 * lock; the queue, the flags and the error are shared under m_mutex. One condition variable serves
 * both directions, room for the producer and work for the thread, so every change is announced
 * with notify_all.
 */
#include "BlockFileWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

// Both limits have a floor: with blocks of 0 bytes the loop in write() would never advance, and
// with a queue of 0 push() would wait for room that never comes.
BlockFileWriter::BlockFileWriter(int fd, std::size_t blockBytes, int queued)
    : m_fd(fd), m_blockBytes(std::max<std::size_t>(blockBytes, 4096)), m_queued(std::size_t(std::max(queued, 1)))
{
}

BlockFileWriter::~BlockFileWriter()
{
    abandon();
}

bool BlockFileWriter::failed() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_error != 0;
}

QString BlockFileWriter::reason() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_error != 0 ? QString::fromLocal8Bit(std::strerror(m_error)) : QString();
}

bool BlockFileWriter::write(long long offset, const char *data, std::size_t length)
{
    if (offset < 0 || m_finished)
        return false;
    if (failed())
        return false;
    // A write that does not follow the block being filled starts a block of its own.
    if (!m_filling.bytes.empty() && offset != m_filling.offset + static_cast<long long>(m_filling.bytes.size()) && !push())
        return false;
    while (length > 0) {
        if (m_filling.bytes.empty()) {
            m_filling.offset = offset;
            m_filling.bytes.reserve(m_blockBytes);
        }
        // With blocks of 1048576 bytes and 1000000 already gathered, a write of 100000 puts 48576
        // here, pushes the full block, and starts the next one with the remaining 51424 at the
        // advanced offset.
        const std::size_t room = m_blockBytes - m_filling.bytes.size();
        const std::size_t n = std::min(room, length);
        m_filling.bytes.insert(m_filling.bytes.end(), data, data + n);
        data += n;
        length -= n;
        offset += static_cast<long long>(n);
        m_size = std::max(m_size, offset);
        if (m_filling.bytes.size() >= m_blockBytes && !push())
            return false;
    }
    return true;
}

bool BlockFileWriter::push()
{
    if (m_filling.bytes.empty())
        return true;
    std::unique_lock<std::mutex> lock(m_mutex);
    // The thread starts with the first block, so a writer given no bytes never has one; after a
    // stop none is started.
    if (!m_thread.joinable() && !m_stop)
        m_thread = std::thread([this] { run(); });
    m_changed.wait(lock, [this] { return m_queue.size() < m_queued || m_error != 0 || m_stop; });
    if (m_error != 0 || m_stop)
        return false;
    m_queue.push_back(std::move(m_filling));
    // A moved-from block keeps its old offset, and write() takes empty bytes as the sign to set a
    // new one, so a fresh block is put in its place.
    m_filling = Block();
    m_changed.notify_all();
    return true;
}

void BlockFileWriter::drain()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // An empty queue is not enough: run() takes a block out before writing it, and m_writing
    // covers that time.
    m_changed.wait(lock, [this] { return (m_queue.empty() && !m_writing) || !m_thread.joinable(); });
}

long long BlockFileWriter::read(long long offset, char *data, std::size_t length)
{
    if (!push())
        return 0;
    drain();
    const ssize_t n = ::pread(m_fd, data, length, off_t(offset));
    return n > 0 ? n : 0;
}

bool BlockFileWriter::finish(QString &reason)
{
    // The last, partly filled block must be pushed before m_stop is set, since push() refuses
    // blocks after it.
    const bool pushed = !m_finished && push();
    m_finished = true;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_stop = true;
        m_changed.notify_all();
    }
    // Joined with the mutex released, because run() has to take it again before it can end.
    if (m_thread.joinable())
        m_thread.join();
    reason = this->reason();
    if (pushed && reason.isEmpty())
        return true;
    if (reason.isEmpty())
        reason = QStringLiteral("the file could not be written");
    return false;
}

// A block the thread has already taken is still written to its end; only those in the queue and
// the one being filled are dropped.
void BlockFileWriter::abandon()
{
    m_finished = true;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
        m_queue.clear();
        m_changed.notify_all();
    }
    if (m_thread.joinable())
        m_thread.join();
    m_filling = Block();
}

void BlockFileWriter::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return !m_queue.empty() || m_stop; });
        // A stop alone does not end the loop: queued blocks are written first, which finish()
        // relies on and abandon() avoids by clearing the queue.
        if (m_queue.empty())
            break;
        Block block = std::move(m_queue.front());
        m_queue.pop_front();
        m_writing = true;
        // Unlocked during the disk write, so that the producer can go on queuing blocks.
        lock.unlock();
        int error = 0;
        const char *at = block.bytes.data();
        std::size_t left = block.bytes.size();
        off_t offset = off_t(block.offset);
        while (left > 0) {
            const ssize_t n = ::pwrite(m_fd, at, left, offset);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                // A write that takes nothing without an error is a full disk too.
                error = n < 0 ? errno : ENOSPC;
                break;
            }
            at += n;
            left -= std::size_t(n);
            offset += n;
        }
        // The disk starts on the block now, while the encoder goes on, so that the sync at the
        // end waits for little more than the last blocks.
        if (error == 0 && !block.bytes.empty())
            ::sync_file_range(m_fd, off_t(block.offset), off_t(block.bytes.size()), SYNC_FILE_RANGE_WRITE);
        lock.lock();
        m_writing = false;
        if (error != 0 && m_error == 0) {
            m_error = error;
            m_queue.clear();
        }
        m_changed.notify_all();
    }
    m_writing = false;
    m_changed.notify_all();
}
