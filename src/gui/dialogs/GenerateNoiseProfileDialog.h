#pragma once

#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class GenerateNoiseProfileDialog;
}

// Asks where a new noise profile of the hot version is to be saved and whether it is built from
// the image itself or from a shot of a calibration chart. The proposal is the user's "Quietrix"
// folder and the camera's default profile name, or a name the user is asked for. It builds
// nothing: the caller reads fromChart() and profilePath() after an accepted exec() and checks
// the path itself. With no hot version it tells so and exec() answers rejected without showing
// anything. Questions go through the prompter. GUI thread.
class GenerateNoiseProfileDialog : public QDialog
{
    Q_OBJECT

public:
    explicit GenerateNoiseProfileDialog(QWidget *parent = nullptr);
    ~GenerateNoiseProfileDialog() override;

    // Rejected at once, without showing, when there was no hot version.
    int exec() override;

    bool fromChart() const { return m_fromChart; }
    QString profilePath() const;
    QString profileName() const { return m_profileName; }

    // The user's "Quietrix" folder, with a trailing "/".
    static QString profileFolder();
    // The folder followed by the name, with ".mzp" added unless its last extension is exactly
    // "mzp"; the folder alone for an empty name.
    static QString proposedPath(const QString &folder, const QString &name);

public slots:
    void browseForFile();
    void generateFromChart();
    void generateFromImage();

private:
    void init();
    void accepting(bool chart);

    std::unique_ptr<Ui::GenerateNoiseProfileDialog> m_ui;
    bool m_fromChart = false;
    QString m_profileName;
    bool m_noImage = false;
};
