#pragma once

#include <QStackedWidget>

// The stack of a tool box's pages. It is as large as the page on show, not as the largest page, so
// that the scrolling area around it scrolls only as far as that page reaches. Without a current
// page every size it answers is invalid. GUI thread.
class MToolBoxStackedWidget : public QStackedWidget
{
    Q_OBJECT

public:
    explicit MToolBoxStackedWidget(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The least size a layout gives the current page: its minimum size hint, unless its minimum
    // size is set or its size policy says otherwise (a policy that may not shrink keeps the size
    // hint, an ignored one nothing). Hides QWidget's, which is not virtual: callers holding the
    // stack ask for this one.
    QSize minimumSize() const;
};

// Sizes the page a layout would give the widget at least, by the rule above; shared with the
// stacked layout.
QSize leastLayoutSize(const QWidget *widget);
