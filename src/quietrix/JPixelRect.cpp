/*
 * Copies a rectangle of an image into float planes, converting each pixel on the way, and averages
 * a plane. Both loaders share one template that sizes the planes, fetches the image row by row and
 * writes planes 0 to 2, so they need an object built with at least three planes.
 */
#include "JPixelRect.h"

#include "JBuffer.h"
#include "JColor.h"
#include "JImageAdapter.h"
#include "JPixel.h"

JPixelRect::JPixelRect(int planeCount) : planeCount(planeCount), m_planes(std::size_t(planeCount)) {}

JPixelRect::~JPixelRect() = default;

void JPixelRect::alloc(int w, int h)
{
    // The size alone does not prove that memory exists: after clear() it is 0 x 0 with no planes.
    // On a match the old values stay.
    if (w == width && h == height && (planeCount == 0 || m_planes[0]))
        return;
    // Clearing first frees the old planes before the new ones are allocated and leaves the size at
    // 0 x 0 if an allocation throws.
    clear();
    const std::size_t n = std::size_t(std::max(w, 0)) * std::size_t(std::max(h, 0));
    for (auto &plane : m_planes)
        plane = std::make_unique_for_overwrite<float[]>(n);
    width = w;
    height = h;
}

void JPixelRect::clear()
{
    for (auto &plane : m_planes)
        plane.reset();
    width = height = 0;
}

float JPixelRect::mean(int i) const
{
    const std::size_t n = std::size_t(width) * std::size_t(height);
    const float *values = plane(i);
    double sum = 0.0;
    for (std::size_t k = 0; k < n; ++k)
        sum += values[k];
    // An empty rectangle divides 0 by 0 and gives NaN.
    return float(sum) / float(n);
}

template <typename Convert>
void JPixelRect::load(JImageAdapter *image, const JRect<int> &rect, Convert convert)
{
    alloc(rect.width(), rect.height());
    JBuffer<JPixel, 16> row(width);
    for (int y = rect.top; y < rect.bottom; ++y) {
        // getRow takes the last column inclusively, while right is exclusive.
        image->getRow(y, rect.left, rect.right - 1, row.data());
        const std::size_t offset = std::size_t(y - rect.top) * std::size_t(width);
        for (int x = 0; x < width; ++x)
            convert(row[x], m_planes[0][offset + std::size_t(x)], m_planes[1][offset + std::size_t(x)],
                    m_planes[2][offset + std::size_t(x)]);
    }
}

void JPixelRect::loadYCrCb(JImageAdapter *image, const JRect<int> &rect)
{
    load(image, rect, [](const JPixel &pixel, float &y, float &cr, float &cb) { pixel.toYCrCb(y, cr, cb); });
}

void JPixelRect::loadLab(JImageAdapter *image, const JRect<int> &rect)
{
    load(image, rect, [](const JPixel &pixel, float &l, float &a, float &b) {
        JLabCoord lab;
        lab.fromPixel(pixel);
        l = lab.L;
        a = lab.a;
        b = lab.b;
    });
}
