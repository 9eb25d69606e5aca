/*
 * Collects libjpeg's output in a list of fixed-size blocks through the library's destination
 * callbacks. initDestination starts an empty stream with one block, emptyOutputBuffer appends
 * another each time the current one fills, and termDestination records how much of the last one
 * was used. The sizes and every form of output rest on that record, so they are exact only after
 * the compression has finished.
 */
#include "CBufferedJpegCompressor.h"

#include <QDataStream>
#include <QDebug>
#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

struct CBufferedJpegCompressor::Destination
{
    jpeg_destination_mgr manager; // first, so that cinfo->dest points at the whole record
    CBufferedJpegCompressor *owner;
};

CBufferedJpegCompressor::CBufferedJpegCompressor() : m_destination(new Destination)
{
    std::memset(&m_destination->manager, 0, sizeof(m_destination->manager));
    m_destination->owner = this;
    m_destination->manager.init_destination = &CBufferedJpegCompressor::initDestination;
    // The header declares the callback as returning int, because it does not include libjpeg's
    // boolean type; the lambda converts the result to the signature the library expects.
    m_destination->manager.empty_output_buffer = [](j_compress_ptr cinfo) -> boolean {
        return boolean(CBufferedJpegCompressor::emptyOutputBuffer(cinfo));
    };
    m_destination->manager.term_destination = &CBufferedJpegCompressor::termDestination;
}

// Defined here, where Destination is complete, as the unique_ptr needs in order to delete it.
CBufferedJpegCompressor::~CBufferedJpegCompressor()
{
    destroy();
}

void CBufferedJpegCompressor::init(jpeg_compress_struct *cinfo)
{
    destroy();
    cinfo->dest = &m_destination->manager;
}

void CBufferedJpegCompressor::addBlock(jpeg_compress_struct *cinfo)
{
    // libjpeg's error exit reports a failed allocation the way it reports its own.
    auto *block = static_cast<unsigned char *>(std::malloc(kBlockSize));
    if (!block) {
        cinfo->err->msg_code = JERR_OUT_OF_MEMORY;
        cinfo->err->error_exit(reinterpret_cast<j_common_ptr>(cinfo));
        // Reached only if the installed error handler returns, which libjpeg's own does not.
        return;
    }
    m_blocks.append(block);
    m_lastBlockBytes = kBlockSize;
    m_destination->manager.next_output_byte = block;
    m_destination->manager.free_in_buffer = kBlockSize;
}

void CBufferedJpegCompressor::initDestination(jpeg_compress_struct *cinfo)
{
    CBufferedJpegCompressor *self = reinterpret_cast<Destination *>(cinfo->dest)->owner;
    // Drops the blocks of an earlier image when the same compressor struct is started again
    // without a new init().
    self->destroy();
    self->addBlock(cinfo);
}

int CBufferedJpegCompressor::emptyOutputBuffer(jpeg_compress_struct *cinfo)
{
    // libjpeg calls this only when the whole buffer is full.
    reinterpret_cast<Destination *>(cinfo->dest)->owner->addBlock(cinfo);
    return TRUE;
}

void CBufferedJpegCompressor::termDestination(jpeg_compress_struct *cinfo)
{
    CBufferedJpegCompressor *self = reinterpret_cast<Destination *>(cinfo->dest)->owner;
    // With 200000 bytes still free, the last block holds 262144 - 200000 = 62144. A stream that
    // exactly fills its blocks ends with an extra block of length 0, since a new one is added as
    // soon as the last is full.
    self->m_lastBlockBytes = kBlockSize - self->m_destination->manager.free_in_buffer;
}

std::size_t CBufferedJpegCompressor::blockLength(qsizetype i) const
{
    return i + 1 == m_blocks.size() ? m_lastBlockBytes : kBlockSize;
}

std::size_t CBufferedJpegCompressor::size() const
{
    // Three blocks with 62144 bytes in the last give 2 * 262144 + 62144 = 586432.
    return m_blocks.isEmpty() ? 0 : std::size_t(m_blocks.size() - 1) * kBlockSize + m_lastBlockBytes;
}

void CBufferedJpegCompressor::serializeData(unsigned char *buffer)
{
    for (qsizetype i = 0; i < m_blocks.size(); ++i) {
        std::memcpy(buffer, m_blocks[i], blockLength(i));
        buffer += blockLength(i);
    }
}

template <typename Write>
std::size_t CBufferedJpegCompressor::writeBlocks(Write write)
{
    std::size_t written = 0;
    for (qsizetype i = 0; i < m_blocks.size(); ++i) {
        const qint64 n = write(reinterpret_cast<const char *>(m_blocks[i]), qint64(blockLength(i)));
        // QFile::write and writeRawData answer -1 on failure, which must not be added to the
        // unsigned total.
        if (n > 0)
            written += std::size_t(n);
        // Stops at the first short write, since later blocks would otherwise follow a gap in the
        // stream.
        if (n != qint64(blockLength(i)))
            break;
    }
    if (written != size())
        qDebug().noquote() << QStringLiteral("CBufferedJpegCompressor::writeOutput: write error, bytes written = ") +
                                  QString::number(written) + QStringLiteral(", should have written: ") +
                                  QString::number(size());
    return written;
}

bool CBufferedJpegCompressor::writeBlocksTo(const std::function<bool(const char *data, std::size_t length)> &write) const
{
    for (qsizetype i = 0; i < m_blocks.size(); ++i) {
        if (!write(reinterpret_cast<const char *>(m_blocks[i]), blockLength(i)))
            return false;
    }
    return true;
}

std::size_t CBufferedJpegCompressor::writeOutput(QFile &file)
{
    return writeBlocks([&file](const char *data, qint64 length) { return file.write(data, length); });
}

std::size_t CBufferedJpegCompressor::writeOutput(QDataStream &stream)
{
    // The narrowing to int loses nothing, as a block is at most 262144 bytes.
    return writeBlocks(
        [&stream](const char *data, qint64 length) { return qint64(stream.writeRawData(data, int(length))); });
}

void CBufferedJpegCompressor::destroy()
{
    for (unsigned char *block : m_blocks)
        std::free(block);
    // Emptying the list lets destroy() run repeatedly without freeing a block twice. The manager's
    // output pointer is left stale until addBlock sets it again.
    m_blocks.clear();
    m_lastBlockBytes = 0;
}
