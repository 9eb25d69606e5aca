/*
 * Draws and measures tree rows from the BrowseItem that each model index carries in its internal
 * pointer, so the delegate works only with a model that stores one there. paint() and sizeHint()
 * both ask imageOf() for the picture and displayText() for the words, which keeps the measured and
 * the drawn content in step. kindOf() decides between ratings, labels, flags and the rest; dates
 * and EXIF values go on to their own text methods. Images are rendered when a pixel ratio is first
 * needed and then kept in m_images.
 */
#include "BrowseDisplayDelegate.h"

#include "BrowseItem.h"
#include "BrowseModulator.h"
#include "Globals.h"

#include <QPainter>
#include <QSvgRenderer>

#include <cmath>

namespace {

// The field id of the date node, "Date/Time".
constexpr int kDateField = 126;

// Repeats the square picture along the width. At ratio 1.5 the side is 21 pixels, so five stars
// (logical width 70) give an image 105 pixels wide, drawn at x = 0, 21, 42, 63 and 84. A file that
// cannot be loaded gives a null image.
QImage renderSvg(const QString &fileName, int logicalWidth, qreal ratio)
{
    QSvgRenderer renderer(globals ? globals->getSystemHome().qstring() + QStringLiteral("/images/") + fileName
                                  : QString());
    if (!renderer.isValid())
        return QImage();
    const int side = int(std::lround(BrowseDisplayDelegate::kImageSize * ratio));
    QImage image(side * logicalWidth / BrowseDisplayDelegate::kImageSize, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    for (int x = 0; x < image.width(); x += side)
        renderer.render(&painter, QRectF(x, 0, side, side));
    painter.end();
    // Set only after painting: the loop above counts in device pixels, and a ratio set earlier
    // would make the painter scale them once more.
    image.setDevicePixelRatio(ratio);
    return image;
}

// Logical size of an image, 0 x 0 for none.
QSize logicalSize(const QImage *image)
{
    // Converts back from device pixels: 105 pixels at ratio 1.5 are 70 logical ones.
    return image && !image->isNull() ? image->deviceIndependentSize().toSize() : QSize(0, 0);
}

} // namespace

BrowseDisplayDelegate::BrowseDisplayDelegate(QObject *parent) : QItemDelegate(parent)
{
    setClipping(false);
}

BrowseDisplayDelegate::~BrowseDisplayDelegate() = default;

// The reference, and the pointers imageOf() takes from it, stay valid when further ratios are
// added, because a std::map does not move its entries. A picture that failed to load is kept as a
// null image and not tried again for that ratio.
const BrowseDisplayDelegate::Images &BrowseDisplayDelegate::imagesAt(qreal ratio) const
{
    auto found = m_images.find(ratio);
    if (found != m_images.end())
        return found->second;
    Images &made = m_images[ratio];
    for (int k = 0; k < 5; ++k)
        made.stars[k] = renderSvg(QStringLiteral("star_on.svg"), kImageSize * (k + 1), ratio);
    // The order matters: imageOf() finds label n at n - 1 and flag n at 5 + n, so flag 1 is entry
    // 6, the pick badge.
    static const char *const s_badges[8] = {"action-red.svg",       "action-yellow.svg",   "action-green.svg",
                                            "action-blue.svg",      "action-purple.svg",   "action-pick-clear.svg",
                                            "action-pick-on.svg",   "action-reject-on.svg"};
    for (int k = 0; k < 8; ++k)
        made.badges[k] = renderSvg(QString::fromLatin1(s_badges[k]), kImageSize, ratio);
    return made;
}

// These three types match in any case, unlike DATETIME, KW and EXIF, which displayText() compares
// exactly.
BrowseDisplayDelegate::Kind BrowseDisplayDelegate::kindOf(const BrowseItem &item)
{
    if (item.type().compare(QLatin1String("RATING"), Qt::CaseInsensitive) == 0)
        return Kind::Rating;
    if (item.type().compare(QLatin1String("LABEL"), Qt::CaseInsensitive) == 0)
        return Kind::Label;
    if (item.type().compare(QLatin1String("TAG"), Qt::CaseInsensitive) == 0)
        return Kind::Flag;
    return Kind::Other;
}

const QImage *BrowseDisplayDelegate::imageOf(const BrowseItem &item, qreal ratio) const
{
    const int n = item.name().toInt();
    const QImage *image = nullptr;
    switch (kindOf(item)) {
    case Kind::Rating:
        if (!item.name().contains(QLatin1String("Unrated")) && n >= 1 && n <= 5)
            image = &imagesAt(ratio).stars[n - 1];
        break;
    case Kind::Label:
        if (item.name() != QLatin1String("0") && n >= 1 && n <= 5)
            image = &imagesAt(ratio).badges[n - 1];
        break;
    case Kind::Flag:
        if (n >= 0 && n <= 2)
            image = &imagesAt(ratio).badges[5 + n];
        break;
    case Kind::Other:
        break;
    }
    // A picture that failed to load counts as no image, so callers then lay the row out as text
    // alone.
    return image && !image->isNull() ? image : nullptr;
}

QString BrowseDisplayDelegate::suffix(const BrowseItem &item)
{
    // The leading space also separates the count from the stars or badge when nothing else is
    // written.
    return QStringLiteral(" (%1)").arg(item.count());
}

QString BrowseDisplayDelegate::displayText(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    const auto *item = static_cast<const BrowseItem *>(index.internalPointer());
    if (!item)
        return QString();
    const MModulator &modulator = browseModulator();
    const QString display = modulator.displayString(MString(item->name())).qstring();
    const QString &name = item->name();
    switch (kindOf(*item)) {
    case Kind::Rating:
        if (name.contains(QLatin1String("Unrated")))
            return QObject::tr("Unrated") + suffix(*item);
        if (name == QLatin1String("0"))
            return QObject::tr("Zero Stars") + suffix(*item);
        // The stars already show the value, so only the count is written; the same goes for the
        // coloured labels below.
        return suffix(*item);
    case Kind::Label:
        if (name == QLatin1String("0"))
            return QObject::tr("None") + suffix(*item);
        return suffix(*item);
    case Kind::Flag:
        if (name == QLatin1String("1"))
            return QObject::tr("Flag as Pick") + suffix(*item);
        if (name == QLatin1String("2"))
            return QObject::tr("Flag as Reject") + suffix(*item);
        if (name == QLatin1String("0"))
            return QObject::tr("No Flag") + suffix(*item);
        return display + suffix(*item);
    case Kind::Other:
        break;
    }
    // Dates and keywords are handled before the top-level test below, so a keyword shows its plain
    // name and count at any depth.
    if (item->type() == QLatin1String("DATETIME"))
        return dateText(*item);
    if (item->type() == QLatin1String("KW"))
        return name + suffix(*item);
    const BrowseItem *parent = item->parent();
    // A node whose parent has no parent is at the top level and shows its name without a count.
    if (!parent || !parent->parent())
        return display;
    if (parent->type() == QLatin1String("EXIF"))
        return exifText(*item);
    return display + suffix(*item);
}

QString BrowseDisplayDelegate::dateText(const BrowseItem &item)
{
    const MModulator &modulator = browseModulator();
    const QString display = modulator.displayString(MString(item.name())).qstring();
    const BrowseItem *parent = item.parent();
    if (!parent || !parent->parent())
        return display;
    const QString dateField = modulator.getName(kDateField).qstring();
    // The first ancestor named "Date/Time" says which part of a date the node is.
    const BrowseItem *ancestor = parent;
    // The number of steps up to the date node tells the part. With Date/Time > 2023 > 3 > 14, node
    // 2023 finds it at level 1 (year), 3 at level 2 (month) and 14 at level 3 (day). Level 4 is
    // the time below a day. If it is not found within four steps, the plain display name is used.
    for (int level = 1; level <= 4 && ancestor; ++level, ancestor = ancestor->parent()) {
        if (ancestor->name() != dateField)
            continue;
        switch (level) {
        case 1:
            return item.name() + suffix(item);
        case 2:
            return MModulator::shortMonthName(item.name().toInt()).qstring() + suffix(item);
        case 3: {
            // The weekday needs the whole date, so year and month are read from the two nodes
            // above. Neither can be null here, as the loop has already passed through them.
            const int year = parent->parent()->name().toInt();
            const int month = parent->name().toInt();
            const int day = item.name().toInt();
            return MModulator::ordinateEnglish(day).qstring() + QLatin1String(" - ")
                   + MModulator::dayName(year, month, day).qstring() + suffix(item);
        }
        default:
            return MModulator::timeString(item.name().toInt()).qstring() + suffix(item);
        }
    }
    return display;
}

// The parent node's name identifies the field, and its tag selects how the value is formatted. Tag
// 0 means that no field was found, and the general display form is used. The item must have a
// parent, which displayText() checks before calling.
QString BrowseDisplayDelegate::exifText(const BrowseItem &item)
{
    const MModulator &modulator = browseModulator();
    const int tag = modulator.getTag(MString(item.parent()->name()));
    if (tag == 0)
        return modulator.displayString(MString(item.name())).qstring() + suffix(item);
    return modulator.displayString(QVariant(item.name()), tag).qstring() + suffix(item);
}

QSize BrowseDisplayDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QSize hint = QItemDelegate::sizeHint(option, index);
    const auto *item = static_cast<const BrowseItem *>(index.internalPointer());
    if (!item)
        return hint;
    const int textWidth = QFontMetrics(option.font).boundingRect(displayText(option, index)).width();
    // Ratio 1.0 gives the size in logical pixels, the unit of the hint. Three stars, for example,
    // add 42 to the text width.
    const QSize image = logicalSize(imageOf(*item, 1.0));
    int width = textWidth;
    switch (kindOf(*item)) {
    case Kind::Rating:
        width += image.width();
        break;
    case Kind::Label:
        // Twice the text: the count is measured once more beside the badge.
        if (item->name() != QLatin1String("0"))
            width += image.width() + textWidth;
        break;
    case Kind::Flag:
        if (!image.isEmpty())
            width += image.width() + kFlagGap;
        break;
    case Kind::Other:
        break;
    }
    // With nothing to draw, the base delegate's width is kept.
    if (width > 0)
        hint.setWidth(width);
    return hint;
}

void BrowseDisplayDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *item = static_cast<const BrowseItem *>(index.internalPointer());
    if (!item)
        return;
    // Special names are full paths, so a node of the same name elsewhere in the tree is not
    // marked.
    const bool special = m_specialNames.contains(item->fullPath());
    painter->save();
    painter->setFont(option.font);
    const QPalette::ColorGroup group = option.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    painter->setPen(option.palette.color(group, QPalette::Text));
    if (option.state & QStyle::State_Selected) {
        painter->fillRect(option.rect, option.palette.brush(group, QPalette::Highlight));
        painter->setPen(QColor(0, 0, 0, 255));
    }
    // Comes after the selection's black pen, so a special node keeps its red when selected. A
    // factor below 100 makes darker() return a lighter colour.
    if (special)
        painter->setPen(QColor(Qt::red).darker(75));
    // The ratio is taken from the device being painted on, so a window moved to another screen
    // gets pictures rendered for that screen.
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QImage *image = imageOf(*item, ratio);
    const QString text = displayText(option, index);
    if (!image) {
        painter->drawText(option.rect, Qt::AlignLeft, text);
    } else {
        const QRect imageRect(option.rect.topLeft(), logicalSize(image));
        // The target rectangle is in logical pixels, so a 21-pixel badge at ratio 1.5 fills 14 of
        // them and maps to the device pixels one to one.
        painter->drawImage(imageRect, *image);
        QRect textRect = option.rect;
        // QRect::right() is left + width - 1. In a row starting at 0 a 14-pixel badge ends at 13,
        // so a flag's text starts at 17, while the count of a rating or label starts at 13 and
        // relies on its leading space.
        textRect.setLeft(imageRect.right() + (kindOf(*item) == Kind::Flag ? kFlagGap : 0));
        painter->drawText(textRect, Qt::AlignLeft, text);
    }
    painter->restore();
}
