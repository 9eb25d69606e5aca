/*
 * Answers every size question of the stack from its current page alone, and has the parents'
 * layouts ask again when that page changes. The least size comes from leastLayoutSize, which
 * weighs hints, set sizes and policy.
 */
#include "MToolBoxStackedWidget.h"

QSize leastLayoutSize(const QWidget *widget)
{
    const QSize hint = widget->sizeHint();
    const QSize leastHint = widget->minimumSizeHint();
    const QSize least = widget->QWidget::minimumSize();
    const QSizePolicy policy = widget->sizePolicy();
    // With a hint of 300 and a least hint of 120, a Preferred side gives 120 and a Fixed one 300;
    // a set minimum of 200 gives 200 under either.
    auto side = [](QSizePolicy::Policy sidePolicy, int hinted, int leastHinted, int set) {
        if (set > 0)
            return set;
        if (sidePolicy == QSizePolicy::Ignored)
            return 0;
        if (!(sidePolicy & QSizePolicy::ShrinkFlag))
            return qMax(hinted, leastHinted);
        return leastHinted;
    };
    const QSize result(side(policy.horizontalPolicy(), hint.width(), leastHint.width(), least.width()),
                       side(policy.verticalPolicy(), hint.height(), leastHint.height(), least.height()));
    // An invalid hint of -1 becomes 0, and the maximum size has the last word.
    return result.expandedTo(QSize(0, 0)).boundedTo(widget->maximumSize());
}

MToolBoxStackedWidget::MToolBoxStackedWidget(QWidget *parent) : QStackedWidget(parent)
{
    // The pages differ in height: the parents' layouts must hear of the change.
    connect(this, &QStackedWidget::currentChanged, this, [this] { updateGeometry(); });
}

QSize MToolBoxStackedWidget::sizeHint() const
{
    const QWidget *page = currentWidget();
    return page ? page->sizeHint() : QSize();
}

QSize MToolBoxStackedWidget::minimumSizeHint() const
{
    const QWidget *page = currentWidget();
    return page ? page->minimumSizeHint() : QSize();
}

QSize MToolBoxStackedWidget::minimumSize() const
{
    const QWidget *page = currentWidget();
    return page ? leastLayoutSize(page) : QSize();
}
