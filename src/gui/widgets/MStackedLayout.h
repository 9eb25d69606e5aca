#pragma once

#include <QStackedLayout>

// A stacked layout as large as its current widget rather than its largest one (QStackedLayout
// takes the largest); without a current widget its sizes are invalid. GUI thread.
class MStackedLayout : public QStackedLayout
{
    Q_OBJECT

public:
    MStackedLayout() = default;
    explicit MStackedLayout(QWidget *parent) : QStackedLayout(parent) {}

    QSize sizeHint() const override;
    QSize minimumSize() const override;
    // What the current widget asks for at least; QLayout has no such call of its own.
    QSize minimumSizeHint() const;
};
