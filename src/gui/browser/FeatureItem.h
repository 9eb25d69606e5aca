#pragma once

#include <QLayoutItem>
#include <QRect>
#include <QSize>

class QGridLayout;
class QString;

// One cell of the thumbnail layout grid: which feature it places (image, name, a star, a mark),
// where in the grid, and how it sizes. Read from one layout line:
//   id:row:column:rowSpan:columnSpan:alignment:min w,h:max w,h:hint w,h:aspect:expanding
// Fields may stop early (the rest keep their defaults); a number that does not parse is 0, a
// size with other than two parts keeps its default, and fields past the eleventh are ignored.
// The cell draws nothing: the grid only computes its rectangle.
class FeatureItem : public QLayoutItem
{
public:
    explicit FeatureItem(Qt::Alignment alignment = Qt::Alignment());

    bool parseConfigLine(const QString &line);
    void addToLayout(QGridLayout *layout);

    int feature() const { return m_feature; }
    int row() const { return m_row; }
    int column() const { return m_column; }
    int rowSpan() const { return m_rowSpan; }
    int columnSpan() const { return m_columnSpan; }
    Qt::Alignment cellAlignment() const { return m_alignment; }
    double aspect() const { return m_aspect; }

    QSize sizeHint() const override { return m_sizeHint; }
    QSize minimumSize() const override { return m_minimumSize; }
    QSize maximumSize() const override { return m_maximumSize; }
    Qt::Orientations expandingDirections() const override { return m_expanding; }
    void setGeometry(const QRect &rect) override { m_geometry = rect; }
    QRect geometry() const override { return m_geometry; }
    bool isEmpty() const override { return true; }
    bool hasHeightForWidth() const override { return m_aspect != 0; }
    int heightForWidth(int width) const override;

private:
    int m_feature = 0;
    QSize m_sizeHint{100, 100};
    QSize m_minimumSize{100, 100};
    QSize m_maximumSize{100, 100};
    QRect m_geometry;
    double m_aspect = 0;
    Qt::Orientations m_expanding;
    int m_row = 0;
    int m_column = 0;
    int m_rowSpan = 1;
    int m_columnSpan = 1;
    Qt::Alignment m_alignment;
};
