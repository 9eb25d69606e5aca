#pragma once

#include "OutputTabParts.h"

#include "ui_GalleryOutputWidget.h"

#include <QWidget>

// The "Gallery" tab of a batch queue's settings: one web gallery output. It edits the JPEG
// quality, names and sub-folder of the written images, their sizing, the gallery's layout,
// heading and title, the metadata its pages show, thumbnail names, thumbnail and preview sizes,
// and, as a file tab does, the presets, the output profile, embedded metadata, DPI, output
// sharpening and an application that opens each image. The settings dialog fills the controls
// and reads them back; the tab never touches a queue. It keeps its own title and tooltip on its
// page of the tab widget it was made in (m_ownerTabs). GUI thread only.
class GalleryOutputWidget : public QWidget,
                            public Ui::GalleryOutputWidget,
                            public outputtabs::OutputTabBase,
                            public outputtabs::ImageOutputPart<GalleryOutputWidget>
{
    Q_OBJECT

public:
    explicit GalleryOutputWidget(QWidget *parent = nullptr);
    ~GalleryOutputWidget() override;

    virtual void loadSettings() {}
    virtual void saveSettings() {}

    void setTabText();

public slots:
    virtual void on_m_renameCombo_currentTextChanged(const QString &text);
    virtual void on_m_addRenameButton_clicked();
    virtual void on_m_qualitySpin_textChanged(const QString &text);
    void on_m_displayMetaDataCheckBox_toggled(bool on);

private slots:
    void on_m_renameEdit_editingFinished();

private:
    void fillRenameCombo();
    void fillMetadataSets();
};
