#pragma once

#include <cstddef>
#include <cstring>
#include <new>

// x reflected into [0, extent) about the first and last positions without repeating them
// (-1 reads 1, extent reads extent - 2), as often as it takes; 0 for an extent of 1 or less.
inline int reflectWithoutRepeat(int x, int extent)
{
    if (extent <= 1)
        return 0;
    const int period = 2 * (extent - 1);
    x %= period;
    if (x < 0)
        x += period;
    return x < extent ? x : period - x;
}

// A ring of padded lines over one aligned block, for filters that slide a window of lines down a
// plane: `height` real lines plus PadTop + PadBottom more, each of `width` real elements with
// PadLeft elements before and PadRight after. Lines are named relative to the current line, so
// moving down is nextLine(1), never a copy; line -N and line N are line 0 again for a ring of N.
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
    static constexpr int padLeft() { return PadLeft; }
    static constexpr int padRight() { return PadRight; }
    static constexpr int padTop() { return PadTop; }
    static constexpr int padBottom() { return PadBottom; }

    // The ring index of line i relative to the current line.
    int index(int i) const
    {
        const int n = lines();
        return ((m_current + i) % n + n) % n;
    }
    void nextLine(int n) { m_current = index(n); }
    // Line i with its left pads, its first real element, and its element x (pads at x < 0 and
    // x >= width).
    T *fullLine(int i) const { return m_block + std::ptrdiff_t(index(i)) * m_stride; }
    T *line(int i) const { return fullLine(i) + PadLeft; }
    T *at(int x, int i) const { return line(i) + x; }

    // Fills the pads of line i by mirroring about its end elements without repeating them
    // (line[-k] = line[k], line[width - 1 + k] = line[width - 1 - k]). A line narrower than a pad
    // keeps reflecting back and forth, so every pad holds one of its elements.
    void mirrorEdges(int i)
    {
        if (m_width <= 0)
            return;
        T *to = line(i);
        for (int k = 1; k <= PadLeft; ++k)
            to[-k] = to[reflectWithoutRepeat(-k, m_width)];
        for (int k = 1; k <= PadRight; ++k)
            to[m_width - 1 + k] = to[reflectWithoutRepeat(m_width - 1 + k, m_width)];
    }

    // Copies n elements of row into line i and mirrors its pads as mirrorEdges does. Does nothing
    // unless n is the width: a shorter row would leave stale elements, a longer one overrun.
    void mirrorCopy(int i, const T *row, int n)
    {
        if (n != m_width || n <= 0)
            return;
        std::memmove(line(i), row, std::size_t(n) * sizeof(T));
        mirrorEdges(i);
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
