// The curves editor's drawing: the grid and histogram bars, the curves with their points, the
// level handles around the plot, and the read-out of the selected point in the form.

#include "CurvesWidget.h"

#include <QPainter>
#include <QPushButton>
#include <QSpinBox>

#include <cmath>

namespace {

// Shared by the plot's fill, the grid and the shaded edges of the level handles.
const QColor kBackground(55, 55, 55);
// The grid's colour is an olive, not a grey.
const QColor kGrid(0x25, 0x25, 0x00);
const QColor kMarkerGray(0xA0, 0xA0, 0xA4);
const QColor kMarkerDark(0x80, 0x80, 0x80);

// Channel 0 is white whether current or not. Red and green drop to half strength when not current,
// while blue keeps its full value and the current one is made paler instead.
QColor channelColour(int channel, bool current)
{
    switch (channel) {
    case 1: return current ? QColor(0xFF, 0, 0) : QColor(0x80, 0, 0);
    case 2: return current ? QColor(0, 0xFF, 0) : QColor(0, 0x80, 0);
    case 3: return current ? QColor(0, 0, 0xFF).lighter(130) : QColor(0, 0, 0xFF);
    default: return Qt::white;
    }
}

// A pixel of the plot image as the point at its centre, so that a line of width 1 covers it
// exactly at every device pixel ratio.
QPointF centre(QPoint pixel)
{
    return QPointF(pixel.x() + 0.5, pixel.y() + 0.5);
}

} // namespace

void CurvesWidget::followPixelRatio()
{
    const qreal ratio = devicePixelRatioF();
    if (m_curvesImage.devicePixelRatio() == ratio)
        return;
    const int side = int(std::lround(kImageSize * ratio));
    m_histogramImage = QImage(side, side, QImage::Format_ARGB32);
    m_histogramImage.setDevicePixelRatio(ratio);
    m_curvesImage = QImage(side, side, QImage::Format_ARGB32);
    m_curvesImage.setDevicePixelRatio(ratio);
    m_curvesImage.fill(0);
    // The new image is blank, but m_drawn still describes what was painted on the old one. Without
    // the reset drawCurves() would take the curves as already drawn and return, leaving the plot
    // without them.
    m_drawn.reset();
    redrawBackground();
    drawCurves();
}

// Lines start one pixel in, like the histogram's columns. The linear type has 12 divisions with a
// step of 21 (256 / 12 rounded down), so lines run from 22 and 43 to 232; other types have 4, with
// lines at 65, 129 and 193.
void CurvesWidget::drawBG(QPainter &painter)
{
    const int divisions = m_type == linear ? 12 : 4;
    const int step = 256 / divisions;
    for (int i = 1; i < divisions; ++i) {
        const int at = 1 + i * step;
        painter.fillRect(QRect(1, at, 257, 1), kGrid);
        painter.fillRect(QRect(at, 1, 1, 257), kGrid);
    }
}

void CurvesWidget::redrawBackground()
{
    m_histogramImage.fill(0);
    {
        // The inner block ends the painter before drawHistogram() writes to the same image through
        // scanLine().
        QPainter painter(&m_histogramImage);
        drawBG(painter);
    }
    if (m_hasHistogramData)
        drawHistogram();
    m_imagesDirty = true;
}

void CurvesWidget::showHistogram(const HistogramAssetData &data)
{
    m_histogramData = data;
    m_hasHistogramData = true;
    redrawBackground();
    update();
}

void CurvesWidget::drawHistogram()
{
    const uint32_t *bins[3] = {m_histogramData.r(), m_histogramData.g(), m_histogramData.b()};
    // Byte of each channel's colour in a 0xAARRGGBB pixel.
    const int shifts[3] = {16, 8, 0};
    const int ratio = std::max(1, int(std::lround(m_histogramImage.devicePixelRatio())));
    qint64 peak = 0;
    qint64 sum = 0;
    for (int channel = 0; channel < 3; ++channel) {
        if (m_channel != 0 && m_channel != channel + 1)
            continue;
        const uint32_t *counts = bins[channel];
        // A bin far above the rest would flatten the others: the scale stops at four times the
        // mean share of a bin.
        for (int j = 0; j < 256; ++j) {
            sum += counts[j];
            peak = std::max<qint64>(peak, counts[j]);
        }
        sum = (4 * sum) / 255;
        peak = std::min(peak, sum);
        // set puts alpha and the channel's own byte at 0xC8, and keep spares the other two colour
        // bytes, so overlapping bars mix instead of hiding each other. For red, set is 0xC8C80000
        // and keep is 0x0000FFFF; red and green together give 0xC8C8C800.
        const uint32_t set = (0xC8u << 24) | (0xC8u << shifts[channel]);
        const uint32_t keep = ~((0xFFu << 24) | (0xFFu << shifts[channel]));
        for (int j = 0; j < 256; ++j) {
            // A peak of 0 does not have to mean empty bins: with one channel shown and 40 counts
            // in all, 4 * 40 / 255 rounds down to 0. The raw count then stands in for the
            // quotient, and a bin that is not empty reaches full height.
            const double value = peak == 0 ? double(counts[j]) : double(counts[j]) / double(peak);
            const int height = int(std::min(value * 255.0, 255.0));
            // Bars stand on row 257 and grow upwards: height 1 fills that row alone, height 255
            // fills rows 3 to 257, and height 0 starts at 258, so nothing is drawn.
            for (int row = 258 - height; row <= 257; ++row)
                for (int dy = 0; dy < ratio; ++dy) {
                    auto *line = reinterpret_cast<uint32_t *>(m_histogramImage.scanLine(row * ratio + dy));
                    for (int dx = 0; dx < ratio; ++dx) {
                        uint32_t &pixel = line[(j + 1) * ratio + dx];
                        pixel = (pixel & keep) | set;
                    }
                }
        }
    }
    m_imagesDirty = true;
}

void CurvesWidget::drawCurves()
{
    if (!m_edit)
        return;
    const curves::CurveSet set = shownCurves();
    DrawnCurves drawn{set, m_channel, m_selectedPoint};
    // The curves are repainted only when the set, the channel or the selected point differs.
    // Anything new that alters their look has to join this comparison, or it will not show.
    if (m_drawn == drawn)
        return;
    m_drawn = std::move(drawn);
    m_curvesImage.fill(0);
    QPainter painter(&m_curvesImage);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    for (int c = curves::kChannels - 1; c >= 0; --c) {
        const bool current = c == m_channel;
        const QColor colour = channelColour(c, current);
        const std::array<int, 256> ys = curves::samples(set, c);
        // drawLines() takes the points two by two as separate segments. A full curve joins samples
        // 0 and 1, then 2 and 3; channel 1 in the background keeps 1, 5, 9 and 13, which gives a
        // dash from 1 to 5, a gap, and a dash from 9 to 13.
        QVector<QPointF> pairs;
        pairs.reserve(256);
        // A colour curve behind the one being edited is dashed, each offset from the next.
        for (int s = 0; s < 256; ++s)
            if (c == 0 || (current && m_channel != 0) || s % 4 == c)
                pairs << centre(curves::pixelOf(set, c, unsigned(256 * s), ys[size_t(s)]));
        if (pairs.size() % 2)
            pairs.removeLast();
        const bool front = current || (c == 0 && m_channel == 0);
        QPen pen(colour, 1, Qt::SolidLine, Qt::SquareCap);
        if (front) {
            pen.setColor(colour.darker(150));
            pen.setWidth(3);
            painter.setPen(pen);
            painter.drawLines(pairs);
            pen.setColor(colour);
        }
        pen.setWidth(2);
        painter.setPen(pen);
        painter.drawLines(pairs);
        pen.setWidth(1);
        painter.setPen(pen);
        painter.drawLines(pairs);

        const int n = std::clamp(set.points(c), 0, curves::kMaxPoints);
        painter.setBrush(Qt::NoBrush);
        for (int i = 0; i < n; ++i) {
            const QPointF at = centre(curves::pixelOf(set, c, set.x.get(i, c), set.y.get(i, c)));
            painter.setPen(QPen(Qt::black, 1));
            painter.drawEllipse(at, 3.0, 3.0);
            painter.setPen(QPen(colour, 1));
            painter.drawEllipse(at, 2.0, 2.0);
            // m_selectedPoint counts from 1, with 0 for no selection, while i counts from 0.
            if (i + 1 == m_selectedPoint)
                painter.drawEllipse(at, 4.0, 4.0);
        }
    }
    m_imagesDirty = true;
}

void CurvesWidget::paintEvent(QPaintEvent *)
{
    // This comes first because it may replace both images and mark them dirty; the scaled copies
    // below are then renewed within the same paint.
    followPixelRatio();
    const int m = m_edit ? kMargin : 0;
    const QSize target(std::max(1, width() - 2 * m), std::max(1, height() - 2 * m));
    const qreal ratio = devicePixelRatioF();
    if (m_scaledHistogram.deviceIndependentSize().toSize() != target || m_imagesDirty) {
        const QSize pixels = (QSizeF(target) * ratio).toSize();
        m_scaledHistogram = m_histogramImage.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        m_scaledHistogram.setDevicePixelRatio(ratio);
        m_scaledCurves = m_curvesImage.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        m_scaledCurves.setDevicePixelRatio(ratio);
        m_imagesDirty = false;
    }
    QPainter painter(this);
    painter.fillRect(rect().adjusted(m, m, -m, -m), kBackground);
    painter.drawImage(QPoint(m, m), m_scaledHistogram);
    if (!m_edit)
        return;
    painter.drawImage(QPoint(m, m), m_scaledCurves);
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1));
        painter.drawRect(QRectF(m - 0.5, m - 0.5, target.width() + 1, target.height() + 1));
    }

    const curves::CurveSet set = shownCurves();
    const int c = m_channel;
    const int w = target.width();
    const int h = target.height();
    const auto below = [&](int x, const QColor &fill, const QColor &outline) {
        const QPoint apex(x + m, m + h + 2), right(x + m + 7, m + h + 9), left(x + m - 7, m + h + 9);
        painter.setPen(outline);
        painter.setBrush(fill);
        painter.drawPolygon(QPolygon({apex, right, left}));
        painter.setPen(kMarkerGray);
        painter.drawLine(apex, right);
        painter.setPen(kMarkerDark);
        painter.drawLine(right - QPoint(1, 0), left + QPoint(1, 0));
    };
    const auto beside = [&](int y, const QColor &fill, const QColor &outline) {
        const QPoint apex(m - 2, y + m), lower(m - 9, y + m + 7), upper(m - 9, y + m - 7);
        painter.setPen(outline);
        painter.setBrush(fill);
        painter.drawPolygon(QPolygon({apex, lower, upper}));
        painter.setPen(kMarkerGray);
        painter.drawLine(apex, lower);
        painter.setPen(kMarkerDark);
        painter.drawLine(lower - QPoint(0, 1), upper + QPoint(0, 1));
    };
    const float fw = float(w);
    const float fh = float(h);
    below(int(float(set.inLow.get(0, c)) / 65536.0f * fw), Qt::black, Qt::white);
    // The grey handle sits at the input that a power of 1 / gamma brings to one half: gamma 1 puts
    // it in the middle, gamma 2 at a quarter, which is 100 in a plot 400 wide. It is a share of
    // the whole width.
    const float fraction = std::clamp(std::pow(0.5f, float(set.gamma.get(0, c))), 0.0f, 1.0f);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    below(int(fw * fraction), kMarkerGray, kMarkerGray);
    below(int(float(set.inHigh.get(0, c)) / 65536.0f * fw), Qt::white, Qt::white);
    // Output grows upwards while y grows downwards, hence the subtraction: 0 lands on the bottom
    // edge, 65536 on the top one, and 16384 at y 300 in a plot 400 high.
    beside(int(fh - float(set.outLow.get(0, c)) / 65536.0f * fh), Qt::black, Qt::white);
    beside(int(fh - float(set.outHigh.get(0, c)) / 65536.0f * fh), Qt::white, Qt::white);
}

void CurvesWidget::status(bool update)
{
    if (!update)
        return;
    auto *out = sibling<QSpinBox>("out_edit");
    auto *in = sibling<QSpinBox>("in_edit");
    auto *remove = sibling<QWidget>("delete_button");
    if (!out || !in || !remove)
        return;
    // With their signals blocked until the function returns, filling in the spin boxes does not
    // emit valueChanged as typing would.
    const QSignalBlocker blockOut(out);
    const QSignalBlocker blockIn(in);
    const bool selected = m_selectedPoint != 0;
    in->setEnabled(selected);
    out->setEnabled(selected);
    remove->setEnabled(selected);
    if (selected && !m_version.isNull()) {
        const curves::CurveSet set = shownCurves();
        // Coordinates are stored on a scale of 65536 and shown on one of 256, so 32768 reads as
        // 128.
        in->setValue(set.x.get(m_selectedPoint - 1, m_channel) >> 8);
        out->setValue(set.y.get(m_selectedPoint - 1, m_channel) >> 8);
        // A curve with two points or fewer offers no deletion, even though a point is selected.
        if (set.points(m_channel) <= 2)
            remove->setEnabled(false);
    }
}
