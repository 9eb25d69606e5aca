/*
 * Turns a text description of a grid cell into a layout item. parseConfigLine fills the members,
 * addToLayout then hands the item to the grid with them, and the grid queries the sizes and the
 * height for a width while it computes rectangles.
 */
#include "FeatureItem.h"

#include <QGridLayout>
#include <QStringList>

namespace {

int unsignedNumber(const QString &text)
{
    // A negative or non-numeric text fails here, and a value above the int range, such as
    // 3000000000, is also answered with 0.
    bool ok = false;
    const uint value = text.toUInt(&ok);
    return ok && value <= uint(std::numeric_limits<int>::max()) ? int(value) : 0;
}

// "w,h" sets the size; anything else leaves it.
void readSize(const QString &text, QSize *size)
{
    const QStringList parts = text.split(u',');
    if (parts.size() == 2)
        *size = QSize(unsignedNumber(parts[0]), unsignedNumber(parts[1]));
}

} // namespace

FeatureItem::FeatureItem(Qt::Alignment alignment) : QLayoutItem(alignment) {}

bool FeatureItem::parseConfigLine(const QString &line)
{
    const QStringList fields = line.split(u':');
    // The length check guards the lookup, so a short line never reads past the list: "2:0:1" sets
    // feature, row and column and leaves both spans as they were.
    const auto field = [&fields](int index) { return index < fields.size() ? fields[index] : QString(); };
    const auto present = [&fields](int index) { return index < fields.size(); };
    if (present(0))
        m_feature = unsignedNumber(field(0));
    if (present(1))
        m_row = unsignedNumber(field(1));
    if (present(2))
        m_column = unsignedNumber(field(2));
    if (present(3))
        m_rowSpan = unsignedNumber(field(3));
    if (present(4))
        m_columnSpan = unsignedNumber(field(4));
    if (present(5))
        m_alignment = Qt::Alignment(field(5).toInt());
    if (present(6))
        readSize(field(6), &m_minimumSize);
    if (present(7))
        readSize(field(7), &m_maximumSize);
    if (present(8))
        readSize(field(8), &m_sizeHint);
    if (present(9))
        m_aspect = field(9).toDouble();
    if (present(10)) {
        // Cleared first, so that a present but empty field means no expansion.
        m_expanding = Qt::Orientations();
        if (field(10).contains(u'h'))
            m_expanding |= Qt::Horizontal;
        if (field(10).contains(u'v'))
            m_expanding |= Qt::Vertical;
    }
    return true;
}

void FeatureItem::addToLayout(QGridLayout *layout)
{
    // The layout takes ownership, so the item must be on the heap and parsed beforehand.
    layout->addItem(this, m_row, m_column, m_rowSpan, m_columnSpan, m_alignment);
}

int FeatureItem::heightForWidth(int width) const
{
    // The aspect is width over height: 1.5 at width 150 gives 100. Zero means a square.
    return m_aspect != 0 ? int(width / m_aspect) : width;
}
