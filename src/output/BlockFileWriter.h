#pragma once

#include <QString>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

// Writes a file that its producer fills piece by piece (the TIFF output's encoder: one strip a
// line, then a few bytes of the header and the directory elsewhere) in large blocks, on a thread
// of its own, so that encoding goes on while the disk takes the blocks before. Writes that
// follow one another are gathered into blocks of blockBytes; a write elsewhere starts a block
// of its own. At most `queued` full blocks wait for the disk: a producer that outruns it waits.
// Blocks reach the file in the order they were written, so a later write over earlier bytes
// wins.
//
// The file descriptor stays the caller's (it is never closed here). The first failed write is
// kept with the system's reason; everything after it is dropped, and the producer learns of it
// at its next write and from finish(). One producer thread.
class BlockFileWriter
{
public:
    explicit BlockFileWriter(int fd, std::size_t blockBytes = std::size_t(1) << 20, int queued = 4);
    ~BlockFileWriter();
    BlockFileWriter(const BlockFileWriter &) = delete;
    BlockFileWriter &operator=(const BlockFileWriter &) = delete;

    // Puts the bytes at the offset; false once a write failed.
    bool write(long long offset, const char *data, std::size_t length);
    // The file's length once everything written so far is in it.
    long long size() const { return m_size; }
    // Reads from the file as it will be, after waiting for the writes before; the count read.
    long long read(long long offset, char *data, std::size_t length);
    // Waits until every byte is in the file (not synced); false with the system's reason when a
    // write failed. Nothing can be written after it.
    bool finish(QString &reason);
    // Drops what waits and stops the thread without writing it.
    void abandon();
    bool failed() const;
    QString reason() const;

private:
    struct Block {
        long long offset = 0;
        std::vector<char> bytes;
    };
    // Hands the block being filled to the thread, waiting while the queue is full.
    bool push();
    // Waits until the thread has written everything queued.
    void drain();
    void run();

    const int m_fd;
    const std::size_t m_blockBytes;
    const std::size_t m_queued;
    // The producer's own: what it fills, how far it wrote, whether it finished.
    Block m_filling;
    long long m_size = 0;
    bool m_finished = false;

    mutable std::mutex m_mutex; // guards everything below
    std::condition_variable m_changed;
    std::deque<Block> m_queue;
    bool m_writing = false;
    bool m_stop = false;
    int m_error = 0;
    std::thread m_thread;
};
