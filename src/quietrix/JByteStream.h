#pragma once

#include "JFileDevice.h"

#include <cstdint>
#include <memory>

class JStreamDevice;

// Reverses the four bytes of a word, and of a float's bit pattern.
std::uint32_t swap32(std::uint32_t value);
float swapf32(float value);

// A buffered reader and writer of 32-bit integers, floats and byte runs over one device, in a
// chosen byte order (little-endian unless set). One 64 KiB buffer serves one direction at a
// time: output waits in it until it is written out, input is read ahead. Runs longer than the
// buffer go to the device directly. Failures throw JEx ("Unexpected end of file" when a value
// lies beyond the end of the device); the stream is then abandoned.
class JByteStream
{
public:
    enum ByteOrder { BigEndian = 0, LittleEndian = 1 };
    static constexpr unsigned BufferSize = 65536;

    JByteStream();
    explicit JByteStream(JStreamDevice *device);
    virtual ~JByteStream();
    JByteStream(const JByteStream &) = delete;
    JByteStream &operator=(const JByteStream &) = delete;

    // Closes the stream, then reads and writes the device (not owned).
    void attach(JStreamDevice *device);
    // Writes pending output, closes the device and detaches it.
    void close();
    void setByteOrder(ByteOrder order) { m_swapBytes = order != LittleEndian; }
    // Writes pending output; with none, throws away input read ahead.
    void flush();

    std::uint32_t getu32();
    std::int32_t get32() { return std::int32_t(getu32()); }
    float getf32();
    void putu32(std::uint32_t value);
    void put32(std::int32_t value) { putu32(std::uint32_t(value)); }
    void putf32(float value);
    void read8(void *bytes, unsigned n);
    void write8(const void *bytes, unsigned n);

    // The bytes still to read: those read ahead plus what the device holds beyond them.
    std::uint64_t bytesLeft();

protected:
    bool readBlockOpt(void *bytes, unsigned n);
    bool writeBlockOpt(const void *bytes, unsigned n);
    void flushbuf();
    // Reads once into the free part of the buffer; with mustFill, no byte is an error.
    void fillbuf(bool mustFill);

private:
    void resetPointers();

    JStreamDevice *m_device = nullptr;
    bool m_swapBytes = false;
    std::unique_ptr<unsigned char[]> m_buffer;
    unsigned char *m_writeLimit;
    unsigned char *m_readEnd;
    unsigned char *m_readPos;
    unsigned char *m_writePos;
};

// A byte stream that owns the file it reads or writes.
class JFileStream : public JByteStream
{
public:
    JFileStream();
    ~JFileStream() override;

    // Opens path with the system's open flags and attaches the stream to it.
    void open(const qtless::QString &path, int flags);
    // Attaches the stream to a new temporary file that commit puts in place of target.
    void openForSave(const qtless::QString &target);
    // Writes pending output, forces it to disk and renames the file over its target.
    void commit();

private:
    JFileDevice m_file;
};
