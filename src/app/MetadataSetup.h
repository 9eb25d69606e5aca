#pragma once

class CIptcDataManager;
class MarletMainWindow;

// The metadata manager of the run: made before the main window, as the views that show a
// metadata set expect it there, and handed to the globals object; it reads the user home's
// metadata-set file, and its window writes back at shut-down what changed. It gives the web
// gallery its titles, captions and tables. Logs "Metadata sets: " with the number of sets and
// the file, which the start-up test reads.
void startMetadataSets();
// The manager window takes the main window's Undo and Redo from its first show on.
void installMetadataWindowActions(MarletMainWindow &window);
void stopMetadataSets();
// Null before startMetadataSets and after stopMetadataSets.
CIptcDataManager *metadataManager();
