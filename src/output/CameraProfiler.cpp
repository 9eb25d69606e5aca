/*
 * Renders a version to a TIFF that profiling tools can read, and gives derived classes the file
 * naming and progress reporting they share. saveProfileImage() settles the folder first, then
 * waits for the version, takes its tile stack and waits for a TIFF output fed from it. Each
 * failure on the way ends in an empty path.
 */
#include "CameraProfiler.h"

#include "Globals.h"
#include "ImageMasterAsset.h"
#include "TileStack.h"
#include "TiffOutputAsset.h"
#include "VersionAsset.h"

#include <QDir>
#include <QFileInfo>
#include <QtDebug>

CameraProfiler::~CameraProfiler() = default;

bool CameraProfiler::report(int done, int steps, const QString &step) const
{
    return !m_progress || m_progress(done, steps, step);
}

QString CameraProfiler::baseNameFor(const AssetPtr<VersionAsset> &version)
{
    if (!version.isNull()) {
        const AssetPtr<ImageMasterAsset> master = version->imageMaster();
        if (!master.isNull()) {
            // Only the last suffix goes: "shot.01.tif" gives "shot.01".
            const QString name = QFileInfo(QString(master->filePathName())).completeBaseName();
            if (!name.isEmpty())
                return name;
        }
    }
    return QStringLiteral("Chart");
}

QString CameraProfiler::saveProfileImage(const AssetPtr<VersionAsset> &version, QString folder)
{
    if (version.isNull())
        return QString();
    // A folder that is missing is not created but replaced by the user home; only the subfolder
    // below is made.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = globals ? QString(globals->getUserHome()) : QString();
    if (folder.isEmpty()) {
        qDebug() << "CameraProfiler: no folder for the profile image";
        return QString();
    }
    QDir base(folder);
    const QString imagesName = QStringLiteral("Profile Images");
    if (!base.mkpath(imagesName)) {
        qDebug() << "CameraProfiler: cannot make" << base.filePath(imagesName);
        return QString();
    }
    AutoUser user;
    // The stack is asked for only after this wait has succeeded; any result but 0 counts as
    // failure.
    if (version->waitBlock(user) != 0)
        return QString();
    const AssetPtr<TileStack> stack = version->tileStack(0, true);
    if (stack.isNull() || stack->size().isEmpty()) {
        qDebug() << "CameraProfiler: the version has no image to profile";
        return QString();
    }
    const QString target = QDir(base.filePath(imagesName)).filePath(baseNameFor(version) + QStringLiteral(".tif"));
    AssetPtr<TiffOutputAsset> output(new TiffOutputAsset(BaseAssetPtr()));
    output->setImage(stack);
    output->set16Bit(true);
    output->setEmbedCopyright(false);
    output->setFilename(MString(target));
    // Never over an earlier image: the output takes the next free name and says which.
    output->setOverwrite(false);
    if (output->waitBlock(user) != 0) {
        qDebug() << "CameraProfiler: the profile image could not be written to" << target;
        return QString();
    }
    // The name is read back from the output, since it may differ from the target when that was
    // taken.
    return QString(output->filename());
}
