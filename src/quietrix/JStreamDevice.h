#pragma once

#include <cstdint>

// A device of bytes that a JByteStream reads and writes: a file (JFileDevice) or memory
// (JMemDevice). Positions are byte offsets from the start. Failures throw JEx.
class JStreamDevice
{
public:
    virtual ~JStreamDevice();
    virtual void close() = 0;
    // One transfer: returns how many bytes it took or delivered (0 at the end of the device).
    virtual unsigned writeAtMost(const void *data, unsigned n) = 0;
    virtual unsigned readAtMost(void *data, unsigned n) = 0;
    virtual void seek(int position) = 0;
    virtual int tell() = 0;
    virtual void flush() = 0;
    // The bytes between the current position and the end, so readers can check a count taken
    // from the data before they allocate for it.
    virtual std::uint64_t bytesLeft() = 0;

    // Transfer until all n bytes are done; a device that takes no byte gives "Unexpected end of
    // output", one that ends first "Unexpected end of input".
    void writeExactly(const void *data, unsigned n);
    void readExactly(void *data, unsigned n);
};
