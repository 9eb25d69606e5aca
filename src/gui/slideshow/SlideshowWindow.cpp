#include "SlideshowWindow.h"

#include "CBasicImageView.h"
#include "CSlideshowController.h"
#include "CSlideshowSettingsView.h"
#include "LumoraStyle.h"
#include "ThumbView.h"

#include <QHBoxLayout>

SlideshowWindow::SlideshowWindow(QWidget *browser, ThumbView *thumbView)
    : QDialog(browser), m_controller(std::make_unique<CSlideshowController>())
{
    LumoraStyle::Style::instance()->applyTo(this);
    setWindowTitle(tr("Lumora Pro Slideshow Settings"));
    setMinimumSize(1000, 650);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    CBasicImageView *view = m_controller->createImageView(this);
    view->resize(700, 600);
    view->setMinimumSize(600, 600);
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
