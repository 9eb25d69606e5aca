#pragma once

#include "JStreamDevice.h"

#include <memory>

// A device on a growable block of memory, holding its own copy of the bytes it starts with, or
// reading the caller's bytes in place (Borrow: they must outlive the device, and the first write
// copies them). Storage starts at 1024 bytes when it first grows and doubles, so appending is
// linear.
class JMemDevice : public JStreamDevice
{
public:
    enum Ownership { Copy, Borrow };
    JMemDevice(const void *bytes, int n, Ownership ownership = Copy);
    ~JMemDevice() override;

    unsigned size() const { return m_size; }
    unsigned capacity() const { return m_capacity; }
    const unsigned char *buf() const { return m_bytes; }
    // Grows the storage to more than need bytes, keeping the content.
    void resize(std::uint64_t need);

    void close() override;
    unsigned writeAtMost(const void *data, unsigned n) override;
    unsigned readAtMost(void *data, unsigned n) override;
    void seek(int position) override;
    int tell() override;
    void flush() override;
    std::uint64_t bytesLeft() override;

private:
    std::unique_ptr<unsigned char[]> m_data;
    // The content: m_data's block, or the borrowed bytes (capacity 0, so any write copies them).
    const unsigned char *m_bytes = nullptr;
    unsigned m_size = 0;
    unsigned m_capacity = 0;
    unsigned m_pos = 0;
};
