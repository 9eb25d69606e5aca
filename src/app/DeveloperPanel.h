#pragma once

// The developer panel of the cursor-mode tool bar's profiling button and the colour-management
// form's input profile panel, both of gui/tools, which stands above the tool bar and the form
// factory. Installed by the start-up before the main window is made.
void installDeveloperPanel();
