#include "FolderPlatform.h"

#include "LinuxFolderPlatform.h"

namespace {

FolderPlatform *s_installed = nullptr;

} // namespace

FolderPlatform::~FolderPlatform() = default;

FolderPlatform &FolderPlatform::current()
{
    if (s_installed)
        return *s_installed;
    // Made on first use and kept: it caches the user's folders, which do not move during a run.
    static LinuxFolderPlatform s_system;
    return s_system;
}

void FolderPlatform::setCurrent(FolderPlatform *platform)
{
    s_installed = platform;
}
