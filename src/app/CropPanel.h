#pragma once

// The crop panel of the cursor-mode tool bar's floating "Cropping" window, of gui/tools, which
// stands above the tool bar. Installed by the start-up before the main window is made.
void installCropPanel();
