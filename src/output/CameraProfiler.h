#pragma once

#include "AssetPtr.h"

#include <QString>

#include <functional>

class VersionAsset;

// Makes a camera's input profile from a shot of a colour chart. The base renders the shot as
// the profiling tools read it; the kinds run the tools. GUI thread: the rendering blocks on the
// version's assets, which the workers compute.
class CameraProfiler
{
public:
    // Told before each step of a run with the steps done so far, their number and what comes
    // next; answering false cancels the run. Without one the run goes to its end.
    using Progress = std::function<bool(int done, int steps, const QString &step)>;

    CameraProfiler() = default;
    virtual ~CameraProfiler();
    CameraProfiler(const CameraProfiler &) = delete;
    CameraProfiler &operator=(const CameraProfiler &) = delete;

    // The version's developed image at full size as a 16-bit RGB TIFF in the "Profile Images"
    // folder (made when missing) under the folder, or under the user home when the folder is
    // empty or does not exist. The file is named after the master file and never replaces one
    // that is there. The path written, or an empty text when the image could not be rendered or
    // written (nothing is left behind then).
    QString saveProfileImage(const AssetPtr<VersionAsset> &version, QString folder);

    // Profiles the version's shot of the chart; the path of the profile written, or a null text
    // when the chart image could not be saved or the run was cancelled. Failures of the tools
    // are thrown as MError (eProfiling).
    virtual QString createProfile(const AssetPtr<VersionAsset> &version) = 0;

    void setProgress(Progress progress) { m_progress = std::move(progress); }

protected:
    // Tells the progress; false when the run is to stop.
    bool report(int done, int steps, const QString &step) const;
    // The base name of the files made for the version: its master file's, else "Chart".
    static QString baseNameFor(const AssetPtr<VersionAsset> &version);

private:
    Progress m_progress;
};
