#pragma once

// What the application's key filter asks of the browse-and-edit window, which stands above the
// main window: the window implements this beside BrowserWindow, and the filter finds it as the
// current top window.
class KeyFilterTarget
{
public:
    virtual ~KeyFilterTarget() = default;

    // Whether the window has been shown once; until then the filter leaves every key alone.
    virtual bool hasShown() const = 0;
    // Switches the cursor to the pan tool until endPanOverride, once however often it is called.
    virtual void beginPanOverride() = 0;
    // Restores the cursor mode from before beginPanOverride; without one only clears the flag.
    virtual void endPanOverride() = 0;
    // Leaves image-only mode; whether it was on.
    virtual bool clearImageOnlyMode() = 0;
};
