#pragma once

// The metadata manager as the globals object hands it out: the manager itself (its field and set
// controllers and its window) lives in the metadata window layer above, which src/app makes
// before the main window and installs here. The views that show metadata sets reach the sets
// through the manager's own interface. GUI thread only.
class MetadataManagerAccess
{
public:
    virtual ~MetadataManagerAccess() = default;
    // Shows the Metadata Set Manager window.
    virtual void showView() = 0;
};
