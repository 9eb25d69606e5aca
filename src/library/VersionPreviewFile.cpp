// The version's preview cache file, beside its image in a hidden cache folder.
#include "VersionAsset.h"

#include "DbManager.h"
#include "MAssert.h"
#include "PathAsset.h"
#include "PathLock.h"

#include <QDir>

MString VersionAsset::getPreviewFileName(AssetPtr<PathAsset> folder)
{
    M_ASSERT(PathAsset::rwLock()->isHeld(), "You called getPreviewFileName without holding the s_rwlock");
    M_ASSERT(!folder.isNull() && folder->valid(), "Path invalid in get previewfilename");
    if (imageMaster().isNull())
        return MString();
    const MString real = DbManager::instance()->expandFilesystemPath(getID().database(), folder->getPath());
    const QString cache = real.qstring() + QStringLiteral("/.cache.noindex");
    // A folder that cannot be made is met by the writer of the file.
    if (!QDir(cache).exists())
        QDir().mkpath(cache);
    // A UUID text with folders in it names its file by its last part.
    const QString uuid = getUUID().qstring();
    return MString(cache + u'/' + uuid.mid(uuid.lastIndexOf(u'/') + 1) + QStringLiteral(".prv.noindex"));
}
