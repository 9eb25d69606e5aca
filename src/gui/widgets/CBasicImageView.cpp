/*
 * Passes painting and resizing on to the controller and turns clicks and keys into slideshow
 * commands. These go through slideshow(), which finds out at run time whether the controller takes
 * them; if not, presses and keys are ignored and so go on to the parent.
 */
#include "CBasicImageView.h"

#include "IImageController.h"
#include "LumoraStyle.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

CBasicImageView::CBasicImageView(QWidget *parent, IImageController *controller, Qt::WindowFlags flags)
    : QWidget(parent, flags), m_controller(controller)
{
    LumoraStyle::Style::instance()->applyTo(this);
    setFocusPolicy(Qt::StrongFocus);
}

ISlideshowCommands *CBasicImageView::slideshow() const
{
    // Gives null for a null controller too, so callers need only one check.
    return dynamic_cast<ISlideshowCommands *>(m_controller);
}

QSize CBasicImageView::minimumSize() const
{
    return QSize(400, 300);
}

QSize CBasicImageView::sizeHint() const
{
    QSize hint;
    if (!m_controller) {
        hint = minimumSize();
    } else {
        const QSize image = m_controller->imageSize();
        // A -1 in either dimension means that the size is not known yet.
        if (image.width() != -1 && image.height() != -1)
            return image;
        hint = QSize(800, 600);
    }
    qDebug("SizeHint = %d, %d", hint.width(), hint.height());
    return hint;
}

void CBasicImageView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    if (m_controller)
        if (IImageRenderer *renderer = m_controller->imageRenderer())
            renderer->paint(painter, event->rect());
}

void CBasicImageView::resizeEvent(QResizeEvent *event)
{
    if (m_controller)
        m_controller->viewResized();
    QWidget::resizeEvent(event);
}

void CBasicImageView::mousePressEvent(QMouseEvent *event)
{
    ISlideshowCommands *show = slideshow();
    if (!show) {
        event->ignore();
        return;
    }
    if (show->isPlaying())
        show->stopShow();
    else
        show->startShow();
    event->accept();
}

void CBasicImageView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The base handler is not called, since it would pass the second press to mousePressEvent and
    // toggle the show again.
    if (ISlideshowCommands *show = slideshow())
        show->setFullScreen(!show->isFullScreen());
    event->accept();
}

void CBasicImageView::keyPressEvent(QKeyEvent *event)
{
    ISlideshowCommands *show = slideshow();
    if (!show) {
        event->ignore();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Left:
        show->prevImage();
        break;
    case Qt::Key_Right:
        show->nextImage();
        break;
    case Qt::Key_Escape:
        // One Escape leaves full screen and stops the show, whichever of the two applies.
        if (show->isFullScreen())
            show->setFullScreen(false);
        if (show->isPlaying())
            show->stopShow();
        break;
    default:
        event->ignore();
        return;
    }
    event->accept();
}

void CBasicImageView::showEvent(QShowEvent *event)
{
    // Qt also sends show and hide events when the window is restored or minimised, so these
    // signals can come repeatedly.
    emit visible();
    QWidget::showEvent(event);
}

void CBasicImageView::hideEvent(QHideEvent *event)
{
    emit hidden();
    QWidget::hideEvent(event);
}
