/*
 * Lays out a page as a regular grid, either one image to a position or each position split between
 * an image and its caption, and reads and writes both formats' settings. Each layOut() empties the
 * layout, asks positions() for numbered rectangles of equal size, turns them into cells and then
 * closes the gaps that the cell limit may have left in the image numbers. Sizes are whole
 * millimetres with fractions cut, so what does not divide evenly stays blank at the right and
 * bottom edges.
 */
#include "GridPrintFormat.h"

#include "MSettings.h"
#include "QueueFileEntries.h"

#include <QDebug>

#include <algorithm>

namespace {

// Part of the queue file format: reader and writer share these names, and settings saved under
// another name would read as missing keys.
const QString kNxMGroup = QStringLiteral("nxm");
const QString kContactGroup = QStringLiteral("contact");

// The smallest caption font size; smaller sizes fill the caption's cell instead.
constexpr int kMinCaptionFontSize = 6;

} // namespace

// A cell gets what the gaps leave, divided and cut. An area of 190 x 277 mm with 4 rows, 2 columns
// and gaps of 10 mm gives cells (190 - 10) / 2 = 90 mm wide and (277 - 30) / 4 = 61 mm high, with
// 3 mm blank at the bottom.
QList<GridPrintFormat::Position> GridPrintFormat::positions(int pageWidthMm, int pageHeightMm,
                                                            const char *formatName) const
{
    QList<Position> found;
    if (pageWidthMm <= 0 || pageHeightMm <= 0)
        return found;
    if (m_rows < 1 || m_cols < 1) {
        qDebug("Print layout: the %s grid of %d rows and %d columns has no cells", formatName, m_rows, m_cols);
        return found;
    }
    // Widened before multiplying: the settings are plain ints that a file can fill, and a large
    // gap times a large column count overflows 32 bits but not 64.
    const qint64 rows = m_rows;
    const qint64 cols = m_cols;
    const qint64 insets = std::max(0, m_insets);
    const qint64 cellW = (pageWidthMm - insets * (cols - 1)) / cols;
    const qint64 cellH = (pageHeightMm - insets * (rows - 1)) / rows;
    if (cellW <= 0 || cellH <= 0) {
        qDebug("Print layout: the %s grid of %d rows and %d columns %d mm apart leaves its cells no size "
               "on a page of %d x %d mm",
               formatName, m_rows, m_cols, m_insets, pageWidthMm, pageHeightMm);
        return found;
    }
    // A cell has at least a millimetre each way, so the page bounds the grid's size; the cell
    // limit bounds it again for pages of absurd size.
    for (qint64 c = 0; c < cols && found.size() < PrintLayout::kMaxCells; ++c) {
        for (qint64 k = 0; k < rows && found.size() < PrintLayout::kMaxCells; ++k) {
            // The number runs along the rows although the loops go down the columns: with 4 rows
            // and 2 columns the first column gets 0, 2, 4, 6 and the second 1, 3, 5, 7.
            found.append({int(k * cols + c), QRect(int(c * (cellW + insets)), int(k * (cellH + insets)), int(cellW),
                                                  int(cellH))});
        }
    }
    return found;
}

void NxMPrintFormat::layOut(int pageWidthMm, int pageHeightMm)
{
    PrintLayout &layout = startLayout();
    for (const Position &position : positions(pageWidthMm, pageHeightMm, "N x M")) {
        PrintCell cell;
        cell.m_isCaption = false;
        cell.m_absolute = true;
        cell.m_image = position.image;
        cell.m_rect = position.rect;
        cell.m_bestFit = m_bestFit;
        cell.m_scaleMode = m_scaleMode;
        cell.m_fontSize = -1;
        layout.addCell(cell);
    }
    // 200 rows by 100 columns stop at the cell limit after 50 columns. The second row then holds
    // 100 to 149, which become 50 to 99, so the page takes 10000 items and not 19950.
    layout.renumberDensely();
}

bool NxMPrintFormat::readConfig(const MSettingsHeading &file)
{
    const queuefile::GroupReader in(file.value(kNxMGroup));
    // Missing rows or columns read as 0, not as the members' initial 4 and 2, and positions() then
    // yields no cells.
    m_rows = in.number("rows", 0);
    m_cols = in.number("cols", 0);
    m_insets = in.number("insets", 0);
    m_bestFit = in.flag("bestfit", false);
    m_scaleMode = scaleModeFromWord(in.text("scalemode"));
    return true;
}

void NxMPrintFormat::writeConfig(MSettingsHeading &file) const
{
    queuefile::GroupWriter out(file[kNxMGroup]);
    out.number("rows", m_rows);
    out.number("cols", m_cols);
    out.number("insets", m_insets);
    out.flag("bestfit", m_bestFit);
    out.text("scalemode", scaleModeWord(m_scaleMode));
}

ContactPrintFormat::ContactPrintFormat()
{
    // Replaces the base's initial true, so a new contact sheet does not turn its images.
    m_bestFit = false;
}

void ContactPrintFormat::layOut(int pageWidthMm, int pageHeightMm)
{
    // Emptied before the early return, so a grid without cells does not keep the cells of the
    // previous layout.
    PrintLayout &layout = startLayout();
    const QList<Position> grid = positions(pageWidthMm, pageHeightMm, "contact sheet");
    if (grid.isEmpty())
        return;
    // All positions have the same size, so the split is worked out once and only moved to each
    // origin.
    const int cellW = grid.first().rect.width();
    const int cellH = grid.first().rect.height();
    const double share = std::clamp(m_percentCaption, 0, 100) / 100.0;
    QSize captionSize;
    QPoint captionOffset;
    QSize imageSize;
    QPoint imageOffset;
    if (m_position == Above || m_position == Below) {
        // The image takes the remainder, not a rounded share of its own, so both parts fill the
        // position exactly: 20 percent of 61 mm is cut to 12 for the caption and leaves 49 for the
        // image.
        captionSize = QSize(cellW, int(cellH * share));
        imageSize = QSize(cellW, cellH - captionSize.height());
        if (m_position == Above)
            imageOffset = QPoint(0, captionSize.height());
        else
            captionOffset = QPoint(0, imageSize.height());
    } else {
        captionSize = QSize(int(cellW * share), cellH);
        imageSize = QSize(cellW - captionSize.width(), cellH);
        if (m_position == Left)
            imageOffset = QPoint(captionSize.width(), 0);
        else
            captionOffset = QPoint(imageSize.width(), 0);
    }
    // A share of 0 or 100 percent leaves one part of every position without size: that part has
    // no cell, as there is nothing to show in it.
    for (const Position &position : grid) {
        const QPoint origin = position.rect.topLeft();
        if (!imageSize.isEmpty()) {
            PrintCell image;
            image.m_isCaption = false;
            image.m_absolute = true;
            image.m_image = position.image;
            image.m_rect = QRect(origin + imageOffset, imageSize);
            image.m_bestFit = m_bestFit;
            image.m_scaleMode = m_scaleMode;
            image.m_fontSize = -1;
            layout.addCell(image);
        }
        if (!captionSize.isEmpty()) {
            PrintCell caption;
            caption.m_isCaption = true;
            caption.m_absolute = true;
            // The same number as the image cell, so both parts stand for one item and renumbering
            // keeps them together.
            caption.m_image = position.image;
            caption.m_rect = QRect(origin + captionOffset, captionSize);
            caption.m_bestFit = m_bestFit;
            caption.m_scaleMode = m_scaleMode;
            caption.m_renameString = m_caption;
            // The initial size of 5 and the 0 of a missing key both end up as -1 here.
            caption.m_fontSize = m_fontSize >= kMinCaptionFontSize ? m_fontSize : -1;
            layout.addCell(caption);
        }
    }
    // Two cells a position reach the cell limit after 5000 positions; the numbers of the dropped
    // ones must not count.
    layout.renumberDensely();
}

bool ContactPrintFormat::readConfig(const MSettingsHeading &file)
{
    const queuefile::GroupReader in(file.value(kContactGroup));
    m_rows = in.number("rows", 0);
    m_cols = in.number("cols", 0);
    m_insets = in.number("insets", 0);
    // A missing position reads as Above, though a new format starts with Below; a missing
    // percentage reads as 0, which leaves the sheet without captions.
    m_position = in.number("position", 0);
    m_percentCaption = in.number("percentcaption", 0);
    m_caption = in.text("caption", QStringLiteral(""));
    m_bestFit = in.flag("bestfit", false);
    m_fontSize = in.number("fontsize", 0);
    m_scaleMode = scaleModeFromWord(in.text("scalemode"));
    return true;
}

void ContactPrintFormat::writeConfig(MSettingsHeading &file) const
{
    queuefile::GroupWriter out(file[kContactGroup]);
    out.number("rows", m_rows);
    out.number("cols", m_cols);
    out.number("insets", m_insets);
    out.number("position", m_position);
    // Written as stored: layOut() bounds the percentage only in its own copy.
    out.number("percentcaption", m_percentCaption);
    out.text("caption", m_caption);
    out.flag("bestfit", m_bestFit);
    out.number("fontsize", m_fontSize);
    out.text("scalemode", scaleModeWord(m_scaleMode));
}
