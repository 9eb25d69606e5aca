#pragma once

#include "HotnessToolBar.h"

class QAbstractSlider;
class QAction;

// What the image viewer asks of the cursor-mode tool bar, which stands above it: the zoom slider
// that the viewport of the hot version drives and follows, the image tool chosen (a cursor mode,
// CursorMode.h), the tool actions the viewer enables, and the crop and straighten switches. The
// cursor-mode tool bar (MarletToolBar) implements it and follows the hot version through the
// base; tests use a small double. GUI thread.
class ImageZoomToolBar : public HotnessToolBar
{
    Q_OBJECT

public:
    explicit ImageZoomToolBar(QWidget *parent = nullptr);
    ~ImageZoomToolBar() override;

    // The zoom slider, on zoom indexes; never null.
    virtual QAbstractSlider *slider() const = 0;
    // The chosen tool's cursor mode, or -1 when none is chosen.
    virtual int cursorMode() const = 0;
    // The action that chooses the tool of the cursor mode, or null when the bar has none.
    virtual QAction *cursorAction(int mode) const = 0;

signals:
    void cursorModeChanged(int mode);
    void cropToolEnabled(bool on);
    void straightenEnabled(bool on);

public slots:
    // The zoom index of the hot viewport, and its range (min is the fit index).
    virtual void zoomChanged(int index) = 0;
    virtual void zoomRangeChanged(int min, int max) = 0;
};
