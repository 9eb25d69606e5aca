#pragma once

#include "DbID.h"
#include "ImportSettings.h"
#include "ui_ImportForm.h"

#include <QDialog>
#include <QTimer>

class QAbstractItemModel;
class QListWidgetItem;
class QTreeView;

// The dialog that collects one folder import's settings: the source folder (or the files
// selected in the browser), the target catalogue, subfolders, and optionally keywords and
// presets. It starts no import: its caller runs it modally and, when it was accepted with a valid
// m_libraryId, makes the import job from importSettings(). The choices are kept in the settings
// store for the next time.
//
// The catalogue picker and the preset tree come through ImportDialogServices; questions and the
// folder choice through the prompter. GUI thread.
class ImportDialog : public QDialog, public Ui::ImportForm
{
    Q_OBJECT

public:
    // The start path is a folder, "::selectedFiles::" for the browser's selected files, or empty.
    explicit ImportDialog(QWidget *parent = nullptr, const QString &path = QString());
    ~ImportDialog() override;

    static const QString kSelectedFiles;

    // A new source, with the subfolder choice enabled again (its state stays); the caption stays.
    void setPath(const QString &path);
    // Complete once Begin Import was pressed.
    ImportSettings importSettings() const { return m_settings; }

    // The preset list from relative paths joined by ","; paths of no preset are dropped, and the
    // list is not emptied first.
    void setPresets(const QString &presets);
    QString getPresets() const;
    QStringList getPresetsList() const;

    // The catalogue container last chosen; its database part names the target catalogue.
    DbID m_libraryId;

public slots:
    void on_catalogButton_clicked();
    void on_okButton_clicked();
    // Tells the user that no catalogue is open and opens the catalogue picker.
    virtual void showWarning();
    virtual void on_m_presetList_itemDoubleClicked(QListWidgetItem *item);
    virtual void on_m_addPresetButton_clicked();
    virtual void on_m_removePresetButton_clicked();
    void on_sourceFolderButton_clicked();

private:
    void findCatalogue();
    void buildPresetChooser();
    void insertPreset(const QString &name, const QString &relativePath);
    QString libraryLocation() const;

    ImportSettings m_settings;
    bool m_catalogKnown = false;
    QTimer m_warningTimer;
    QDialog *m_presetsDialog = nullptr;
    QTreeView *m_presetsView = nullptr;
    QAbstractItemModel *m_presetsModel = nullptr;
};
