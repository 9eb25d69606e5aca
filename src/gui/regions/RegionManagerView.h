#pragma once

// What the region manager asks of a panel that shows its layers and regions (the layer panel):
// to show the manager's state again. The manager calls it after every refresh of the hot
// version's settings, in the order the panels registered. A panel that is a QObject may be
// destroyed before the manager; the manager then stops calling it.
class RegionManagerView
{
public:
    virtual ~RegionManagerView() = default;
    virtual void updateControls() = 0;
};
