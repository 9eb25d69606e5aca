#pragma once

#include "AssetPtr.h"
#include "HotSettingsFollower.h"

#include <QFileInfo>
#include <QItemSelection>
#include <QList>
#include <QWidget>

class MLabel;
class QButtonGroup;
class QCheckBox;
class QDoubleSpinBox;
class QFileSystemModel;
class QLineEdit;
class QListView;
class QPushButton;
class QRadioButton;
class QSlider;
class Settings;
class SplineWidget;
class VersionAsset;

// The camera profiling tab of the developer panel, in camera profiler mode: the equalizer switch
// and the RAW exposure of the hot version's main layer, the custom input profile switch with the
// profile's name, and the profiles the profiler generated, one click each to use. Every edit is
// one undoable settings change; the panel refreshes from the settings notice that follows.
class CameraProfilingWidget : public QWidget
{
    Q_OBJECT

public:
    explicit CameraProfilingWidget(QWidget *parent = nullptr);
    ~CameraProfilingWidget() override;

    QFileSystemModel *profilesModel() const { return m_pProfilesModel; }
    SplineWidget *splinePopout() const { return m_pSplinePopout; }

public slots:
    void hotnessChanged(AssetPtr<VersionAsset> newhot);
    void on_chkEqualizer_toggled(bool bChecked);
    void on_sldrExposure_valueChanged(int nValue);
    void on_spinExposure_valueChanged(double d);
    void on_lblRawExposure_doubleClicked();
    void on_btnSplinePopout_clicked();
    void generatedProfiles_selectionChanged(const QItemSelection &selected, const QItemSelection &deselected);
    void on_chkInputProfile_toggled(bool bChecked);

private:
    void buildForm();
    void updateUi(Settings *settings);
    void blockControlSignals(bool block);
    void postSettings(Settings *change, const QString &caption);
    void updateSplineData() {}

    HotSettingsFollower m_follower;
    QList<QWidget *> m_controls;
    SplineWidget *m_pSplinePopout = nullptr;
    QFileSystemModel *m_pProfilesModel = nullptr;
    QFileInfo m_inputProfile;

    QCheckBox *m_chkInputProfile = nullptr;
    QLineEdit *m_txtInputProfile = nullptr;
    QListView *m_lstGeneratedProfiles = nullptr;
    QCheckBox *m_chkEqualizer = nullptr;
    MLabel *m_lblRawExposure = nullptr;
    QSlider *m_sldrExposure = nullptr;
    QDoubleSpinBox *m_spinExposure = nullptr;
    SplineWidget *m_splineWidget = nullptr;
    QRadioButton *m_radEqualizer = nullptr;
    QRadioButton *m_radCustomSpline = nullptr;
    QPushButton *m_btnSplinePopout = nullptr;
    QLineEdit *m_txtSplineIn = nullptr;
    QLineEdit *m_txtSplineOut = nullptr;
    QButtonGroup *m_splineGroup = nullptr;
};
