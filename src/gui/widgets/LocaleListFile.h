#pragma once

#include <QStringList>

// The small per-language list files of the user home ("locale/<code>/cropsize.txt",
// "locale/<code>/printFixedSizes.txt"): UTF-8 text, one entry a line, read by the panels and pages
// that offer them and written whole. GUI thread.
namespace localelist {

// The file of that name for the current interface language ("en" when the language is unknown).
QString path(const QString &fileName);

// The lines of the file that are not blank, in order. False, with none read, when the file is
// missing (silently) or cannot be read (logged "Couldn't open %s for reading"), which includes a
// path that is not a regular file and a file above 1 MiB, far more than such a list holds.
bool readLines(const QString &path, QStringList &lines);

// Writes the lines, each ended by "\n", as UTF-8 through a save file, making the folder when it is
// missing. On failure the old file stays whole, error says why and the log has "Couldn't open %s
// for writing".
bool writeLines(const QString &path, const QStringList &lines, QString &error);

} // namespace localelist
