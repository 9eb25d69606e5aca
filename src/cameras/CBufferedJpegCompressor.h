#pragma once

#include <QList>

#include <cstddef>
#include <functional>
#include <memory>

class QDataStream;
class QFile;
struct jpeg_compress_struct;

// A libjpeg destination that collects the compressed stream in memory, in blocks of 256 KiB
// allocated as the stream grows, so that a stream of unknown size is never copied to grow it.
// The stream is then written out, or joined into one buffer, block by block in order.
//
// One compressor belongs to one libjpeg compressor at a time; it must outlive the compression.
class CBufferedJpegCompressor
{
public:
    static constexpr std::size_t kBlockSize = 262144;

    CBufferedJpegCompressor();
    virtual ~CBufferedJpegCompressor();
    CBufferedJpegCompressor(const CBufferedJpegCompressor &) = delete;
    CBufferedJpegCompressor &operator=(const CBufferedJpegCompressor &) = delete;

    // Frees earlier blocks and installs itself as the compressor's destination.
    virtual void init(jpeg_compress_struct *cinfo);
    // Write every block in order and answer the bytes written; a short write logs
    // "CBufferedJpegCompressor::writeOutput: write error, bytes written = <n>, should have
    // written: <total>".
    virtual std::size_t writeOutput(QFile &file);
    virtual std::size_t writeOutput(QDataStream &stream);
    // Hands every block in order to write, which answers whether it took the whole block; false
    // once one was refused (nothing is logged: the caller knows why).
    bool writeBlocksTo(const std::function<bool(const char *data, std::size_t length)> &write) const;
    // The stream's length so far.
    virtual std::size_t size() const;
    // Copies the whole stream into the buffer, which holds at least size() bytes.
    virtual void serializeData(unsigned char *buffer);
    // Frees every block.
    virtual void destroy();

private:
    struct Destination;
    // libjpeg's callbacks.
    static void initDestination(jpeg_compress_struct *cinfo);
    static int emptyOutputBuffer(jpeg_compress_struct *cinfo);
    static void termDestination(jpeg_compress_struct *cinfo);
    void addBlock(jpeg_compress_struct *cinfo);
    // The bytes of block i that hold stream data.
    std::size_t blockLength(qsizetype i) const;
    // Writes every block through write(data, length) -> bytes written; logs a short write.
    template <typename Write>
    std::size_t writeBlocks(Write write);

    std::unique_ptr<Destination> m_destination;
    QList<unsigned char *> m_blocks;
    // Bytes of the last block in use once the compression has ended (kBlockSize while it runs).
    std::size_t m_lastBlockBytes = 0;
};
