#pragma once

#include <QList>
#include <QString>

#include <utility>

class QFileInfo;

// Puts one image and its side files into the library folder for a folder import that copies or
// moves: the image, the sidecar named after its full name, the one named after its base name, the
// camera thumbnail, the sound file and the legacy sidecar, each under the image's library name.
// A taken name becomes "<base>_<n><suffix>" with the first free n, and the side files follow the
// image's name. A file that cannot be placed is asked about (Abort, Retry, Ignore) through the
// import problem message, so a worker thread calls it with no transaction open.
struct ImportPlacement
{
    // The placed image file; empty when the image was not placed.
    QString target;
    // A side or image file took a collision name.
    bool renamed = false;
    // The entry is left out: the image is gone from the source, was not placed, or the user
    // aborted the set.
    bool removed = false;
    // Each moved file's source and library path, in the order they were moved.
    QList<std::pair<QString, QString>> moved;

    // Places the set of file under the library path destination (whose folder exists).
    static ImportPlacement place(const QFileInfo &file, const QString &destination, bool move);
    // Moves the moved files back to their sources; the library paths that could not go back.
    QStringList moveBack() const;
};
