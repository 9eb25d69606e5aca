#pragma once

#include "MString.h"
#include "PreferencesPage.h"
#include "ui_ColorPreferencesWidget.h"

// The Color Management page: the monitor profile ("System Default", the display's own profile,
// or a file) and the profiles assumed for JPEG and TIFF files that carry none. Choices stay on
// the page until it saves; saving stores all four values and has the open image views redraw
// once for each of the three profiles that changed.
//
// A default profile chosen in the system home's "Profiles" folder is stored by name, one chosen
// anywhere else by its full path, which the colour manager takes as given. GUI thread.
class ColorPreferencesWidget : public PreferencesPage, public Ui::ColorPreferencesWidget
{
    Q_OBJECT

public:
    ColorPreferencesWidget(QWidget *parent, const char *name, Qt::WindowFlags flags);

    void loadSettings() override;
    void saveSettings() override;
    void updateUi();

    const MString &monitorProfilePath() const { return m_monitorProfile; }

public slots:
    virtual void resetProfile();
    virtual void resetJpegProfile();
    virtual void resetTiffProfile();
    virtual void selectProfile();
    virtual void selectJPEGProfile();
    virtual void selectTIFFProfile();
    void on_chkSystemDefault_toggled(bool on);

private:
    void showMonitorProfile();
    // The file chosen, or empty when the chooser was cancelled, the file is missing (after the
    // message) or refused by the test (after the message of that heading).
    QString chooseProfile(const QString &caption, const QString &start, const QString &filter,
                          bool (*valid)(const QString &), const QString &refusedHeading, bool &missing);
    void selectDefault(QLabel *label, const QString &caption);

    MString m_monitorProfile;
    bool m_systemDefault = false;
};
