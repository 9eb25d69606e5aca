#include "ShortcutSettingsDelegate.h"

#include "CShortcutWidget.h"

#include <QKeySequence>
#include <QSortFilterProxyModel>

#include <algorithm>

ShortcutSettingsDelegate::ShortcutSettingsDelegate(QObject *parent) : QItemDelegate(parent) {}

QWidget *ShortcutSettingsDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                                const QModelIndex &) const
{
    auto *editor = new CShortcutWidget(parent);
    editor->installEventFilter(const_cast<ShortcutSettingsDelegate *>(this));
    return editor;
}

void ShortcutSettingsDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *shortcut = qobject_cast<CShortcutWidget *>(editor);
    if (!shortcut || index.column() != 1)
        return;
    // The cell's key in the native form; a cell without a key starts the editor empty rather than
    // with the "( none )" the table shows, which is no key text.
    const QVariant shown = index.data(Qt::DisplayRole);
    shortcut->setText(shown.metaType().id() == QMetaType::QKeySequence
                              ? shown.value<QKeySequence>().toString(QKeySequence::NativeText)
                              : QString());
}

void ShortcutSettingsDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    auto *shortcut = qobject_cast<CShortcutWidget *>(editor);
    if (!shortcut || index.column() != 1)
        return;
    QAbstractItemModel *source = model;
    QModelIndex sourceIndex = index;
    if (auto *proxy = qobject_cast<QSortFilterProxyModel *>(model)) {
        source = proxy->sourceModel();
        sourceIndex = proxy->mapToSource(index);
    }
    if (!source)
        return;
    const QString portable =
            QKeySequence(shortcut->text(), QKeySequence::NativeText).toString(QKeySequence::PortableText);
    const QKeySequence current = source->data(sourceIndex, Qt::UserRole).value<QKeySequence>();
    if (QKeySequence(portable, QKeySequence::PortableText) == current)
        return;
    source->setData(sourceIndex, portable, Qt::EditRole);
}

void ShortcutSettingsDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                                    const QModelIndex &) const
{
    // A row is lower than the line edit: the editor stands over the cell at its own height, so
    // that the keys recorded are not cut.
    QRect place = option.rect;
    const int height = std::max(place.height(), editor->sizeHint().height());
    place.setTop(option.rect.center().y() - height / 2);
    place.setHeight(height);
    editor->setGeometry(place);
}
