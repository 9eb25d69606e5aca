#pragma once

#include <QByteArray>
#include <QString>

// The names of an image's two sidecars and their writing. Writers write the file readers read:
// of the two letter cases, the one that exists (the lower-case one when both do), else a new
// lower-case name.
namespace sidecars {

// The program's own sidecar: the image path with ".xmp", else with ".XMP" when only that exists.
QString ownSidecarPath(const QString &imagePath);
// Other software's sidecar: the image's folder, its name up to the last "." and ".xmp", else the
// same with ".XMP" when only that exists. That name belongs to a camera raw file, as other
// programs read it: a rendered file (JPEG, TIFF) beside a raw of the same name (a camera's
// RAW+JPEG pair) keeps its standard metadata under its own full name with ".xmp", the file the
// program's own sidecar has (decision 3652).
QString standardSidecarPath(const QString &imagePath);
// The standard sidecar when it exists; empty otherwise.
QString existingStandardSidecar(const QString &imagePath);
// True when a camera raw file of the image's folder has the image's name up to its last "."
// (and is not the image itself).
bool hasRawNamesake(const QString &imagePath);

// Reads a sidecar whole, as a file from outside is read (outsidefile::readWhole): only a regular
// file of at most the packet limit (xmppacket::kMaxBytes). False, logged, with the reason (the
// system's text, "not a regular file", "larger than 16 MiB") when it cannot be read.
bool readSidecar(const QString &path, QByteArray &bytes, QString &error);
// Replaces or creates the sidecar in one step (QSaveFile): a failure leaves the old file, or no
// file, as it was. The file watcher ignores the sidecar around the commit, so that the program's
// own write is not taken for an outside change. An existing sidecar that is read-only is refused.
// False with the error text when nothing was written.
bool commitSidecar(const QString &path, const QByteArray &bytes, QString &error);

// Tells the user that the sidecar cannot be written because its content is refused (damaged, in
// another encoding, with a DOCTYPE): once per sidecar and run, since every later change tries the
// write again and would say the same.
void tellRefusedOnce(const QString &path, const QString &reason);

} // namespace sidecars
