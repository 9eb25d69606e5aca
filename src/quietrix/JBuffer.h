#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// A scratch array whose elements start on an Alignment-byte boundary (for aligned vector loads
// and stores). resize drops the old contents and leaves the new ones uninitialised.
template <typename T, std::size_t Alignment = 16>
class JBuffer
{
public:
    JBuffer() = default;
    explicit JBuffer(int n) { resize(n); }

    void resize(int n)
    {
        const std::size_t count = n > 0 ? std::size_t(n) : 0;
        m_block = std::make_unique_for_overwrite<unsigned char[]>(count * sizeof(T) + Alignment);
        const auto start = reinterpret_cast<std::uintptr_t>(m_block.get());
        m_data = reinterpret_cast<T *>((start + Alignment - 1) & ~std::uintptr_t(Alignment - 1));
        m_count = int(count);
    }

    T *data() const { return m_data; }
    int count() const { return m_count; }
    T &operator[](int i) const { return m_data[i]; }
    // The allocated block, for checks of the alignment.
    const unsigned char *block() const { return m_block.get(); }

private:
    std::unique_ptr<unsigned char[]> m_block;
    T *m_data = nullptr;
    int m_count = 0;
};
