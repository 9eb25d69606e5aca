#pragma once

#include <QDialog>

#include <memory>

class CSlideshowController;
class ThumbView;

// The browser window's slideshow window, "Lumora Pro Slideshow Settings": the slideshow view
// beside its settings panel. It owns the one slideshow controller and hands it the thumbnail view
// and that view's selection, from which the show takes its versions each time the window is
// shown. A child of the browser window, top level. GUI thread.
class SlideshowWindow : public QDialog
{
    Q_OBJECT

public:
    SlideshowWindow(QWidget *browser, ThumbView *thumbView);
    ~SlideshowWindow() override;

    CSlideshowController *controller() const { return m_controller.get(); }

    // The browser window's slideshow window, made on the first call; shown, raised and activated.
    static SlideshowWindow *showFor(QWidget *browser, ThumbView *thumbView);

private:
    std::unique_ptr<CSlideshowController> m_controller;
};
