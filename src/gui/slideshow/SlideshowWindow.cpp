#include "SlideshowWindow.h"

#include "CBasicImageView.h"
#include "CSlideshowController.h"
#include "CSlideshowSettingsView.h"
#include "LumoraStyle.h"
#include "ScreenFit.h"
#include "ThumbView.h"

#include <QHBoxLayout>

SlideshowWindow::SlideshowWindow(QWidget *browser, ThumbView *thumbView)
    : QDialog(browser), m_controller(std::make_unique<CSlideshowController>())
{
    LumoraStyle::Style::instance()->applyTo(this);
    setWindowTitle(tr("Lumora Pro Slideshow Settings"));
    // The sizes the window wants, where the screen has the room: on a small screen the picture
    // gives way first, and the settings beside it scroll.
    const QSize room = ScreenFit::roomFor(this);
    setMinimumSize(QSize(1000, 650).boundedTo(room));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    CBasicImageView *view = m_controller->createImageView(this);
    view->resize(700, 600);
    view->setMinimumSize(QSize(600, 600).boundedTo(room - QSize(360, 0)).expandedTo(QSize(200, 200)));
    row->addWidget(view, 15);
    row->addWidget(m_controller->createSettingsView(this), 0);
    m_controller->setThumbView(thumbView);
    m_controller->setSelectionList(thumbView ? thumbView->selected() : nullptr);
}

SlideshowWindow::~SlideshowWindow()
{
    // The views paint through the controller: they go first.
    m_controller->stopShow();
    m_controller->setFullScreen(false);
    const QList<QWidget *> children = findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    qDeleteAll(children);
}

SlideshowWindow *SlideshowWindow::showFor(QWidget *browser, ThumbView *thumbView)
{
    SlideshowWindow *window = browser ? browser->findChild<SlideshowWindow *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    if (!window)
        window = new SlideshowWindow(browser, thumbView);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}
