#pragma once

// Installs what the preferences pages reach above them: the crop panel the Cropping page tells to
// read its presets again, and the external editor's way to its page when no editor is set up.
void installPreferencePages();
