#pragma once

class QByteArray;
class QString;

// Writes a file of the cache that the program can make again from its source (a version's
// preview), so that the file at the path is only ever whole: a new file is written unnamed in
// its folder and linked under its name once all its bytes are written, with no sync to disk;
// a file that replaces one goes through the checked save (written beside, synced, renamed).
//
// A kill at any moment leaves either no file or the whole file, since the bytes of a linked file
// are the kernel's already. A power failure may leave a new file short or empty (its bytes not
// yet on the disk), which a reader takes for an unreadable cache file; so a cache whose files
// the program cannot tell from their source being gone must not be written here.
namespace cachefile {

// The bytes at the path: true when they are there whole; otherwise false with the system's
// reason, the path left as it was (absent, or with its old bytes).
bool write(const QString &path, const QByteArray &bytes, QString &error);

} // namespace cachefile
