#pragma once

#include "PresetPicker.h"

#include <QString>
#include <QWidget>
#include <QStringList>

class CIconButton;
class QCheckBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class CPresetsController;
class CPresetsDataModel;
class QComboBox;
class QDialog;
class QLineEdit;
class QListWidget;
class SimplePresetsView;

// What the output tabs (file, copy, gallery) share: the rename shortcut list, the preset picker
// and the preset list, the icon buttons' pictures. Texts shown are translated in the context of
// the tab that shows them. GUI thread only.
namespace outputtabs {

// A form's control, made in its parent under its object name.
template <typename Widget>
Widget *made(QWidget *parent, const char *objectName)
{
    auto *widget = new Widget(parent);
    widget->setObjectName(QLatin1String(objectName));
    return widget;
}

// The "Output Name and Location " group the tabs share: the shortcut list with its save button,
// the rename field, the sub-folder with its label and the overwrite box, in rows 0 to 4 of the
// grid answered, to which the tab adds its own rows from 5.
QGridLayout *makeRenameGroup(QWidget *tab, QGroupBox *&group, QComboBox *&combo, CIconButton *&addButton,
                             QLineEdit *&edit, QLabel *&saveinLabel, QLineEdit *&saveinEdit, QCheckBox *&overwrite);

// The names of the global rename formats the tabs offer, in name order: not a second "default"
// (as translated in the context), and no template using the rename dialog's sequence token,
// which a batch run has no sequence for.
QStringList offeredShortcuts(const char *context);
// "custom", "default", then the offered shortcuts; "default" current, its signals not sent.
void fillRenameCombo(QComboBox *combo, const char *context);
// Puts the template of the shortcut entry into the rename field without setting off its handler:
// "[vname]" for "default", the stored template of another name (empty when none is stored);
// "custom" leaves the field alone.
void showShortcut(QLineEdit *edit, const QString &entry, const char *context);
// Writes the field's text without setting off its handlers.
void writeQuietly(QLineEdit *edit, const QString &text);
// The template stored under the entry's text, empty when none is: what the rename field is
// compared with to tell whether the user has made the entry custom.
QString storedTemplate(const QString &entry);
// The user typed in the rename field: back to "custom" (without telling the combo's handler)
// when the simplified text is no longer the current shortcut's template.
void followRenameEdit(QComboBox *combo, const QLineEdit *edit);
// Asks for a shortcut name, stores the field's template under it in the global rename formats
// (saved at once) and selects it; false when the question was cancelled.
bool addRenameShortcut(QWidget *tab, QComboBox *combo, const QLineEdit *edit, const char *context);

// The pictures of the add and remove buttons, from the system home's "images".
void setAddIcon(CIconButton *button);
void setRemoveIcon(CIconButton *button);

// The preset picker and list, shared with the print dialog.
using presetpicker::buildPresetPicker;
using presetpicker::pickPreset;
using presetpicker::presetPaths;
using presetpicker::removeSelectedPresets;
using presetpicker::setPresets;

} // namespace outputtabs
