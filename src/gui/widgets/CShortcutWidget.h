#pragma once

#include <QWidget>

#include <functional>

class CIconButton;
class QLineEdit;
class QTreeView;

// The in-place editor of a keyboard shortcut in the preferences' shortcut table: a line edit that
// records the keys pressed while it has the focus, a clear button and, inside a tree view (the
// table's delegate makes it on the view's viewport), an accept button that commits the edit. The
// delegate installs itself as the widget's event filter. GUI thread only.
class CShortcutWidget : public QWidget
{
    Q_OBJECT

public:
    // What makes the key edit: a line edit of the parent that records the pressed key sequence as
    // its text while it has the focus. The preferences' layer installs its editor; until then a
    // plain recorder stands in.
    using KeyEditMaker = std::function<QLineEdit *(QWidget *parent)>;
    static void setKeyEditMaker(KeyEditMaker maker);

    explicit CShortcutWidget(QWidget *parent);

    virtual void setText(const QString &text);
    virtual QString text() const;

    QLineEdit *keyEdit() const { return m_keyEdit; }
    CIconButton *clearButton() const { return m_clearButton; }
    // Null outside a tree view.
    CIconButton *acceptingButton() const { return m_acceptButton; }

public slots:
    // Empties the edit; the table takes it when the delegate commits the editor.
    virtual void clear();
    // Commits the edit into the table through the delegate of the view's current index and
    // closes the editor; nothing outside a tree view.
    virtual void acceptButton();

private:
    QLineEdit *m_keyEdit;
    CIconButton *m_clearButton;
    CIconButton *m_acceptButton = nullptr;
    QTreeView *m_view = nullptr;
};
