#pragma once

#include "BatchOutputRules.h"

#include <QString>
#include <QWidget>
#include <QStringList>

#include <functional>

class CIconButton;
class ExternalAppDialog;
class OutputSharpeningDialog;
class QAbstractButton;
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
class QTabWidget;
class SimplePresetsView;

// What the output tabs (file, copy, gallery) share: the rename group and its shortcut list, the
// preset picker and the preset list, the icon buttons' pictures, and the bases of the tab classes
// that hold these and the image tabs' profile, sharpening, application and sizing. Texts shown are
// translated in the context of the tab that shows them. GUI thread only.
namespace outputtabs {

// A form's control, made in its parent under its object name.
template <typename Widget>
Widget *made(QWidget *parent, const char *objectName)
{
    auto *widget = new Widget(parent);
    widget->setObjectName(QLatin1String(objectName));
    return widget;
}

// The "Output Name and Location " group of the file and copy tabs' forms, under the controls'
// object names: the shortcut list with its save button, the rename field, the sub-folder with its
// label and the overwrite box. A base of those forms.
struct RenameGroupForm
{
    QGroupBox *m_renameGroup = nullptr;
    QComboBox *m_renameCombo = nullptr;
    CIconButton *m_addRenameButton = nullptr;
    QLineEdit *m_renameEdit = nullptr;
    QLabel *m_saveinLabel = nullptr;
    QLineEdit *m_saveinEdit = nullptr;
    QCheckBox *m_allowOverwrite = nullptr;

    // Makes the group in the tab, its controls in rows 0 to 4 of the grid answered, to which the
    // tab adds its own rows from 5.
    QGridLayout *makeRenameGroup(QWidget *tab);
    // Sets the group to work in the tab (texts in the context): a shortcut chosen puts its
    // template in and then runs shortcutChosen, typing something else makes the choice "custom",
    // and the save button stores the template under a name asked for. Lists the shortcuts and
    // chooses "default".
    void followShortcuts(QWidget *tab, const char *context, const std::function<void()> &shortcutChosen);
};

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

// What every output tab keeps beside its form: the tab widget it stands in, whether the user
// clicked "Ask for job name", and the preset list with its picker. A base of each tab class after
// QWidget, so that the tab's widgets still stand when it goes; GUI thread only.
class OutputTabBase
{
public:
    // The presets as relative paths joined by ","; paths that name no preset are dropped.
    void setPresets(const QString &presets);
    // The presets' relative paths from the top row down, as a list and joined by ",".
    QStringList getPresetsList() const;
    QString getPresets() const;

    // The tab widget the tab was made in, whose page title and tooltip the tab keeps current.
    QTabWidget *m_ownerTabs = nullptr;
    // Flipped by each click of the user on askForJob: set when the user changed it.
    bool m_askForJobToggled = false;
    QDialog *m_presetsDialog = nullptr;
    SimplePresetsView *m_presetsView = nullptr;
    // Owned by m_presetsModel, which goes with the tab.
    CPresetsController *m_presetsController = nullptr;
    CPresetsDataModel *m_presetsModel = nullptr;

protected:
    // The parent is the tab widget the tab is then added to (or none).
    explicit OutputTabBase(QWidget *parent);
    // The presets model goes, and with it its controller; the view is the tab's and stays.
    ~OutputTabBase();
    OutputTabBase(const OutputTabBase &) = delete;
    OutputTabBase &operator=(const OutputTabBase &) = delete;

    // Builds the tab's preset picker (texts in the context), gives the buttons their pictures and
    // sets the preset buttons, a double-click on a preset (which removes it) and askForJob to work.
    void setUpOutputTab(QWidget *tab, const char *context, QAbstractButton *askForJob, QListWidget *presets,
                        CIconButton *addPreset, CIconButton *removePreset, CIconButton *addRename);
    // The tab's page in the owning tab widget takes the title and tooltip.
    void showOnPage(QWidget *tab, const QString &title, const QString &tip) const;

private:
    QListWidget *m_presetRows = nullptr;
};

// What the tabs that write images (the file and the gallery tab) keep beside their form: the
// output profile with its one custom entry, the output sharpening with its dialog, the
// application that opens each written file, and the sizing mode. Tab is the tab class, whose form
// has the controls under the names both forms give them (m_settingColor, m_outputSharpeningLabel,
// m_outputSharpeningAdjust, m_viewerLabel, m_selectButton, the three sizing radios, the sizes and
// their labels, m_doNotEnlarge) and which answers setTabText(). Texts are translated in the tab
// class's context. GUI thread only.
template <typename Tab> class ImageOutputPart
{
public:
    // Selects the output profile by display name, with its file: a built-in name takes the
    // built-in file whatever the path; another name becomes the one custom entry before
    // "Browse..."; an empty name or path selects sRGB.
    void setColorIndex(const QString &name, const QString &path);
    // 0 no resizing, 1 width and height, 2 long and short edge: enables the size controls and
    // names their labels; the caller checks the radio.
    void setScaleMode(int mode);
    void setOutputSharpen(int amount, float radius, int threshold, bool enabled);
    void getOutputSharpen(int &amount, float &radius, int &threshold, bool &enabled) const;
    // The application that opens each written file and its argument template: kept when the
    // file is an executable or a desktop entry, else none ("", "%1", "<none selected>").
    void setExternalViewer(const QString &application, const QString &arguments);

    QString m_profileName;
    QString m_profilePath;
    QString m_externalViewer;
    QString m_externalViewerArgs = QStringLiteral("%1");
    ExternalAppDialog *m_externalAppDialog = nullptr;
    // Holds the output's sharpening values.
    OutputSharpeningDialog *m_sharpeningDialog = nullptr;
    int m_customProfileIndex = -1;
    int m_profileIndex = 1;
    QString m_customProfilePath;
    // The members above as the profile rules take them.
    batchrules::ProfileChoice profileChoice()
    {
        return {m_profileName, m_profilePath, m_profileIndex, m_customProfileIndex, m_customProfilePath};
    }

protected:
    ImageOutputPart() = default;

    // Makes the sharpening and application dialogs, fills the profile list (sRGB chosen) and sets
    // the profile list, the sizing radios and the two "..." buttons to work; a browsed profile is
    // asked for with the filter.
    void setUpImageOutput(const QString &profileFilter);

private:
    Tab &tab() { return static_cast<Tab &>(*this); }
    static QString translated(const char *text);
    void browseProfile();
    void adjustSharpening();
    void showSharpening();
    void chooseViewer();
    void showViewer();

    QString m_profileFilter;
};

} // namespace outputtabs
