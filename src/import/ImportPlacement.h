#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

class QFileInfo;

// Puts one image and its side files into the library folder for a folder import that copies or
// moves: the image, the sidecar named after its full name, the one named after its base name, the
// camera thumbnail, the sound file and the legacy sidecar, all under one library base name that
// no file of such a set uses yet, each with its own extension (the image keeps the source's).
//
// The name is chosen first (libraryName) and recorded by the caller; place then puts the files
// exactly there, each a complete file on the disk before it has its name, and never over anything.
// A set whose place was recorded before an interruption is taken up where it stands: what is
// already at its library name counts as placed. A file that cannot be placed is asked about
// (Abort, Retry, Ignore) through the import problem message, so a worker thread calls it, with
// beforeQuestion closing whatever it must not hold while the user answers.
struct ImportPlacement
{
    // The placed image file; empty when the image was not placed.
    QString target;
    // The entry is left out: the image is gone from the source, was not placed, or the user
    // aborted the set; reason says why.
    bool removed = false;
    QString reason;
    // The image's library name was taken since it was chosen: nothing was placed, and the set
    // needs a new name.
    bool taken = false;
    // Each placed file's source and library path, in the order they were placed, and whether they
    // were moved (else copied).
    QList<std::pair<QString, QString>> placed;
    bool moving = false;

    // The name the file's set takes in the library folder: base (a template's result or the file's
    // own base name) without a trailing copy of the file's extension and without leading dots,
    // then a counter when the name is taken by any file of such a set on the disk or by a path in
    // promised, then the file's own extension; within 255 bytes with its longest side file.
    static QString libraryName(const QFileInfo &file, const QString &folder, const QString &base,
                               const QSet<QString> &promised = {});
    // The set's files that are in the source folder, image first, each with its library path
    // when the image goes to planned.
    static QList<std::pair<QString, QString>> members(const QFileInfo &file, const QString &planned);
    // Places the set of file at planned, the library path of its image (whose folder exists).
    // The library paths in placed are files the caller has put there already. With resumed,
    // files found at their library names are taken as placed by an earlier run, which may also
    // have left a copy's temporaries.
    static ImportPlacement place(const QFileInfo &file, const QString &planned, bool move, bool resumed,
                                 const QSet<QString> &placed = {}, const std::function<void()> &beforeQuestion = {});
    // Takes the placed files out of the library again, for an entry that is left out: moved ones
    // back to their sources, copies removed. The library paths that could not go.
    QStringList takeBack() const;
    // Puts what an interrupted run placed for the file at planned (the real library path of its
    // image) back beside it, for an entry dropped before its file was catalogued: a library file
    // whose source name is free moves there, one beside an identical source goes, and a cut-short
    // copy's temporaries go. False, with the files left where they are, when a set's file cannot
    // go back (its source name holds other bytes, or the move failed).
    static bool putBack(const QFileInfo &file, const QString &planned);
};

// Lets the catalog put back what an import placed for an entry it drops
// (CatalogHooks::setPlacedFilesReturn); the start-up installs it before any catalog opens.
void installImportPlacementReturn();
