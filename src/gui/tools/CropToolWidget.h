#pragma once

#include "AssetPtr.h"
#include "AssetRequestor.h"
#include "CropSettings.h"

#include <QSize>
#include <QSizeF>
#include <QTimer>
#include <QWidget>

#include <memory>

class OptionList;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGridLayout;
class QPushButton;
class Settings;
class SettingsAsset;
class VersionAsset;

// The crop panel that floats beside the image view while the crop tool is on: crop on or off, a
// preset, the width and height as an aspect ratio or in pixels, the aspect lock, swapping the
// two, fitting the largest crop, saving the crop as a preset, and Done, which leaves the tool.
//
// The panel writes no settings itself: every use of a control is one change of the crop options
// of the hot version's main layer, pushed as one undoable command on the command stack, and the
// panel brings its controls in line when the version's settings notice comes back. It follows
// the command stack's hot version; without one its edits post nothing. The cursor-mode tool bar
// makes one at start-up and calls updateUI(bool), fitCrop() and reloadSettings() by name.
//
// GUI thread only. Following a version, fitting and the settings notices wait on the GUI thread
// for the version and its assets.
class CropToolWidget : public QWidget, private AssetRequestor
{
    Q_OBJECT

public:
    explicit CropToolWidget(QWidget *parent = nullptr, const char *name = nullptr, Qt::WindowFlags flags = {});
    ~CropToolWidget() override;

    // The factor one crop unit may span at most, in image pixels, so that the crop centred on
    // the image and upright in the output stays inside the version's rotated image; -1 without a
    // version, the image's size or a ratio (a zero term).
    float calcMaxCropDPI(const CropSettings &settings);

    // Appends the presets of the presets file to the combo; false when it is missing or unreadable.
    bool loadSettings();
    // Writes the combo's presets (all but "Custom") to the presets file; a failure is told to
    // the user and leaves the old file whole.
    bool saveSettings();

    // Whether a and b describe the same crop: the same ratio either way round when either is an
    // aspect preset, else the same pixels. A zero term matches nothing.
    static bool settingsCompatible(const CropSettings &a, const CropSettings &b);

    const CropSettings &cropSettings() const { return m_cropSettings; }
    QSizeF aspectSize() const { return m_aspectSize; }
    float aspectDpi() const { return m_aspectDpi; }
    // The developed, uncropped image of the version at mip 0; -1 x -1 while it has no reader.
    QSize imageSize();
    QString presetsPath() const { return m_presetsPath; }
    AssetPtr<VersionAsset> version() const { return m_version; }

    QCheckBox *enableCheck() const { return m_enableCheck; }
    QPushButton *fitButton() const { return m_fitButton; }
    QComboBox *presetsCombo() const { return m_presetsCombo; }
    QComboBox *unitsCombo() const { return m_unitsCombo; }
    QPushButton *lockButton() const { return m_lockButton; }
    QPushButton *swapButton() const { return m_swapButton; }
    QPushButton *savePresetButton() const { return m_savePresetButton; }
    QDoubleSpinBox *widthEdit() const { return m_widthEdit; }
    QDoubleSpinBox *heightEdit() const { return m_heightEdit; }
    QPushButton *doneButton() const { return m_doneButton; }

public slots:
    // Shown (true): the panel reads the version's crop again. Hidden: nothing.
    virtual void updateUI(bool visible);
    void hotnessChanged(AssetPtr<VersionAsset> newhot);
    void enableCrop(bool enable);
    void selectSize(int index);
    void fitCrop();
    void setLockAspect(bool lock);
    void swapDimensions();
    void saveCropPreset();
    void setPreset(QString);
    // Pause slots for callers that wire the edits' value changes: the edit commits a second
    // after the last change.
    void widthChanged();
    void heightChanged();
    void setWidth();
    void setHeight();
    void editingFinished();
    void unitsChanged(int index);
    // Leaves the crop tool: the pan tool takes over.
    void cropDone();
    // Empties the presets combo and reads the presets file again.
    bool reloadSettings();

private:
    // The item data of the "Custom" entry: a free crop.
    static constexpr const char *kCustomData = "Custom;0;0;1;Size";

    void settingsChanged(const AssetPtr<SettingsAsset> &settings, const AssetPtr<VersionAsset> &version,
                         Settings *changes, bool before) override;
    void buildForm();
    void fillCombo(const QString &customText);
    void followVersion();
    void startPause(const QString &timerName);
    // The width or height edit's value as the new crop: a locked crop keeps its ratio.
    void commitSide(Qt::Orientation side);
    // A change of the main layer only, with "optionchanged" set, for sendSettingsChange to post.
    static std::unique_ptr<Settings> newChange();
    static OptionList &optionsOf(Settings &change);
    // The crop's size, dpi, mode and text form, with the sticky values none.
    static void setCropOptions(OptionList &options, const CropSettings &crop);
    void sendSettingsChange(std::unique_ptr<Settings> change, const QString &caption);
    void showMessage(const QString &text) const;
    // The entry's preset; a default record when its data does not read.
    CropSettings presetAt(int index) const;

    QGridLayout *m_grid = nullptr;
    QCheckBox *m_enableCheck = nullptr;
    QPushButton *m_fitButton = nullptr;
    QComboBox *m_presetsCombo = nullptr;
    QComboBox *m_unitsCombo = nullptr;
    QPushButton *m_lockButton = nullptr;
    QPushButton *m_swapButton = nullptr;
    QPushButton *m_savePresetButton = nullptr;
    QDoubleSpinBox *m_heightEdit = nullptr;
    QDoubleSpinBox *m_widthEdit = nullptr;
    QPushButton *m_doneButton = nullptr;

    AssetPtr<VersionAsset> m_version;
    AssetPtr<SettingsAsset> m_settingsAsset;
    // The developed, uncropped image at mip 0, measured once per version when first needed;
    // a version without a reader is asked again the next time.
    QSize m_imageSize{-1, -1};
    bool m_imageSizeMeasured = false;
    // The remembered aspect pair; (-1, -1) when none.
    QSizeF m_aspectSize{-1, -1};
    // Pixels per aspect unit, to turn a pixel crop back into an aspect pair.
    float m_aspectDpi = 300;
    QTimer m_editTimer;
    // Whether the user changed an edit since the panel last filled it: leaving an edit unchanged
    // commits nothing, so that walking through the panel does not cut a pixel crop to the whole
    // pixels the edit shows.
    bool m_widthTouched = false;
    bool m_heightTouched = false;
    CropSettings m_cropSettings;
    QString m_presetsPath;
};
