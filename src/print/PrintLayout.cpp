/*
 * Collects the cells of one page, checks each as it comes in, and works out how many items the
 * page takes and where a cell lies in device pixels. A format adds its cells first and renumbers
 * them afterwards, since the ranks depend on all the indices present; numImages() then matches the
 * images shown.
 */
#include "PrintLayout.h"

#include <QDebug>
#include <QPainter>
#include <QPrinter>

#include <algorithm>

namespace {

QString describe(const PrintCell &cell)
{
    return QStringLiteral("%1 cell of image %2 at (%3, %4) size %5 x %6 %7")
            .arg(cell.m_isCaption ? QStringLiteral("caption") : QStringLiteral("image"))
            .arg(cell.m_image)
            .arg(cell.m_rect.x())
            .arg(cell.m_rect.y())
            .arg(cell.m_rect.width())
            .arg(cell.m_rect.height())
            .arg(cell.m_absolute ? QStringLiteral("mm") : QStringLiteral("thousandths"));
}

bool withinPage(qint64 value)
{
    return value >= -PrintLayout::kMaxCoordinate && value <= PrintLayout::kMaxCoordinate;
}

} // namespace

bool PrintLayout::addCell(const PrintCell &cell)
{
    if (isFull()) {
        if (!m_reportedFull)
            qDebug("Print layout: more than %d cells, the rest are dropped", kMaxCells);
        m_reportedFull = true;
        return false;
    }
    const QRect &r = cell.m_rect;
    // The far edges are summed in 64 bits, as an x within range plus a width near the int limit
    // overflows an int.
    QString fault;
    if (r.width() <= 0 || r.height() <= 0)
        fault = QStringLiteral("it has no size");
    else if (!withinPage(r.x()) || !withinPage(r.y()) || !withinPage(qint64(r.x()) + r.width())
             || !withinPage(qint64(r.y()) + r.height()))
        fault = QStringLiteral("it lies outside any page");
    else if (cell.m_image < 0 || cell.m_image >= kMaxCells)
        fault = QStringLiteral("its image index is out of range");
    if (!fault.isEmpty()) {
        qDebug().noquote() << QStringLiteral("Print layout: dropped the %1: %2").arg(describe(cell), fault);
        return false;
    }
    m_cells.append(cell);
    return true;
}

int PrintLayout::numImages() const
{
    // Starting at -1 makes a layout without cells count 0. Gaps count too: cells of images 0 and 5
    // alone give 6.
    int highest = -1;
    for (const PrintCell &cell : m_cells)
        highest = std::max(highest, cell.m_image);
    return highest + 1;
}

void PrintLayout::renumberDensely()
{
    QList<int> used;
    for (const PrintCell &cell : std::as_const(m_cells))
        used.append(cell.m_image);
    // The binary search needs sorted values, and the ranks are consecutive only without
    // duplicates: 0, 2, 2, 5 shrinks to 0, 2, 5, so the cells become 0, 1, 1, 2.
    std::sort(used.begin(), used.end());
    used.erase(std::unique(used.begin(), used.end()), used.end());
    for (PrintCell &cell : m_cells)
        cell.m_image = int(std::lower_bound(used.cbegin(), used.cend(), cell.m_image) - used.cbegin());
}

QRect PrintLayout::deviceRect(const PrintCell &cell, int resolution, const QSize &pagePixels)
{
    const QRect &r = cell.m_rect;
    if (cell.m_absolute) {
        const double perMm = resolution / 25.4;
        // An unset exact rectangle has no size and so is not valid, which selects the whole
        // millimetres. At 300 pixels an inch, 90 mm is 1062.99 pixels, cut to 1062.
        const QRectF mm = cell.m_exactRect.isValid() ? cell.m_exactRect : QRectF(r);
        return QRect(int(mm.x() * perMm), int(mm.y() * perMm), int(mm.width() * perMm), int(mm.height() * perMm));
    }
    // Here 1000 is the full side: 333 thousandths of 2480 pixels is 825.84, cut to 825.
    const double w = pagePixels.width();
    const double h = pagePixels.height();
    return QRect(int(r.x() / 1000.0 * w), int(r.y() / 1000.0 * h), int(r.width() / 1000.0 * w),
                 int(r.height() / 1000.0 * h));
}

void PrintLayout::paintCell(QPainter *painter, QPrinter *printer, const PrintCell &cell)
{
    if (!painter || !printer || printer->width() == 0 || printer->height() == 0)
        return;
    const QRect rect = deviceRect(cell, printer->resolution(), QSize(printer->width(), printer->height()));
    const QPen kept = painter->pen();
    painter->setPen(QPen(cell.m_isCaption ? Qt::gray : Qt::blue));
    painter->drawRect(rect);
    painter->setPen(kept);
}
