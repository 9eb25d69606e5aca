#pragma once

class ILayer;
class QPoint;
class QString;
class QWidget;

// A region item's context menu: makes the region's context view in a HUD pop-up (CHudPopup) of
// the given name on the first request that yields one (view is the item's, owned through the
// pop-up, whose parent is the main window), gives it the region and shows it at the screen
// position. False when there is no view. GUI thread.
bool showRegionContextView(QWidget *&view, ILayer *region, const QString &name, const QPoint &screenPos);
