/*
 * Passes rows of pixels between the engine and images held elsewhere. One adapter hands each
 * request to a caller's callback and throws if that callback is null; the other shifts the
 * coordinates and forwards to a base adapter, so regions can be nested. Neither copies pixels
 * itself: the buffer pointer travels unchanged down to the callback.
 */
#include "JImageAdapter.h"

#include "JEx.h"
#include "QtlessString.h"

// Only sizes are compared, so a reordering of fields in either type would still compile.
static_assert(sizeof(JPixel) == sizeof(_QxPixel), "the callbacks see the engine's pixels as they are");
static_assert(sizeof(JRect<int>) == sizeof(_QxRect));

JImageAdapter::~JImageAdapter() = default;

void JImageAdapter::resampleInterleaved(int, int, int) {}

QxImageAdapter::QxImageAdapter(void *callerData, QxRowCallback readRow, QxRowCallback writeRow, int width,
                               int height)
    : callerData(callerData), readRow(readRow), writeRow(writeRow), imageWidth(width), imageHeight(height)
{
}

void QxImageAdapter::getRow(int y, int leftX, int rightX, JPixel *pixels)
{
    if (!readRow)
        throw JEx(qtless::QObject::tr("Row callback required"));
    readRow(callerData, y, leftX, rightX, reinterpret_cast<_QxPixel *>(pixels));
}

void QxImageAdapter::putRow(int y, int leftX, int rightX, JPixel *pixels)
{
    if (!writeRow)
        throw JEx(qtless::QObject::tr("Row callback required"));
    writeRow(callerData, y, leftX, rightX, reinterpret_cast<_QxPixel *>(pixels));
}

JImageRegionAdapter::JImageRegionAdapter(JImageAdapter *base, const JRect<int> &rect)
    : m_base(base), m_left(rect.left), m_top(rect.top), m_width(rect.width()), m_height(rect.height())
{
}

void JImageRegionAdapter::getRow(int y, int leftX, int rightX, JPixel *pixels)
{
    // With a rectangle at left 100, top 50, columns 0 .. 9 of row 0 become columns 100 .. 109 of
    // row 50.
    m_base->getRow(y + m_top, leftX + m_left, rightX + m_left, pixels);
}

void JImageRegionAdapter::putRow(int y, int leftX, int rightX, JPixel *pixels)
{
    m_base->putRow(y + m_top, leftX + m_left, rightX + m_left, pixels);
}
