#pragma once

#include "DWidgetContainer.h"

// The tool box's area of pinned dock panels, shown above every page. Panels stand in it by their
// pinned order: fixed-height panels in the column, resizable ones in the splitter. A panel pinned
// without an order gets the next after the largest of its kind and stores it, so that the area
// comes back the same at the next start. While every panel in it is closed, or every one keeps a
// fixed height, the area is exactly as high as it asks (`adjustPinPanel`). GUI thread.
class MToolBoxPinPanel : public DWidgetContainer
{
    Q_OBJECT

public:
    explicit MToolBoxPinPanel(QWidget *parent = nullptr);

    void pinDWidget(DWidget *panel);
    // Gives up the panel's pinned order (its stored one stays) while the panel is still here; the
    // caller then moves it home.
    void unpinDWidget(DWidget *panel);
    bool hasPinnedWidgets() const;
    // The column's trailing stretch, added once or taken away.
    void enableSpacer();
    void disableSpacer();

public slots:
    void sizeChanged(QWidget *who) override;

signals:
    void adjustPinPanel(bool fixSize, int height);
};
