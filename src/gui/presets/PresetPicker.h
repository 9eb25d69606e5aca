#pragma once

#include <QStringList>

class CPresetsController;
class CPresetsDataModel;
class QDialog;
class QListWidget;
class QWidget;
class SimplePresetsView;

// The preset list of an output's settings (a batch output tab, a print queue's dialog) and the
// "Presets" picking dialog that adds to it. Each row shows a preset's name and keeps its path
// relative to the user home as its user data; texts shown are translated in the owner's context.
// GUI thread only.
namespace presetpicker {

// Builds the "Presets" picking dialog of an owner: the tree view over a controller and model of
// its own above OK and Cancel. The dialog and the view are the owner's children; the model owns
// the controller and the owner deletes the model.
void buildPresetPicker(QWidget *owner, const char *context, QDialog *&dialog, SimplePresetsView *&view,
                       CPresetsController *&controller, CPresetsDataModel *&model);
// Runs the picker; after OK the preset behind the current index goes to the top of the list (a
// folder there adds nothing). Whether a row was added.
bool pickPreset(QDialog *dialog, SimplePresetsView *view, QListWidget *list);
// The relative preset paths joined by "," into rows at the top of the list, in the text's order;
// empty parts and paths that name no preset are dropped, an empty text changes nothing.
void setPresets(QListWidget *list, CPresetsController *controller, const QString &presets);
// The relative paths of the rows, top row first.
QStringList presetPaths(const QListWidget *list);
void removeSelectedPresets(QListWidget *list);

} // namespace presetpicker
