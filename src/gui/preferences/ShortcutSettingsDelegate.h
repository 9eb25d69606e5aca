#pragma once

#include <QItemDelegate>

// The key cell's editor of the shortcut tables (the Keyboard page, the Copy Sets page): a
// CShortcutWidget over the cell, whose recorded text is written back into the table's model in the
// portable form, through a sorting proxy when there is one. The model judges a key another holder
// has. Only column 1 is edited. GUI thread.
class ShortcutSettingsDelegate : public QItemDelegate
{
    Q_OBJECT

public:
    explicit ShortcutSettingsDelegate(QObject *parent);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    // Nothing when the cell already has the key, so that committing it unchanged asks nothing.
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
