/*
 * Turns a thumbnail width and an optional greatest height into one rectangle per feature, and
 * renders the features' pixmaps on demand. Both setSize() and setTallest() lead to layOut(), which
 * may try several widths through layOutAt(). Each try overwrites m_rects, m_naturalHeight and
 * m_given together, so the last try must be the width finally chosen. Only then are the registered
 * items told, and they can read the new rectangles with getRect(). Pixmaps are kept by feature and
 * size, apart from the layout, so a relayout discards none.
 */
#include "ThumbController.h"

#include "FeatureItem.h"
#include "SvgRenderCache.h"
#include "ThumbViewHost.h"

#include <QColor>
#include <QGridLayout>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>

ThumbController::ThumbController(ThumbViewHost *view) : m_view(view)
{
    loadLayout(QStringLiteral("supportfiles/compact_thumb.tlo"));
    loadFilenames();
    setupActions();
}

ThumbController::~ThumbController() = default; // the grid deletes its cells

QStringList ThumbController::loadLayoutData(const QString &)
{
    return {
        QStringLiteral("0:0:1:1:1:136:3,3:3,3:3,3:0"),
        QStringLiteral("18:1:0:4:8:33:96,96:32000,32000:160,160:1:hv"),
        QStringLiteral("12:1:0:1:1:136:14,14:24,24:24,24:1"),
        QStringLiteral("10:1:1:1:1:136:14,14:24,24:24,24:1"),
        QStringLiteral("22:1:2:1:1:136:14,14:24,24:24,24:1:h"),
        QStringLiteral("9:1:7:1:1:136:14,14:24,24:24,24:1"),
        QStringLiteral("21:5:7:1:1:136:14,14:24,24:24,24:1"),
        QStringLiteral("0:2:5:1:1:136:0,0:3000,0:0,0:0:h"),
        QStringLiteral("0:3:5:1:1:136:0,65:0,3000:0,65:0:v"),
        QStringLiteral("16:5:0:1:8:136:40,16:30000,16:160,16:0:h"),
        QStringLiteral("4:7:0:1:1:136:14,14:24,24:24,24:1"),
        QStringLiteral("5:7:1:1:1:136:14,14:24,24:24,24:1"),
        QStringLiteral("6:7:2:1:1:136:14,14:24,24:24,24:1"),
        QStringLiteral("7:7:3:1:1:136:14,14:24,24:24,24:1"),
        QStringLiteral("8:7:4:1:1:136:14,14:24,24:24,24:1"),
        QStringLiteral("0:7:5:1:1:136:0,0:30000,30000:1,1:0:hv"),
        QStringLiteral("23:7:7:1:1:136:14,14:24,24:24,24:1"),
    };
}

void ThumbController::loadLayout(const QString &name)
{
    // Replacing the grid deletes the cells of the previous one, so the pointers in m_cells dangle
    // until the list is cleared below; nothing may walk the list in between.
    m_layout = std::make_unique<QGridLayout>();
    m_layout->setSpacing(1);
    m_layout->setContentsMargins(3, 3, 3, 3);
    m_layout->setSizeConstraint(QLayout::SetMinAndMaxSize);
    m_cells.clear();
    for (const QString &line : loadLayoutData(name)) {
        auto *cell = new FeatureItem;
        m_cells.append(cell);
        cell->parseConfigLine(line);
        cell->addToLayout(m_layout.get());
    }
    // Comes last because it lays out the cells just added. It also puts the width back to 100; the
    // height of 1 is ignored.
    setSize(QSize(100, 1));
}

void ThumbController::setSize(const QSize &size)
{
    m_width = size.width();
    layOut();
}

void ThumbController::setTallest(int height)
{
    height = std::max(height, 0);
    if (height == m_tallest)
        return;
    // A bound at or above the cell's own height leaves the layout as it is: the view gives one on
    // every resize of a small window, and the items need not be told each time.
    const auto cuts = [this](int tallest) { return tallest > 0 && tallest < m_zoomHeight; };
    // The old bound counts too: with a zoom height of 200, going from 150 to 250 must give the
    // image its pixels back, while going from 0 to 250 changes nothing.
    const bool relayout = cuts(m_tallest) || cuts(height);
    m_tallest = height;
    if (relayout)
        layOut();
}

int ThumbController::leastHeight() const
{
    // Adding m_given back restores the image height before the cut. With a natural height of 200
    // and an image of 120, the least is 200 - 72 = 128; an image already below 48 gives up
    // nothing.
    const int image = int(m_rects[Image].height()) + m_given;
    return m_naturalHeight - std::max(0, image - kLeastImageHeight);
}

void ThumbController::layOut()
{
    const int least = m_layout->minimumSize().width();
    const QRectF image = layOutAt(m_width);
    // Saved before the search, which leaves m_naturalHeight at the narrower width's value;
    // setTallest() compares its bounds with the height at the full zoom width.
    m_zoomHeight = m_naturalHeight;
    // Under a greatest height a wider cell only widens the image area, and its rows, grown with
    // the width, take from its height: the zoom stops where the area is as wide as a 3:2 picture.
    // The area is wider the wider the cell, so the widest width that keeps it is searched.
    const auto tooWide = [](const QRectF &area) { return area.width() > kWidestImageAspect * area.height(); };
    // An area of 150 by 90 is too wide, since 1.5 * 90 = 135. Without a cut, or at the least
    // width, the shape is left as it is.
    if (m_given > 0 && m_width > least && tooWide(image)) {
        int low = least;
        int high = m_width - 1;
        while (low < high) {
            // Rounds up so that the range always shrinks: with low 100 and high 101, rounding down
            // would try 100 again and never end.
            const int middle = (low + high + 1) / 2;
            if (tooWide(layOutAt(middle)))
                high = middle - 1;
            else
                low = middle;
        }
        // The last width tried may be one that was rejected, so the chosen one is laid out again.
        // If no width passes, this is the least width.
        layOutAt(low);
    }
    // The list must not change during this loop, so sizeChanged() must not register or unregister
    // an item.
    for (ThumbLayoutClient *item : std::as_const(m_items))
        item->sizeChanged();
}

QRectF ThumbController::layOutAt(int width)
{
    int height = m_layout->heightForWidth(width);
    const QSize minimum = m_layout->minimumSize();
    // A width below the grid's minimum is raised to it, so the frame can come out wider than the
    // zoom asked for.
    width = std::max(width, minimum.width());
    height = std::max(height, minimum.height());
    m_layout->setRowStretch(1, 0);
    m_layout->setRowStretch(3, 100);
    m_layout->setGeometry(QRect(0, 0, width, height));
    m_naturalHeight = height;
    // A greatest height takes its pixels from the image area alone: the cells below it move up
    // by as much, those on it (the marks of its first row) stay.
    int imageEnd = 0;
    int imageHeight = 0;
    for (const FeatureItem *cell : std::as_const(m_cells)) {
        if (cell->feature() == Image) {
            imageEnd = cell->row() + cell->rowSpan();
            imageHeight = cell->geometry().height();
        }
    }
    m_given = 0;
    // With height 200 and image 120, a bound of 150 takes 50 pixels. A bound of 100 takes only 72,
    // leaving a frame of 128, higher than the bound.
    if (m_tallest > 0 && m_tallest < height)
        m_given = std::min(height - m_tallest, std::max(0, imageHeight - kLeastImageHeight));
    for (const FeatureItem *cell : std::as_const(m_cells)) {
        if (cell->feature() <= 0 || cell->feature() >= FeatureCount)
            continue;
        QRectF rect(cell->geometry());
        if (cell->feature() == Image)
            rect.setHeight(rect.height() - m_given);
        else if (cell->row() >= imageEnd)
            rect.translate(0, -m_given);
        m_rects[size_t(cell->feature())] = rect;
    }
    m_rects[Frame] = QRectF(0, 0, width, height - m_given);
    return m_rects[Image];
}

QRectF ThumbController::getRect(int feature) const
{
    return feature >= 0 && feature < FeatureCount ? m_rects[size_t(feature)] : QRectF();
}

QString ThumbController::fileName(int feature) const
{
    return feature >= 0 && feature < FeatureCount ? m_fileNames[size_t(feature)] : QString();
}

const QPixmap &ThumbController::getPixmap(int feature, const QSize &size)
{
    static const QPixmap s_none;
    if (feature < 0 || feature >= FeatureCount || size.isEmpty())
        return s_none;
    QList<QPixmap> &kept = m_pixmaps[size_t(feature)];
    for (const QPixmap &pixmap : std::as_const(kept)) {
        if (pixmap.size() == size)
            return pixmap;
    }
    // Drops the size rendered longest ago, since a hit does not move its pixmap to the end; a
    // fifth size pushes out the first.
    if (kept.size() >= kSizesKept)
        kept.removeFirst();
    QPixmap pixmap(size);
    // A new pixmap's contents are undefined, and render() draws nothing for a feature without a
    // file, so this makes such a pixmap fully transparent.
    pixmap.fill(Qt::transparent);
    render(feature, pixmap);
    ++m_renders;
    kept.append(pixmap);
    return kept.last();
}

void ThumbController::render(int feature, QPixmap &pixmap)
{
    if (pixmap.isNull())
        return;
    QPainter painter(&pixmap);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    const auto isIn = [feature](int first, int last) { return feature >= first && feature <= last; };
    // Backgrounds are drawn here and need no file. Those for colour labels look like the plain
    // ones: only hover and selection change the colours.
    if (isIn(Frame, FrameSelected) || isIn(FrameLabelRed, FrameSelectedLabelPurple)) {
        QColor fill(QStringLiteral("#3D3D3D"));
        QColor outline = fill;
        if (feature == FrameHovered || isIn(FrameHoveredLabelRed, FrameHoveredLabelRed + 4)) {
            fill = outline = QColor(QStringLiteral("#525252"));
        } else if (feature == FrameSelected || isIn(FrameSelectedLabelRed, FrameSelectedLabelPurple)) {
            outline = QColor(QStringLiteral("#F6920E"));
        }
        painter.setPen(QPen(outline, 2.0));
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(0, 0, pixmap.width() - 1, pixmap.height() - 1), 5, 5, Qt::AbsoluteSize);
        return;
    }
    const QString &file = m_fileNames[size_t(feature)];
    if (file.isEmpty())
        return;
    if (QSvgRenderer *renderer = SvgRenderCache::rendererFile(file))
        renderer->render(&painter, QRectF(0, 0, pixmap.width(), pixmap.height()));
}

void ThumbController::loadFilenames()
{
    const std::pair<int, const char *> files[] = {
        {Star1, "star_on.svg"},          {Star2, "star_off.svg"},         {Star3, "star_on.svg"},
        {Star4, "pick-on.svg"},          {Star5, "pick-reject.svg"},      {SettingsMark, "setting-p.svg"},
        {StackMark, "stack-show.svg"},   {Pin, "pin.svg"},                {PickFlag, "pick.svg"},
        {CatalogueMark, "database.svg"}, {MasterMark, "master.svg"},      {Label, "action-nolabel.svg"},
        {24, "action-red.svg"},          {25, "action-yellow.svg"},       {26, "action-green.svg"},
        {27, "action-blue.svg"},         {28, "action-purple.svg"},       {44, "setting-d.svg"},
        {45, "setting-c.svg"},           {46, "setting-d-c.svg"},         {47, "setting-d-p.svg"},
        {48, "setting-cp.svg"},          {49, "setting-d-cp.svg"},        {ReferenceMasterMark, "master-ref.svg"},
        {MissingFileMark, "missing.svg"},
    };
    for (const auto &[feature, file] : files)
        m_fileNames[size_t(feature)] = QString::fromLatin1(file);
}

void ThumbController::setupActions()
{
    // An action without a cell gets a null rectangle from getRect(), which contains no point.
    m_actions = {Label, Star1, Star2, Star3, Star4, Star5, Pin, PickFlag, 13, CatalogueMark, 15, StackMark, StackCount};
}

void ThumbController::registerThumbItem(ThumbLayoutClient *item)
{
    // The pointer is not owned, so an item must unregister before it is destroyed. One registered
    // twice is told twice, and a single unregistering removes both entries.
    m_items.append(item);
}

void ThumbController::unregisterThumbItem(ThumbLayoutClient *item)
{
    m_items.removeAll(item);
}
