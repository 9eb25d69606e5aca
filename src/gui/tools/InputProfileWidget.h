#pragma once

#include "AssetPtr.h"
#include "HotSettingsFollower.h"

#include <QList>
#include <QWidget>

class CIconButton;
class QCheckBox;
class QComboBox;
class QFileSystemModel;
class Settings;
class VersionAsset;

// The colour-management form's custom input profile: a switch and a list of the ICC profiles in
// the user's "User Profiles" folder for the hot version's main layer, and a button that adds a
// profile from anywhere (checked to be an ICC profile, copied into the folder under a free name,
// then chosen). Each change is one undoable settings command. Only the user's own acts post
// one: the list follows the folder by itself, and filling or refreshing it posts nothing.
class InputProfileWidget : public QWidget
{
    Q_OBJECT

public:
    explicit InputProfileWidget(QWidget *parent = nullptr);

    QComboBox *profiles() const { return m_cbbProfiles; }
    QFileSystemModel *profilesModel() const { return m_model; }

    // Makes the factory of the tool forms build this panel for "InputProfileWidget".
    static void registerWithFormFactory();

public slots:
    void hotnessChanged(AssetPtr<VersionAsset> version);
    void on_btnChoose_clicked();
    void on_chkInputProfile_toggled(bool on);
    // The user picked an entry of the list.
    void profileActivated(int index);

private:
    void updateUi(Settings *settings);
    void blockControlSignals(bool block);
    // Makes the entry of the shown profile current, ignoring case; none when it is not listed.
    void selectShownProfile();
    void setProfile(const QString &name);
    void postSettings(Settings *change, const QString &caption);

    HotSettingsFollower m_follower;
    QFileSystemModel *m_model = nullptr;
    QCheckBox *m_chkInputProfile = nullptr;
    QComboBox *m_cbbProfiles = nullptr;
    CIconButton *m_btnChoose = nullptr;
    QList<QWidget *> m_controls;
    // The profile name of the settings last shown.
    QString m_shownProfile;
};
