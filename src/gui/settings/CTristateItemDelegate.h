#pragma once

#include <QItemDelegate>

// Steps a tri-state check mark on a mouse release over the mark itself: unchecked, partly checked,
// checked, unchecked. A click beside the mark (on the text) changes nothing; keys stay with
// QItemDelegate.
class CTristateItemDelegate : public QItemDelegate
{
    Q_OBJECT

public:
    using QItemDelegate::QItemDelegate;

protected:
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
};
