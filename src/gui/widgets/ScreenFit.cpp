#include "ScreenFit.h"

#include "LumoraStyle.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QLayout>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>

namespace ScreenFit {

FitScrollArea::FitScrollArea(QWidget *parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // No Tab stop of its own: the keyboard walks its widget's inputs, and the area scrolls to the
    // focused one.
    setFocusPolicy(Qt::NoFocus);
    LumoraStyle::Style::instance()->applyTo(this);
}

QSize FitScrollArea::sizeHint() const
{
    if (!widget())
        return QScrollArea::sizeHint();
    const int frame = 2 * frameWidth();
    return widget()->sizeHint().expandedTo(widget()->minimumSizeHint()) + QSize(frame, frame);
}

QSize FitScrollArea::minimumSizeHint() const
{
    // Its widget's least width beside the vertical scroll bar, and room for a few lines: the
    // rest scrolls up and down, which a page of controls does better than sideways.
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    const int line = fontMetrics().height();
    if (!widget())
        return QSize(12 * line + bar, 6 * line + bar);
    const QSize wanted = widget()->sizeHint().expandedTo(widget()->minimumSizeHint());
    return QSize(widget()->minimumSizeHint().width() + bar, std::min(6 * line + bar, wanted.height()));
}

namespace {

// The layout of the parent that holds the widget, searched through nested layouts.
QLayout *holdingLayout(QLayout *layout, QWidget *widget)
{
    if (!layout)
        return nullptr;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (item->widget() == widget)
            return layout;
        if (QLayout *inner = holdingLayout(item->layout(), widget))
            return inner;
    }
    return nullptr;
}

} // namespace

FitScrollArea *scrollInPlace(QWidget *content)
{
    QWidget *parent = content ? content->parentWidget() : nullptr;
    QLayout *layout = parent ? holdingLayout(parent->layout(), content) : nullptr;
    if (!layout)
        return nullptr;
    auto *area = new FitScrollArea(parent);
    area->setObjectName(content->objectName() + QStringLiteral("Scroll"));
    area->setSizePolicy(content->sizePolicy());
    delete layout->replaceWidget(content, area, Qt::FindDirectChildrenOnly);
    area->setWidget(content);
    content->show();
    return area;
}

void fitToScreen(QWidget *window)
{
    if (!window || !window->isWindow())
        return;
    QScreen *screen = window->screen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    // The frame the window manager adds, as far as it is known yet.
    const QRect frame = window->frameGeometry();
    const QRect inner = window->geometry();
    const QMargins margins(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                           frame.bottom() - inner.bottom());
    const QSize room = available.size() - QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
    QSize size = window->size();
    if (size.width() > room.width() || size.height() > room.height()) {
        size = size.boundedTo(room).expandedTo(window->minimumSize());
        window->resize(size);
    }
    // Inside the free area, as far as the window's size allows: its title bar and its top-left
    // corner first.
    QPoint at = window->pos();
    const QSize outer = size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
    at.setX(std::max(available.left(), std::min(at.x(), available.right() + 1 - outer.width())));
    at.setY(std::max(available.top(), std::min(at.y(), available.bottom() + 1 - outer.height())));
    if (at != window->pos())
        window->move(at);
}

QSize roomFor(const QWidget *window)
{
    const QScreen *screen = window ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    return screen->availableGeometry().size() - QSize(16, 40);
}

namespace {

class DialogFitter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            auto *dialog = qobject_cast<QDialog *>(watched);
            if (dialog && dialog->isWindow()) {
                // Before it shows, so that it opens fitted; and once more after Qt placed it over
                // its parent, which may have pushed it past the screen's edge.
                fitToScreen(dialog);
                QPointer<QDialog> shown(dialog);
                QTimer::singleShot(0, dialog, [shown] { fitToScreen(shown.data()); });
            }
        }
        return false;
    }
};

} // namespace

void installForApplication()
{
    static QPointer<DialogFitter> installed;
    if (installed || !QCoreApplication::instance())
        return;
    installed = new DialogFitter(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(installed);
}

} // namespace ScreenFit
