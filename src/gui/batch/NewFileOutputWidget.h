#pragma once

#include "OutputTabParts.h"

#include <QWidget>

class CIconButton;
class FileOutputFormat;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;

// The form of the file output tab, built in code under its controls' object names, in the order
// the keyboard walks them (the rename group's after the quality).
class Ui_NewFileOutputWidget : public outputtabs::RenameGroupForm
{
public:
    QGroupBox *groupBox = nullptr;
    QComboBox *m_formatCombo = nullptr;
    QLabel *m_qualityLabel = nullptr;
    QSpinBox *m_qualitySpin = nullptr;
    QCheckBox *askForJob = nullptr;
    QGroupBox *groupBox_3 = nullptr;
    QComboBox *m_mipQuality = nullptr;
    QRadioButton *m_fullRadio = nullptr;
    QCheckBox *m_doNotEnlarge = nullptr;
    QRadioButton *m_resizeWH = nullptr;
    QLabel *m_widthLabel = nullptr;
    QSpinBox *m_widthEdit = nullptr;
    QRadioButton *m_resizeLS = nullptr;
    QLabel *m_heightLabel = nullptr;
    QSpinBox *m_heightEdit = nullptr;
    QGroupBox *groupBox_4 = nullptr;
    QLabel *label = nullptr;
    CIconButton *m_removePresetButton = nullptr;
    CIconButton *m_addPresetButton = nullptr;
    QListWidget *m_presetList = nullptr;
    QLabel *label_2 = nullptr;
    QComboBox *m_settingColor = nullptr;
    QGroupBox *groupBox_2 = nullptr;
    QCheckBox *m_settingsEmbedEXIF = nullptr;
    QCheckBox *m_settingsEmbedXMP = nullptr;
    QCheckBox *m_settingsEmbedIPTC = nullptr;
    QCheckBox *m_settingsEmbedCopyright = nullptr;
    QCheckBox *m_profileCheck = nullptr;
    QLabel *m_dpiLabel = nullptr;
    QSpinBox *m_DPI = nullptr;
    QGroupBox *groupBox_5 = nullptr;
    QLabel *label_3 = nullptr;
    QLabel *m_outputSharpeningLabel = nullptr;
    QPushButton *m_outputSharpeningAdjust = nullptr;
    QCheckBox *m_viewerCheck = nullptr;
    QLabel *m_viewerLabel = nullptr;
    QPushButton *m_selectButton = nullptr;

    void setupUi(QWidget *tab);
    void retranslateUi(QWidget *tab);
};

namespace Ui {
class NewFileOutputWidget : public Ui_NewFileOutputWidget
{
};
} // namespace Ui

// One file output of a batch queue as a page of the queue's settings dialog: format and JPEG
// quality, rename template and sub-folder, overwriting, the job-name question, sizing and
// rendering quality, the presets applied first, the output colour profile, the metadata to
// embed, the DPI, output sharpening and the application that opens each written file.
//
// The settings dialog fills the controls and members from an output and reads them back; the
// tab never touches a queue. Its only lasting effects are a rename shortcut the user saves (kept
// in the global rename formats at once) and the folder of a browsed profile
// ("/LastPrompt/ProfileFolder"). It keeps its own title and tooltip in the owning tab widget
// current. GUI thread only.
class NewFileOutputWidget : public QWidget,
                            public Ui::NewFileOutputWidget,
                            public outputtabs::OutputTabBase,
                            public outputtabs::ImageOutputPart<NewFileOutputWidget>
{
    Q_OBJECT

public:
    // The parent is the tab widget that the caller then adds this page to.
    explicit NewFileOutputWidget(QWidget *parent);
    ~NewFileOutputWidget() override;

    // The page's title ("JPEG (90%)") and tooltip in the owning tab widget.
    void setTabText();
    // The output's file format (0 JPEG, 1 and 2 TIFF 8 and 16 bit) selected so that the format's
    // handler runs. A value without an entry (3 and 4, PNG, which batch output refuses) shows no
    // entry and is what fileFormat() answers until the user picks one.
    void setFileFormat(int format);
    int fileFormat() const;

    // Every control and member from a file output's fields, as the queue's settings dialog loads
    // an output; and back into the fields, as it saves one. Run-time fields are left alone.
    void showOutput(const FileOutputFormat &output);
    void readOutput(FileOutputFormat &output) const;

    // The built-in output profiles: display names and their files in the profile folder.
    static QStringList builtInProfileNames();
    static QStringList builtInProfileFiles();

    virtual void loadSettings() {}
    virtual void saveSettings() {}

protected slots:
    virtual void on_m_formatCombo_currentIndexChanged(int index);
    virtual void on_m_qualitySpin_valueChanged(const QString &text);
    void on_m_renameEdit_editingFinished();

private:
    void sizingTabStop();

    // A stored format without an entry, kept while the combo shows none; -1 otherwise.
    int m_formatWithoutEntry = -1;
};
