#pragma once

#include <QItemDelegate>

// Edits a counter's next value in the Sequences table with a spin box from 0 to 10,000,000.
class SpinBoxDelegate : public QItemDelegate
{
    Q_OBJECT

public:
    static constexpr int kMostValue = 10000000;

    explicit SpinBoxDelegate(QObject *parent = nullptr);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
