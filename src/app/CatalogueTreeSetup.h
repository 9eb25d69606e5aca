#pragma once

class MarletMainWindow;

// The catalogue tree's and the catalogue dialog's reach into the main window (its catalogue
// actions) and the batch queue pane (queueing a folder's versions); the catalogue dialog as the
// import dialog's catalogue picker.
void installCatalogueTree(MarletMainWindow &window);
// The catalogue dialog as the import dialog's catalogue picker (installCatalogueTree does it too).
void installCatalogueChooser();
