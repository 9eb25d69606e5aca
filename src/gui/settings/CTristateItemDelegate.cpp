/*
 * Handles a mouse release on a checkable cell by working out where the mark is drawn, testing the
 * click against it and sending the next state to the model. Other events, and cells that are not
 * checkable, go to QItemDelegate.
 */
#include "CTristateItemDelegate.h"

#include <QApplication>
#include <QMouseEvent>
#include <QStyle>

bool CTristateItemDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                        const QModelIndex &index)
{
    const Qt::ItemFlags flags = model->flags(index);
    if (event->type() != QEvent::MouseButtonRelease
        || !(flags & (Qt::ItemIsUserCheckable | Qt::ItemIsUserTristate)))
        return QItemDelegate::editorEvent(event, model, option, index);
    const QVariant state = index.data(Qt::CheckStateRole);
    if (!state.isValid())
        return false;
    const QStyle *style = option.widget ? option.widget->style() : QApplication::style();
    // The margin comes from the widget's own style, so the tested area follows the look in use.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, option.widget) + 1;
    const QRect itemRect = option.rect.translated(margin, 0);
    // alignedRect mirrors the position for right-to-left layouts, where the mark is on the other
    // side.
    const QRect checkRect = QStyle::alignedRect(option.direction, Qt::AlignLeft | Qt::AlignVCenter,
                                                doCheck(option, itemRect, state).size(), itemRect);
    if (!checkRect.contains(static_cast<QMouseEvent *>(event)->position().toPoint()))
        return false;
    Qt::CheckState next = Qt::Unchecked;
    switch (Qt::CheckState(state.toInt())) {
    case Qt::Unchecked: next = Qt::PartiallyChecked; break;
    case Qt::PartiallyChecked: next = Qt::Checked; break;
    case Qt::Checked: next = Qt::Unchecked; break;
    }
    // The state travels as an int, which CSettingsTreeModel::setData turns back into a
    // Qt::CheckState.
    return model->setData(index, int(next), Qt::CheckStateRole);
}
