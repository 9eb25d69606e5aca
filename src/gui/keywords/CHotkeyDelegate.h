#pragma once

#include <QStyledItemDelegate>

// Edits a shortcut cell with a key-sequence editor that takes the keys pressed; the model gets
// the key as portable text (empty: no shortcut). Shows the key in the platform's text form.
class CHotkeyDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit CHotkeyDelegate(QObject *parent);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    QString displayText(const QVariant &value, const QLocale &locale) const override;
};
