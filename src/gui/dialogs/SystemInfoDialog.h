#pragma once

#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class SystemInfoDialog;
}

// The report for support requests: versions, folders, threads and memory, the machine and the
// loaded plug-ins, as plain text in a fixed-pitch font; and the licence agreement and the legal
// notices of the system home's "EULAs" in the same text area. It reads and changes nothing else.
// GUI thread.
class SystemInfoDialog : public QDialog
{
    Q_OBJECT

public:
    // The machine's facts as the report shows them. Read from uname, the cpufreq files of sysfs,
    // else /proc/cpuinfo, and the DMI product name.
    struct Machine
    {
        QString osVersion = QStringLiteral("Unknown");
        QString architecture = QStringLiteral("Unknown");
        int nominalMHz = 0; // 0: unknown
        int currentMHz = 0;
        QString model = QStringLiteral("Unknown");
        QString machineClass = QStringLiteral("Unknown");
    };

    explicit SystemInfoDialog(QWidget *parent = nullptr);
    ~SystemInfoDialog() override;

    QString report() const { return m_info; }
    // What the text area shows, as plain text.
    QString shownText() const;

    // The machine's facts; the cpufreq, cpuinfo and DMI files are read under the root given
    // ("/" in the program, a fixture folder in tests).
    static Machine readMachine(const QString &root = QStringLiteral("/"));
    // "1000 MHz" up to 1000, "1.001 GHz" above; "Unknown" for 0.
    static QString speedText(int megahertz);
    // Tests read the machine's files under another root.
    static void setMachineRoot(const QString &root);

    // The plug-in section of the report.
    static QString pluginInfo(const QString &userHome, const QString &systemHome);

public slots:
    void sysInfoClicked();
    void licenseClicked();
    void legalClicked();

private:
    void addMachineInfo();
    void showDocument(const QString &path);

    std::unique_ptr<Ui::SystemInfoDialog> m_ui;
    QString m_info;
};
