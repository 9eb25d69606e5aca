#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>

// A ring of padded lines over one aligned block, for filters that slide a window of lines down a
// plane: `height` real lines plus PadTop + PadBottom more, each of `width` real elements with
// PadLeft elements before and PadRight after. Lines are named relative to the current line, so
// moving down is nextLine(1), never a copy.
//
// The block is aligned to Align bytes; the stride is (width + PadLeft + PadRight + Align) rounded
// down to a multiple of Align elements, so every line starts aligned and has room for the pads
// and at least one element more. Owned by one thread; not copyable.
template <typename T, int PadLeft, int PadRight, int PadTop, int PadBottom, unsigned Align>
class T2DBuffer
{
public:
    T2DBuffer() = default;
    ~T2DBuffer() { release(); }
    T2DBuffer(const T2DBuffer &) = delete;
    T2DBuffer &operator=(const T2DBuffer &) = delete;

    // Makes a block for `height` real lines of `width` elements, the current line at PadTop.
    // The old block goes. Without memory the block is null (isNull()); the elements are not
    // initialised.
    void setSize(int width, int height)
    {
        release();
        m_width = width;
        m_height = height;
        m_current = PadTop;
        m_stride = (width + PadLeft + PadRight + int(Align)) / int(Align) * int(Align);
        m_block = static_cast<T *>(::operator new[](std::size_t(lines()) * std::size_t(m_stride) * sizeof(T),
                                                    std::align_val_t(Align), std::nothrow));
    }

    bool isNull() const { return m_block == nullptr; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    int stride() const { return m_stride; }
    int paddedWidth() const { return m_width + PadLeft + PadRight; }

    // The ring index of line i relative to the current line.
    int index(int i) const
    {
        const int n = lines();
        return ((m_current + i) % n + n) % n;
    }
    void nextLine(int n) { m_current = index(n); }
    // Line i with its left pads, and its first real element.
    T *fullLine(int i) const { return m_block + std::ptrdiff_t(index(i)) * m_stride; }
    T *line(int i) const { return fullLine(i) + PadLeft; }

    // Copies n elements of row into line i and fills the pads by mirroring about the end
    // elements without repeating them (line[-k] = row[k], line[n - 1 + k] = row[n - 1 - k]).
    // Does nothing unless n is the width and the row is longer than either pad.
    void mirrorCopy(int i, const T *row, int n)
    {
        if (n != m_width || n <= std::max(PadLeft, PadRight))
            return;
        T *to = line(i);
        std::memcpy(to, row, std::size_t(n) * sizeof(T));
        for (int k = 1; k <= PadLeft; ++k)
            to[-k] = row[k];
        for (int k = 1; k <= PadRight; ++k)
            to[n - 1 + k] = row[n - 1 - k];
    }

private:
    int lines() const { return m_height + PadTop + PadBottom; }
    void release()
    {
        if (m_block)
            ::operator delete[](m_block, std::align_val_t(Align));
        m_block = nullptr;
    }

    T *m_block = nullptr;
    int m_width = 0;
    int m_height = 0;
    int m_stride = 0;
    int m_current = PadTop;
};
