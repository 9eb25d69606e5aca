#include "CHotkeyDelegate.h"

#include <QKeySequence>
#include <QKeySequenceEdit>

namespace {

QKeySequence keyOf(const QVariant &value)
{
    if (value.metaType().id() == QMetaType::QKeySequence)
        return value.value<QKeySequence>();
    return QKeySequence(value.toString(), QKeySequence::PortableText);
}

} // namespace

CHotkeyDelegate::CHotkeyDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

QWidget *CHotkeyDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const
{
    auto *editor = new QKeySequenceEdit(parent);
    editor->setClearButtonEnabled(true);
    connect(editor, &QKeySequenceEdit::editingFinished, this, [this, editor] {
        emit const_cast<CHotkeyDelegate *>(this)->commitData(editor);
        emit const_cast<CHotkeyDelegate *>(this)->closeEditor(editor);
    });
    return editor;
}

void CHotkeyDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    if (auto *edit = qobject_cast<QKeySequenceEdit *>(editor))
        edit->setKeySequence(keyOf(index.data(Qt::EditRole)));
}

void CHotkeyDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    if (auto *edit = qobject_cast<QKeySequenceEdit *>(editor))
        model->setData(index, edit->keySequence().toString(QKeySequence::PortableText), Qt::EditRole);
}

QString CHotkeyDelegate::displayText(const QVariant &value, const QLocale &) const
{
    return keyOf(value).toString(QKeySequence::NativeText);
}
