#pragma once

#include <QWidget>

class IImageController;
class ISlideshowCommands;

// The plain widget the slideshow shows its images on, embedded and full screen. It paints nothing
// itself: its controller's renderer paints on it. It tells the controller of its size and asks it
// for its own, and turns clicks and the keys Left, Right and Escape into slideshow commands when
// its controller is the slideshow's; other keys go on to the parent. The controller is not owned
// and may be null. It keeps the keyboard focus it takes by Tab or click. GUI thread.
class CBasicImageView : public QWidget
{
    Q_OBJECT

public:
    CBasicImageView(QWidget *parent, IImageController *controller, Qt::WindowFlags flags = {});

    // The size it falls back on without a controller, 400 x 300. Hides QWidget's, which is not
    // virtual and is not changed.
    virtual QSize minimumSize() const;
    // The controller's image size; 800 x 600 while that is unknown, minimumSize() without one.
    QSize sizeHint() const override;

signals:
    void visible();
    void hidden();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    ISlideshowCommands *slideshow() const;

    IImageController *const m_controller;
};
