#pragma once

#include "BatchOutputRules.h"

#include "ui_GalleryOutputWidget.h"

#include <QWidget>

class CPresetsController;
class CPresetsDataModel;
class ExternalAppDialog;
class OutputSharpeningDialog;
class QDialog;
class QListWidgetItem;
class QTabWidget;
class SimplePresetsView;

// The "Gallery" tab of a batch queue's settings: one web gallery output. It edits the JPEG
// quality, names and sub-folder of the written images, their sizing, the gallery's layout,
// heading and title, the metadata its pages show, thumbnail names, thumbnail and preview sizes,
// and, as a file tab does, the presets, the output profile, embedded metadata, DPI, output
// sharpening and an application that opens each image. The settings dialog fills the controls
// and reads them back; the tab never touches a queue. It keeps its own title and tooltip on its
// page of the tab widget it was made in (m_ownerTabs). GUI thread only.
class GalleryOutputWidget : public QWidget, public Ui::GalleryOutputWidget
{
    Q_OBJECT

public:
    explicit GalleryOutputWidget(QWidget *parent = nullptr);
    ~GalleryOutputWidget() override;

    virtual void loadSettings() {}
    virtual void saveSettings() {}

    // 0 do not resize, 1 width and height, 2 long and short edge: enables the size controls and
    // names their labels; checks no radio button.
    void setScaleMode(int mode);
    // Selects the output profile by display name and file (a built-in one by its name; any
    // other name becomes the one custom entry); empty selects sRGB.
    void setColorIndex(const QString &name, const QString &path);
    void setOutputSharpen(int amount, float radius, int threshold, bool enabled);
    void getOutputSharpen(int &amount, float &radius, int &threshold, bool &enabled) const;
    // The presets as relative paths joined by ","; paths that name no preset are dropped.
    void setPresets(const QString &presets);
    QString getPresets() const;
    void setTabText();
    // The application that opens each written image and its argument template: kept when it
    // may be run, else none ("", "%1", "<none selected>").
    void setExternalViewer(const QString &application, const QString &arguments);

    bool m_askForJobToggled = false;
    QString m_profileName;
    QString m_profilePath;
    QString m_externalViewer;
    QString m_externalViewerArgs;
    QDialog *m_presetsDialog = nullptr;
    ExternalAppDialog *m_externalAppDialog = nullptr;
    OutputSharpeningDialog *m_sharpeningDialog = nullptr;
    SimplePresetsView *m_presetsView = nullptr;
    CPresetsController *m_presetsController = nullptr;
    CPresetsDataModel *m_presetsModel = nullptr;
    int m_customProfileIndex = -1;
    int m_profileIndex = 0;
    QString m_customProfilePath;
    // The members above as the profile rules take them.
    batchrules::ProfileChoice profileChoice()
    {
        return {m_profileName, m_profilePath, m_profileIndex, m_customProfileIndex, m_customProfilePath};
    }
    QTabWidget *m_ownerTabs = nullptr;

public slots:
    virtual void on_m_renameCombo_currentTextChanged(const QString &text);
    virtual void on_m_presetList_itemDoubleClicked(QListWidgetItem *item);
    virtual void on_m_addPresetButton_clicked();
    virtual void on_m_removePresetButton_clicked();
    virtual void on_m_addRenameButton_clicked();
    virtual void on_m_settingColor_currentIndexChanged(int index);
    virtual void on_m_fullRadio_clicked();
    virtual void on_m_resizeWH_clicked();
    virtual void on_m_resizeLS_clicked();
    virtual void on_m_outputSharpeningAdjust_pressed();
    virtual void on_m_selectButton_pressed();
    virtual void on_m_qualitySpin_textChanged(const QString &text);
    virtual void on_askForJob_clicked();
    void on_m_displayMetaDataCheckBox_toggled(bool on);

private slots:
    void on_m_renameEdit_editingFinished();

private:
    void fillRenameCombo();
    void fillMetadataSets();
    void browseProfile();
    void showSharpening();
    void showViewer();
};
