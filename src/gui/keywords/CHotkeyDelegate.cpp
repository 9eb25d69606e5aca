#include "CHotkeyDelegate.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QKeySequenceEdit>

#include <functional>

namespace {

// A keyword or set takes one key, so the editor takes one chord and is done. Qt's editor collects
// up to four chords and ends a second after the last: Return pressed to confirm became a second
// chord ("Ctrl+Alt+T, Return"), and a new key typed over a stored one was appended to it.
class SingleChordEdit : public QKeySequenceEdit
{
public:
    using QKeySequenceEdit::QKeySequenceEdit;

    std::function<void()> chordTaken;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // Bare Return and Escape are the cell's own keys (the delegate commits or reverts on them).
        const bool bare = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        if (bare && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape)) {
            event->accept();
            return;
        }
        const QKeySequence before = keySequence();
        QKeySequenceEdit::keyPressEvent(event);
        const QKeySequence after = keySequence();
        if (after == before || after.isEmpty())
            return;
        if (after.count() > 1)
            setKeySequence(QKeySequence(after[after.count() - 1]));
        if (chordTaken)
            chordTaken();
    }
};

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
    auto *editor = new SingleChordEdit(parent);
    editor->setClearButtonEnabled(true);
    // Only a chord taken ends the edit here; leaving the cell commits it and Escape reverts it
    // through the delegate's own handling. Qt's editingFinished also comes when an editor the view
    // has closed already loses the focus, so it is not listened to.
    editor->chordTaken = [this, editor] {
        emit const_cast<CHotkeyDelegate *>(this)->commitData(editor);
        emit const_cast<CHotkeyDelegate *>(this)->closeEditor(editor);
    };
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
