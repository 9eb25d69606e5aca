#pragma once

#include "PreferencesPage.h"
#include "ui_DevelPrefs.h"

// The Development page, there only in developer mode: the camera profiler mode and the ArgyllCMS
// folders it runs, the raw-decoding switches, the resource usage, the mouse-wheel zoom direction,
// the advanced colour correction controls, highlight recovery and the OpenCL memory saver. The
// wheel and colour-control switches are written at every toggle (Cancel keeps them); the rest
// when the dialog applies. An empty ArgyllCMS folder stays empty and stands for Debian's argyll,
// which the fields show as their placeholders. GUI thread.
class DevelPrefs : public PreferencesPage, private Ui::DevelPrefs
{
    Q_OBJECT

public:
    explicit DevelPrefs(QWidget *parent);

    void loadSettings() override;
    void saveSettings() override;

    QString binFolder() const { return m_binFolder; }
    QString refFolder() const { return m_refFolder; }

public slots:
    virtual void on_chkWheelUpZoomsIn_toggled(bool on);
    virtual void on_chkAdvancedColorCorrection_toggled(bool on);
    virtual void on_btnBin_clicked();
    virtual void on_btnRef_clicked();

private:
    QString m_binFolder;
    QString m_refFolder;
};
