/*
 * Rejects folders and sidecars before asking the reader factory, which gets only the file name,
 * without its folder.
 */
#include "SupportedFiles.h"

#include "CameraReaderFactory.h"

bool supportedImageExtension(const QFileInfo &info)
{
    if (info.isDir())
        return false;
    const QString suffix = info.suffix().toUpper();
    if (suffix == QLatin1String("XMP") || suffix == QLatin1String("MIB"))
        return false;
    return CameraReaderFactory::supportedExtension(MString(info.fileName()));
}
