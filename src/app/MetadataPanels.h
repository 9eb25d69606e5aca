#pragma once

class MarletMainWindow;
class QWidget;

// The keyword and metadata panels of the tool forms and the metadata HUD: registers the form
// loader's rows "KeywordSettingsWidget" and "CMetadataWidget", tells the keyword panel the main
// window's view mode, and gives the window the maker of the metadata HUD the EXIF viewer action
// shows and hides (made the first time it is shown).
void installMetadataHud(MarletMainWindow &window);
