#include "FixedSizePrintFormat.h"

#include "MSettings.h"
#include "QueueFileEntries.h"

#include <algorithm>
#include <cmath>

namespace {

const QString kFixedGroup = QStringLiteral("fixed");

// The layout is worked out in micrometres, so that a size given in inches keeps its exact
// millimetres (4 x 6 in is 101.6 x 152.4 mm, not 101 x 152) and one given in millimetres its
// fraction; the page's sides come in whole millimetres.
constexpr qint64 kUmPerMm = 1000;
// No print side is shorter than this on the page.
constexpr qint64 kMinSideUm = 13 * kUmPerMm;
// A side longer than any paper: bigger values of a file are taken as this, so the arithmetic
// stays in range and the print simply does not fit.
constexpr double kMaxSideMm = 1.0e7;

qint64 sideInUm(double value, int units)
{
    const double mm = units == FixedSizePrintFormat::Millimetres ? value : value * 25.4;
    // Rounded to the micrometre: 101.6 mm is 101600 µm, not the 101599.99… its double gives.
    return std::llround(std::clamp(mm, 0.0, kMaxSideMm) * double(kUmPerMm));
}

// One way of filling the page: a main block of cells and a strip of cells the other way round.
struct Arrangement
{
    qint64 rows = 0;
    qint64 cols = 0;
    qint64 stripRows = 0;
    qint64 stripCols = 0;
    qint64 count() const { return rows * cols + stripRows * stripCols; }
    bool hasMainBlock() const { return rows > 0 && cols > 0; }
};

// Upright cells (short side across) with a strip of crosswise cells below them.
Arrangement upright(qint64 pageW, qint64 pageH, qint64 longSide, qint64 shortSide)
{
    return {pageH / longSide, pageW / shortSide, (pageH % longSide) / shortSide, pageW / longSide};
}

// Crosswise cells (long side across) with a strip of upright cells to their right.
Arrangement crosswise(qint64 pageW, qint64 pageH, qint64 longSide, qint64 shortSide)
{
    return {pageH / shortSide, pageW / longSide, pageH / longSide, (pageW % longSide) / shortSide};
}

} // namespace

void FixedSizePrintFormat::layOut(int pageWidthMm, int pageHeightMm)
{
    PrintLayout &layout = startLayout();
    if (pageWidthMm <= 0 || pageHeightMm <= 0)
        return;
    const qint64 pageW = qint64(pageWidthMm) * kUmPerMm;
    const qint64 pageH = qint64(pageHeightMm) * kUmPerMm;

    const qint64 w = std::max(sideInUm(m_width, m_units), kMinSideUm);
    const qint64 h = std::max(sideInUm(m_height, m_units), kMinSideUm);
    qint64 longSide = std::max(w, h);
    qint64 shortSide = std::min(w, h);

    Arrangement a = upright(pageW, pageH, longSide, shortSide);
    Arrangement b = crosswise(pageW, pageH, longSide, shortSide);
    // A print bigger than the page either way shrinks, keeping its proportions, to the page.
    if (m_scaleMode == PrintCell::Reduce && !a.hasMainBlock() && !b.hasMainBlock()) {
        const double ratio = double(longSide) / double(shortSide);
        const qint64 pageLong = std::max(pageW, pageH);
        const qint64 pageShort = std::min(pageW, pageH);
        if (double(pageLong) / double(pageShort) > ratio) {
            shortSide = pageShort;
            longSide = qint64(double(pageShort) * ratio);
        } else {
            shortSide = qint64(double(pageLong) / ratio);
            longSide = pageLong;
        }
        // A print far longer than it is wide would shrink to less than a millimetre across.
        if (shortSide < kUmPerMm)
            return;
        a = upright(pageW, pageH, longSide, shortSide);
        b = crosswise(pageW, pageH, longSide, shortSide);
    }
    bool useA = a.count() > b.count();
    if (!(useA ? a : b).hasMainBlock())
        useA = !useA;
    const Arrangement &chosen = useA ? a : b;

    // The positions are numbered as if every one had a cell; once a limit cut the page short, the
    // numbers are made dense again so that the page takes no item it does not show.
    const qint64 limit = std::min<qint64>(m_picsPerPage > 0 ? m_picsPerPage : PrintLayout::kMaxCells, PrintLayout::kMaxCells);
    struct Place
    {
        qint64 x, y, w, h;
    };
    QList<std::pair<qint64, Place>> placed;
    const auto add = [&](qint64 image, qint64 x, qint64 y, qint64 cellW, qint64 cellH) {
        placed.append({image, Place{x, y, cellW, cellH}});
    };
    // Column by column, top to bottom within a column; a limited page keeps the first cells so
    // made, and the loops stop there (later positions would only be skipped).
    for (qint64 c = 0; c < chosen.cols && placed.size() < limit; ++c) {
        for (qint64 k = 0; k < chosen.rows && placed.size() < limit; ++k) {
            const qint64 image = k * chosen.cols + c;
            if (useA)
                add(image, c * shortSide, k * longSide, shortSide, longSide);
            else
                add(image, c * longSide, k * shortSide, longSide, shortSide);
        }
    }
    const qint64 base = chosen.rows * chosen.cols;
    for (qint64 c = 0; c < chosen.stripCols && placed.size() < limit; ++c) {
        for (qint64 k = 0; k < chosen.stripRows && placed.size() < limit; ++k) {
            const qint64 image = base + k * chosen.stripCols + c;
            if (useA)
                add(image, c * longSide, chosen.rows * longSide + k * shortSide, longSide, shortSide);
            else
                add(image, chosen.cols * longSide + c * shortSide, k * longSide, shortSide, longSide);
        }
    }

    QList<qint64> used;
    for (const auto &position : std::as_const(placed))
        used.append(position.first);
    std::sort(used.begin(), used.end());
    for (const auto &[image, place] : std::as_const(placed)) {
        PrintCell cell;
        cell.m_isCaption = false;
        cell.m_absolute = true;
        cell.m_image = m_singleImage ? 0 : int(std::lower_bound(used.cbegin(), used.cend(), image) - used.cbegin());
        // Whole millimetres (cut), and the exact place the page is drawn from.
        cell.m_rect = QRect(int(place.x / kUmPerMm), int(place.y / kUmPerMm), int(place.w / kUmPerMm), int(place.h / kUmPerMm));
        const double mm = double(kUmPerMm);
        cell.m_exactRect = QRectF(place.x / mm, place.y / mm, place.w / mm, place.h / mm);
        cell.m_bestFit = true;
        cell.m_scaleMode = m_scaleMode;
        cell.m_fontSize = -1;
        layout.addCell(cell);
    }
}

bool FixedSizePrintFormat::readConfig(const MSettingsHeading &file)
{
    const queuefile::GroupReader in(file.value(kFixedGroup));
    m_width = in.real("width", 5);
    m_height = in.real("height", 7);
    m_customWidth = in.real("customwidth", 5);
    m_customHeight = in.real("customheight", 7);
    m_picsPerPage = in.number("picsperpage", 0);
    m_singleImage = in.flag("singleimage", false);
    m_scaleMode = scaleModeFromWord(in.text("scalemode"));
    m_units = in.text("units") == QLatin1String("mm") ? Millimetres : Inches;
    m_customUnits = in.text("customunits") == QLatin1String("mm") ? Millimetres : Inches;
    return true;
}

void FixedSizePrintFormat::writeConfig(MSettingsHeading &file) const
{
    queuefile::GroupWriter out(file[kFixedGroup]);
    out.real("width", m_width);
    out.real("height", m_height);
    out.real("customwidth", m_customWidth);
    out.real("customheight", m_customHeight);
    out.number("picsperpage", m_picsPerPage);
    out.flag("singleimage", m_singleImage);
    out.text("scalemode", scaleModeWord(m_scaleMode));
    out.text("units", m_units == Millimetres ? QStringLiteral("mm") : QStringLiteral("in"));
    out.text("customunits", m_customUnits == Millimetres ? QStringLiteral("mm") : QStringLiteral("in"));
}
