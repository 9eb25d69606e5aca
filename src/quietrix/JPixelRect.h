#pragma once

#include "JRect.h"

#include <memory>
#include <vector>

class JImageAdapter;

// A small image of float planes of one size, row-major: the sampler's tile and cell grids and
// a measured window. Planes are allocated by alloc and hold no defined values until written.
class JPixelRect
{
public:
    explicit JPixelRect(int planeCount);
    virtual ~JPixelRect();
    JPixelRect(const JPixelRect &) = delete;
    JPixelRect &operator=(const JPixelRect &) = delete;

    // Allocates every plane for width x height values, unless that is the size already.
    void alloc(int width, int height);
    void setDimensions(int width, int height) { alloc(width, height); }
    void clear();

    float *plane(int i) const { return m_planes[std::size_t(i)].get(); }
    float at(int plane, int x, int y) const { return m_planes[std::size_t(plane)][std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
    // The plane's values summed in double, rounded to single and divided by their number.
    float mean(int plane) const;

    // rect of the image as Y, Cr, Cb (planes 0 .. 2), or as L*, a*, b*.
    void loadYCrCb(JImageAdapter *image, const JRect<int> &rect);
    void loadLab(JImageAdapter *image, const JRect<int> &rect);

    int width = 0;
    int height = 0;
    const int planeCount;

private:
    template <typename Convert>
    void load(JImageAdapter *image, const JRect<int> &rect, Convert convert);

    std::vector<std::unique_ptr<float[]>> m_planes;
};
