#pragma once

#include "IImageController.h"
#include "IptcDataDisplay.h"

class CSlideshowController;
class QPainter;
class QRect;

// Paints one slide into a slideshow view, in layers: the background colour over the whole view,
// the frame, the padding guides (not in full screen), the slide's developed image at display size,
// the metadata lines (their colons in one column) and the title. All measures come from the
// controller's geometry and the settings. Painting waits on the GUI thread for the slide's whole
// frame; the controller has normally prepared it ahead. Each layer saves and restores the
// painter's state.
class CSlideshowRenderer : public IImageRenderer
{
public:
    explicit CSlideshowRenderer(CSlideshowController *controller) : m_controller(controller) {}

    void paint(QPainter &painter, const QRect &rect) override;
    CSlideshowController *controller() const { return m_controller; }
    void setController(CSlideshowController *controller) { m_controller = controller; }
    void drawText(QPainter &painter, const QRect &rect);
    void drawImage(QPainter &painter, const QRect &rect);
    void drawBackground(QPainter &painter, const QRect &rect);

private:
    CSlideshowController *m_controller;
    IptcDataDisplay m_display;
};
