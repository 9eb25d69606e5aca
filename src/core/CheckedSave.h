#pragma once

class QByteArray;
class QSaveFile;
class QString;

// Finishing a QSaveFile so that a file is only ever replaced by a whole copy that reached the disk.
// QSaveFile::commit() flushes its write buffer while closing and renames the temporary file over
// the target even when that flush failed, and it ignores a failed fsync: on a full disk a file
// smaller than the write buffer is replaced by an empty one and the commit answers true. Every
// writer that replaces a file commits through here instead (decisions 615 and 3612).
namespace checkedsave {

// Flushes the open save file, checks its error state, syncs it to disk, then commits it. Any
// failure cancels the save: the target keeps its old bytes (or stays absent), no temporary file
// remains, and error holds the reason. The file must be open for writing.
bool commit(QSaveFile &file, QString &error);

// The checks of commit without its rename: flushes the open save file, checks its error state and
// syncs it to disk. On a failure the save is given up as commit gives it up, and error holds the
// reason; on success the file is ready for a rename that has nothing left to write. For a save file
// whose commit is made by Qt's own code (the settings file, whose QSettings commits it).
bool settle(QSaveFile &file, QString &error);

// Gives up the save: the target keeps its old bytes (or stays absent) and the temporary file is
// removed now, so that the space it held on a full disk is free again.
void discard(QSaveFile &file);

// Writes the bytes to the path through a QSaveFile and commits them as above.
bool writeWhole(const QString &path, const QByteArray &bytes, QString &error);

} // namespace checkedsave
