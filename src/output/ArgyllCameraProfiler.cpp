#include "ArgyllCameraProfiler.h"

#include "CheckedSave.h"
#include "Globals.h"
#include "MError.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtDebug>

namespace {

const QString kSystemBin = QStringLiteral("/usr/bin");
const QString kSystemRef = QStringLiteral("/usr/share/color/argyll/ref");

QString tr(const char *text)
{
    return QCoreApplication::translate("ArgyllCameraProfiler", text);
}

// Copies the file to the target through a complete, synced replacement.
void placeFile(const QString &source, const QString &target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        THROW_MERROR(QStringLiteral("Cannot read %1: %2").arg(source, in.errorString()), MError::eProfiling);
    const QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError)
        THROW_MERROR(QStringLiteral("Cannot read %1: %2").arg(source, in.errorString()), MError::eProfiling);
    QString error;
    if (!checkedsave::writeWhole(target, bytes, error))
        THROW_MERROR(QStringLiteral("Cannot write %1: %2").arg(target, error), MError::eProfiling);
}

} // namespace

QString ArgyllCameraProfiler::systemBinFolder()
{
    return kSystemBin;
}

QString ArgyllCameraProfiler::systemRefFolder()
{
    return kSystemRef;
}

ArgyllCameraProfiler::ArgyllCameraProfiler(QString binPath, QString refPath)
    : m_binPath(binPath.isEmpty() ? kSystemBin : binPath), m_refPath(refPath.isEmpty() ? kSystemRef : refPath)
{
    if (!QFileInfo(m_binPath).isDir())
        THROW_MERROR(QStringLiteral("Invalid Argyll bin folder: %1").arg(binPath), MError::eProfiling);
    for (const QString &tool : {QStringLiteral("scanin"), QStringLiteral("colprof")}) {
        const QFileInfo info(toolPath(tool));
        if (!info.isFile() || !info.isExecutable())
            THROW_MERROR(QStringLiteral("Argyll '%1' not found or not executable.").arg(tool), MError::eProfiling);
    }
    if (!QFileInfo(m_refPath).isDir())
        THROW_MERROR(QStringLiteral("Invalid Argyll ref folder: %1").arg(refPath), MError::eProfiling);
}

ArgyllCameraProfiler::~ArgyllCameraProfiler() = default;

QString ArgyllCameraProfiler::chartName(eChartType type)
{
    return type == eColorCheckerSG ? QStringLiteral("ColorCheckerSG") : QStringLiteral("ColorChecker");
}

QString ArgyllCameraProfiler::toolPath(const QString &tool) const
{
    return QDir(m_binPath).filePath(tool);
}

QString ArgyllCameraProfiler::profileFolder() const
{
    if (!m_profileFolder.isEmpty())
        return m_profileFolder;
    const QString home = globals ? QString(globals->getUserHome()) : QString();
    return home.isEmpty() ? QString() : QDir(home).filePath(QStringLiteral("Camera Profiles"));
}

bool ArgyllCameraProfiler::runTool(const QString &tool, const QStringList &arguments, const QString &folder, int done,
                                   int steps, const QString &step)
{
    if (!report(done, steps, step))
        return false;
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(toolPath(tool), arguments);
    if (!process.waitForStarted(10000))
        THROW_MERROR(QStringLiteral("Argyll '%1' could not be started: %2").arg(tool, process.errorString()),
                     MError::eProfiling);
    QElapsedTimer clock;
    clock.start();
    // Short waits, so that the progress can repaint and cancel between them.
    while (!process.waitForFinished(100)) {
        if (process.state() == QProcess::NotRunning)
            break;
        if (!report(done, steps, step)) {
            process.kill();
            process.waitForFinished(5000);
            return false;
        }
        if (clock.elapsed() > kToolTimeoutMs) {
            process.kill();
            process.waitForFinished(5000);
            THROW_MERROR(QStringLiteral("Argyll '%1' did not finish within %2 s.").arg(tool).arg(kToolTimeoutMs / 1000),
                         MError::eProfiling);
        }
    }
    const QString output = QString::fromLocal8Bit(process.readAll()).trimmed();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        THROW_MERROR(QStringLiteral("Argyll '%1' failed (exit code %2): %3").arg(tool).arg(process.exitCode()).arg(output),
                     MError::eProfiling);
    return true;
}

QString ArgyllCameraProfiler::createProfile(const AssetPtr<VersionAsset> &version)
{
    const QString chart = chartName(m_chartType);
    const QDir ref(m_refPath);
    const QString cht = ref.filePath(chart + QStringLiteral(".cht"));
    const QString cie = ref.filePath(chart + QStringLiteral(".cie"));
    for (const QString &file : {cht, cie})
        if (!QFileInfo(file).isFile())
            THROW_MERROR(QStringLiteral("Argyll reference file not found: %1").arg(file), MError::eProfiling);
    const QString destination = profileFolder();
    if (destination.isEmpty() || !QDir().mkpath(destination))
        THROW_MERROR(QStringLiteral("Cannot make the profile folder %1").arg(destination), MError::eProfiling);

    constexpr int kSteps = 3;
    QTemporaryDir work;
    if (!work.isValid())
        THROW_MERROR(QStringLiteral("No temporary folder for profiling: %1").arg(work.errorString()), MError::eProfiling);
    if (!report(0, kSteps, tr("Saving the chart image")))
        return QString();
    const QString image = saveProfileImage(version, work.path());
    if (image.isEmpty())
        return QString();
    // The tools name their outputs after their input: chart.ti3, then chart.icc.
    const QString chartImage = QDir(work.path()).filePath(QStringLiteral("chart.tif"));
    if (!QFile::rename(image, chartImage))
        THROW_MERROR(QStringLiteral("Cannot move the chart image %1").arg(image), MError::eProfiling);

    if (!runTool(QStringLiteral("scanin"), {QStringLiteral("-v"), chartImage, cht, cie}, work.path(), 1, kSteps,
                 tr("Reading the chart")))
        return QString();
    const QString name = baseNameFor(version);
    const QString description = QStringLiteral("%1 %2").arg(name, chart);
    if (!runTool(QStringLiteral("colprof"),
                 {QStringLiteral("-v"), QStringLiteral("-qm"), QStringLiteral("-as"), QStringLiteral("-D"), description,
                  QStringLiteral("-O"), QStringLiteral("chart.icc"), QStringLiteral("chart")},
                 work.path(), 2, kSteps, tr("Making the profile")))
        return QString();
    const QString madeProfile = QDir(work.path()).filePath(QStringLiteral("chart.icc"));
    if (!QFileInfo(madeProfile).isFile())
        THROW_MERROR(QStringLiteral("Argyll 'colprof' wrote no profile"), MError::eProfiling);

    const QString profile = QDir(destination).filePath(description + QStringLiteral(".icc"));
    const QString readings = QDir(destination).filePath(description + QStringLiteral(".ti3"));
    const bool hadReadings = QFileInfo::exists(readings);
    placeFile(QDir(work.path()).filePath(QStringLiteral("chart.ti3")), readings);
    try {
        placeFile(madeProfile, profile);
    } catch (const MError &) {
        // The readings alone would pass for a finished run.
        if (!hadReadings)
            QFile::remove(readings);
        throw;
    }
    report(kSteps, kSteps, QString());
    return profile;
}
