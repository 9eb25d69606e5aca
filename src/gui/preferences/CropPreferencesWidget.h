#pragma once

#include "CropSettings.h"
#include "PreferencesPage.h"
#include "ui_CropPreferencesWidget.h"

#include <QList>

#include <functional>

// The Cropping page: how the crop overlay looks (the shade's opacity, the grid's sections, when
// the frame, the grid and the dimensions show) and the crop presets of the current language's
// "cropsize.txt", which the crop panel offers. The overlay values go to the globals at every
// save; the presets are written whole, and the crop panel told to read them again, only when they
// changed. A failed write keeps the page's changes (the next apply tries again) and tells the
// user. GUI thread.
class CropPreferencesWidget : public PreferencesPage, public Ui::CropPreferencesWidget
{
    Q_OBJECT

public:
    // What the page reaches above it: the crop panel, told to read the presets file again after
    // the page rewrote it (src/app installs it; without it the panel reads the file when it is
    // next made), and the editor of one preset (src/app installs editWithDialog; without it New and
    // Edit are greyed), which answers whether the user accepted and leaves the edited record in its
    // argument (tests script it).
    struct Hooks
    {
        std::function<void()> reloadCropTool;
        std::function<bool(QWidget *parent, CropSettings &preset)> editPreset;
    };
    static Hooks &hooks();
    // The crop preset dialog, modal over the parent.
    static bool editWithDialog(QWidget *parent, CropSettings &preset);

    CropPreferencesWidget(QWidget *parent, const char *name, Qt::WindowFlags flags);

    void loadSettings() override;
    void saveSettings() override;

    // The name a preset is to have beside the rows: its own, or, when a row holds that name, the
    // name followed by "_" and the first number no row holds. A row being edited still counts
    // with its old name, so A_1 renamed A beside A becomes A_2.
    QString uniqueName(const QString &name) const;
    const QList<CropSettings> &presets() const { return m_presets; }
    bool changed() const { return m_changed; }

public slots:
    void addNew();
    void editCurrent();
    void removeCurrent();
    void enableButtons();

private:
    void appendRow(const CropSettings &preset);

    // The rows' presets, in the list's order.
    QList<CropSettings> m_presets;
    // Unsaved changes to the presets.
    bool m_changed = false;
};
