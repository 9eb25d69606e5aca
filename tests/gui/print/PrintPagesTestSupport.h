#pragma once

// The print format pages in a test window: the four pages in a page stack in their format order,
// bound to one queue and loaded as the print settings dialog will do it (setQueue on all four,
// then setConfig on all four). The queue counts its saves.

#include "AssetHub.h"
#include "ContactFormatWidget.h"
#include "CustomFormatWidget.h"
#include "FixedSizeFormatWidget.h"
#include "MemoryManager.h"
#include "NxMFormatWidget.h"
#include "PrintTestSupport.h"
#include "ResourceManager.h"

#include <QApplication>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTimer>

#include <functional>

namespace pagetest {

// The scheduler's resources, the assets' allocators and the asset hub, made once a process, as the
// program makes them at start: what a preview's page asset needs.
inline void ensureResources()
{
    MemoryManager::instance();
    // Completion notices reach requestors through the hub, which must watch the scheduler first.
    AssetHub::instance();
    if (!ResourceManager::cpu())
        lumoratest::keepForProcess(new ResourceManager());
}

// A print queue that counts the times its file is written.
class CountingQueue : public PrintQueue
{
public:
    explicit CountingQueue(const QString &name) : PrintQueue(MString(name)) { setName(MString(name)); }
    bool saveQueue() override
    {
        ++saves;
        return PrintQueue::saveQueue();
    }
    int saves = 0;
};

// Runs what is due in the event loop, the pages' write-backs included.
inline void settle()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

class PageWindow
{
public:
    explicit PageWindow(PrintQueue &queue)
    {
        stack.addWidget(custom);
        stack.addWidget(fixed);
        stack.addWidget(nxm);
        stack.addWidget(contact);
        for (PrintFormatPage *page : pages())
            page->setQueue(&queue);
        for (PrintFormatPage *page : pages())
            page->setConfig();
    }
    QList<PrintFormatPage *> pages() const { return {custom, fixed, nxm, contact}; }

    QStackedWidget stack;
    CustomFormatWidget *custom = new CustomFormatWidget;
    FixedSizeFormatWidget *fixed = new FixedSizeFormatWidget;
    NxMFormatWidget *nxm = new NxMFormatWidget;
    ContactFormatWidget *contact = new ContactFormatWidget;
};

// Answers the next modal dialog of that type, once the event loop shows it.
template <typename Dialog>
void answerWhenShown(const std::function<void(Dialog *)> &answer)
{
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
        if (auto *dialog = qobject_cast<Dialog *>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            answer(dialog);
        }
    });
    timer->start();
}

// The widgets the focus visits from the first, pressing Tab, until it comes back or after limit.
// The window's own focus widget is followed, so the walk needs no active window (a window system
// without a window manager activates none). An exclusive pair of radio buttons counts as one stop,
// named by the button the walk entered it at: Qt passes over the pair's second button in an active
// window only.
inline QStringList tabWalk(QWidget *first, int limit = 20)
{
    QWidget *window = first->window();
    QStringList names;
    first->setFocus(Qt::TabFocusReason);
    QWidget *start = window->focusWidget();
    QWidget *current = start;
    QWidget *previous = nullptr;
    for (int i = 0; i < limit && current; ++i) {
        auto *radio = qobject_cast<QRadioButton *>(current);
        auto *previousRadio = qobject_cast<QRadioButton *>(previous);
        if (!(radio && previousRadio && radio->autoExclusive() && radio->parentWidget() == previousRadio->parentWidget()))
            names << current->objectName();
        previous = current;
        QTest::keyClick(current, Qt::Key_Tab);
        current = window->focusWidget();
        if (current == start)
            break;
    }
    return names;
}

} // namespace pagetest
