#pragma once

// What the presets and soft-proofing code asks of the windows above it: the main window's view
// mode for applying presets, the import dialog's preset chooser over a presets controller and
// its model, and the soft-proofing menus' toggle source and view refresh. Installed by the
// start-up before the main window is made.
void installPresetsHooks();

// Makes the soft-proofing profile list, once the main window exists, and hands it to the
// globals; it lives until the process ends.
void makeSoftProofingList();
