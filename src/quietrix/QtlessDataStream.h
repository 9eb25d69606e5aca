#pragma once

#include "JByteStream.h"
#include "PathInfo.h"
#include "QtlessByteArray.h"
#include "QtlessString.h"

#include <cstdint>
#include <memory>

class JMemDevice;

namespace qtless {

enum { IO_ReadOnly = 1, IO_WriteOnly = 2 };

// A file by name; nothing is opened until a QDataStream is made on it.
class QFile
{
public:
    explicit QFile(const QString &name) : m_name(name) {}
    const QString &name() const { return m_name; }

private:
    QString m_name;
};

class QFileInfo
{
public:
    explicit QFileInfo(const QString &path) : m_path(path) {}
    // The file name without folder and last extension; the flag is not used.
    QString baseName(bool complete = false);

private:
    QString m_path;
    PathInfo m_pathInfo;
};

// The big-endian data stream on which everything the engine stores rests: profiles and the
// filter settings inside them. Values are 4 bytes, most significant first; strings are their
// length + 1 as an unsigned 32-bit value, then the bytes and a NUL (empty: the length 0 alone).
//
// A stream reads or writes a memory copy of a byte array, or a file. Files are read in place
// (IO_ReadOnly) or saved (IO_WriteOnly): a save writes a new file beside the target and only
// commit() puts it in place, so a save that fails or is abandoned leaves the old file. Lengths
// read from the stream are checked against the bytes left before anything is allocated.
class QDataStream
{
public:
    // A memory stream over a copy of the array's bytes; writing makes it grow. The mode is not
    // used.
    QDataStream(const QByteArray &array, int mode);
    // A memory stream that reads n of the caller's bytes in place; they must outlive it.
    QDataStream(const unsigned char *bytes, int n);
    // Opens the file for reading (IO_ReadOnly) or for a save (IO_WriteOnly); failures throw
    // "Error opening %1: %2".
    QDataStream(QFile *file, int mode);
    ~QDataStream();
    QDataStream(const QDataStream &) = delete;
    QDataStream &operator=(const QDataStream &) = delete;

    // Ends a save: writes what is pending, forces it to disk and renames the file into place.
    void commit();
    // A memory stream's content so far, as a new array kept in the stream.
    QByteArray *device();

    QDataStream &operator<<(std::int32_t value);
    QDataStream &operator<<(std::uint32_t value);
    QDataStream &operator<<(float value);
    // A null text writes the length 0 alone.
    QDataStream &operator<<(const char *text);
    QDataStream &operator<<(const QString &text);
    QDataStream &writeBytes(const char *bytes, unsigned n);

    QDataStream &operator>>(std::int32_t &value);
    QDataStream &operator>>(std::uint32_t &value);
    QDataStream &operator>>(float &value);
    // The bytes up to the first NUL among the n stored, or all n when there is none.
    QDataStream &operator>>(QString &text);
    // p becomes a new array of the n stored bytes that the caller deletes (delete[]), or null
    // when n is 0.
    QDataStream &readBytes(char *&p, unsigned &n);
    // Throws "Unexpected end of file" unless n more bytes can be read: readers of counted
    // records check count x record size before they allocate anything for them.
    void requireBytes(std::uint64_t n);

private:
    // Reads a length and checks that that many bytes follow.
    unsigned readLength();

    QString m_fileName;
    JFileStream m_stream;
    std::unique_ptr<JMemDevice> m_memDevice;
    QByteArray m_deviceContent;
};

} // namespace qtless
