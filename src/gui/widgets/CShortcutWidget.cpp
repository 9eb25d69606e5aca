#include "CShortcutWidget.h"

#include "CIconButton.h"
#include "Globals.h"
#include "LumoraStyle.h"

#include <QAbstractItemDelegate>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QTreeView>

namespace {

// Records the key pressed with its modifiers as the sequence's text, while it has the focus. Tab
// and Backtab still move the focus, so the editor can be left from the keyboard.
class KeyRecorder : public QLineEdit
{
public:
    explicit KeyRecorder(QWidget *parent) : QLineEdit(parent) {}

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        const int key = event->key();
        if (key == Qt::Key_unknown || key == Qt::Key_Control || key == Qt::Key_Shift || key == Qt::Key_Alt
            || key == Qt::Key_Meta || key == Qt::Key_AltGr) {
            event->accept();
            return;
        }
        const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
        setText(QKeySequence(QKeyCombination(modifiers, Qt::Key(key))).toString(QKeySequence::NativeText));
        event->accept();
    }
};

CShortcutWidget::KeyEditMaker &keyEditMaker()
{
    static CShortcutWidget::KeyEditMaker maker;
    return maker;
}

QString imageFile(const char *name)
{
    const QString home = globals ? globals->getSystemHome().qstring() : QString();
    return home + QString::fromLatin1(name);
}

} // namespace

void CShortcutWidget::setKeyEditMaker(KeyEditMaker maker)
{
    keyEditMaker() = std::move(maker);
}

CShortcutWidget::CShortcutWidget(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    QLineEdit *made = keyEditMaker() ? keyEditMaker()(this) : nullptr;
    m_keyEdit = made ? made : new KeyRecorder(this);
    m_clearButton = new CIconButton(this);
    m_clearButton->setIconFile(imageFile("/images/floatClose.svg"), QSize(13, 13), QIcon::Normal, QIcon::On);
    m_clearButton->setToolTip(tr("Clear the shortcut"));
    layout->addWidget(m_keyEdit, 100);
    if (parent)
        m_view = qobject_cast<QTreeView *>(parent->parentWidget());
    if (m_view) {
        m_acceptButton = new CIconButton(this);
        m_acceptButton->setIconFile(imageFile("/images/floatAccept.svg"), QSize(13, 13));
        m_acceptButton->setToolTip(tr("Take the shortcut"));
        layout->addWidget(m_acceptButton, 0);
        connect(m_acceptButton, &QAbstractButton::clicked, this, &CShortcutWidget::acceptButton);
    }
    layout->addWidget(m_clearButton, 0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    LumoraStyle::Style::instance()->applyTo(this);
    setFocusPolicy(Qt::StrongFocus);
    setFocusProxy(m_keyEdit);
    connect(m_clearButton, &QAbstractButton::clicked, this, &CShortcutWidget::clear);
}

void CShortcutWidget::setText(const QString &text)
{
    m_keyEdit->setText(text);
}

QString CShortcutWidget::text() const
{
    return m_keyEdit->text();
}

void CShortcutWidget::clear()
{
    m_keyEdit->clear();
}

void CShortcutWidget::acceptButton()
{
    if (!m_view)
        return;
    const QModelIndex index = m_view->currentIndex();
    QAbstractItemDelegate *delegate = m_view->itemDelegateForIndex(index);
    if (!delegate)
        return;
    // While the model is updated (a message about a key already taken, say), focus changes must
    // not reach the delegate's filter, which would commit or close the editor under us.
    removeEventFilter(delegate);
    delegate->setModelData(this, m_view->model(), index);
    installEventFilter(delegate);
    m_view->closePersistentEditor(index);
}
