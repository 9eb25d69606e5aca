#pragma once

class QIcon;

// The folder tree's four built-in icons, made on the first request and kept for the process;
// items point at them without owning them. Each is drawn at 16 and 32 pixels, so it stays sharp
// at device pixel ratio 2. GUI thread only.
namespace FolderTreeIcons {

const QIcon *folderLocked();
const QIcon *folderClosed();
const QIcon *folderOpen();
const QIcon *fileNormal();

} // namespace FolderTreeIcons
