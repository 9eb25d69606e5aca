#pragma once

#include "CameraProfiler.h"

#include <QStringList>

// The camera profiler over ArgyllCMS: scanin reads the patches of the chart image against the
// chart's recognition template (.cht) and reference values (.cie), colprof fits a shaper and
// matrix profile to them. The tools run as programs with argument lists, one after the other,
// each waited for; the profile and the patch readings (.ti3) are made in a private temporary
// folder and moved into the profile folder only when the run succeeded, so a failed run leaves
// nothing. GUI thread.
class ArgyllCameraProfiler : public CameraProfiler
{
public:
    enum eChartType : int { eColorChecker = 0, eColorCheckerSG = 1 };

    // How long one tool may run before the run fails.
    static constexpr int kToolTimeoutMs = 120000;

    // The folder of the tools and that of the chart reference files. Throws MError (eProfiling)
    // with "Invalid Argyll bin folder: %1" or "Invalid Argyll ref folder: %1" for a folder that
    // does not exist, and "Argyll '%1' not found or not executable." for scanin or colprof. An
    // empty bin folder stands for the system's ArgyllCMS (/usr/bin) and an empty ref folder for
    // its reference files (/usr/share/color/argyll/ref).
    ArgyllCameraProfiler(QString binPath, QString refPath);
    // The folders an empty bin or ref folder stands for: Debian's argyll.
    static QString systemBinFolder();
    static QString systemRefFolder();
    ~ArgyllCameraProfiler() override;

    void setChartType(ArgyllCameraProfiler::eChartType type) { m_chartType = type; }
    ArgyllCameraProfiler::eChartType chartType() const { return m_chartType; }

    // The profile goes to the "Camera Profiles" folder under the user home, named after the
    // master file and the chart ("<name> ColorChecker.icc"), beside its readings (".ti3"); an
    // existing profile of that name is replaced only by a complete one.
    QString createProfile(const AssetPtr<VersionAsset> &version) override;
    // Where profiles go; the user home's "Camera Profiles" unless set.
    QString profileFolder() const;
    void setProfileFolder(const QString &folder) { m_profileFolder = folder; }

    QString binPath() const { return m_binPath; }
    QString refPath() const { return m_refPath; }
    // The chart's file base name in the ref folder: "ColorChecker" or "ColorCheckerSG".
    static QString chartName(ArgyllCameraProfiler::eChartType type);

private:
    // Runs the tool of the bin folder in the folder with the arguments and waits for it; throws
    // MError (eProfiling) with its output when it fails. False when the progress cancelled it.
    bool runTool(const QString &tool, const QStringList &arguments, const QString &folder, int done, int steps,
                 const QString &step);
    QString toolPath(const QString &tool) const;

    QString m_binPath;
    QString m_refPath;
    QString m_profileFolder;
    eChartType m_chartType = eColorChecker;
};
