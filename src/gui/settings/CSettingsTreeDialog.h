#pragma once

#include "AssetPtr.h"
#include "CSettingsTreeController.h"

#include <QDialog>

#include <memory>

class CSettingsGridWidget;
class CSettingsLayersWidget;
class CSettingsTreeWidget;
class QLineEdit;
class QPushButton;
class QTabWidget;
class Settings;
class VersionAsset;
namespace Ui {
class SettingsTreeDialog;
}

// The modal dialog in which the user picks the settings and layers of a copy, a preset, default
// settings or a copy set: a grid of group boxes, a tree of settings and the layer check boxes,
// all views of one controller that follows the hot version. With the name row it proposes
// "Untitled n" (numbered across the run) as a new preset's name; the modes turn it into the
// read-only preset viewer or the copy-set editor, one way. An editable name has the focus, its text
// selected, whenever the dialog shows; otherwise OK has it. Its size and page are kept in the
// settings store's "SettingsTreeDialog" group. The dialog never owns settings handed to it.
class CSettingsTreeDialog : public QDialog
{
    Q_OBJECT

public:
    CSettingsTreeDialog(QWidget *parent, bool withNameRow);
    ~CSettingsTreeDialog() override;

    // The checked settings, owned by the caller; null without a tree.
    Settings *copyEnabledSettings();
    void copyEnabledLayers(Settings *settings);
    void doShowLayerSelection(bool show);
    void copySetMode(Settings *settings, CSettingsTreeController::CopyLayers layers);
    CSettingsTreeController::CopyLayers copySetSelectedLayer();
    void viewOnlyMode(Settings *settings);
    // Names are then only kept free of \ / : * ? " |; existing presets no longer matter.
    void removeFilenameValidator();
    QString filename() const;
    void filename(const QString &name);

    virtual void setVersion(const AssetPtr<VersionAsset> &version, Settings *settings);
    virtual void setImportSettings(Settings *settings);
    virtual void setSpecificSettings(Settings *settings);
    virtual void readSettings();
    virtual void writeSettings();

    CSettingsTreeController *controller() const { return m_controller.get(); }
    CSettingsGridWidget *basicPage() const { return m_basicPage; }
    CSettingsTreeWidget *advancedPage() const { return m_advancedPage; }
    CSettingsLayersWidget *layersPanel() const { return m_layersPanel; }
    QTabWidget *tabWidget() const { return m_tabWidget; }
    QLineEdit *nameField() const { return m_nameEdit; }
    QPushButton *okButton() const { return m_okButton; }

public slots:
    void enableButtons();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    std::unique_ptr<Ui::SettingsTreeDialog> m_ui;
    std::unique_ptr<CSettingsTreeController> m_controller;
    CSettingsTreeWidget *m_advancedPage;
    CSettingsGridWidget *m_basicPage;
    CSettingsLayersWidget *m_layersPanel;
    QTabWidget *m_tabWidget;
    QLineEdit *m_nameEdit = nullptr;
    bool m_withNameRow;
    QPushButton *m_okButton;
};
