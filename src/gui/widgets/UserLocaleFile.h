#pragma once

#include <QString>

// The per-language files of the user home ("<user home>/locale/<language code>/<name>"), which
// the managers of keywords, keyword sets and metadata sets read once and write back, and what
// happens to such a file that exists but cannot be read.
namespace userlocalefile {

// The file of that name for the interface language; empty without globals.
QString path(const QString &name);

// A free name beside the file: "<file>.unreadable", then "<file>.unreadable-2" and on.
QString asideName(const QString &file);

// Renames the unreadable file to its aside name and tells the user through the prompter: the
// kept text (%1 the file, %2 the kept copy) when the rename worked, the blocked text (%1 the
// file) when it did not. Answers whether the file was moved; when it was not, the caller must
// not write over it.
bool keepAside(const QString &file, const QString &title, const QString &kept, const QString &blocked);

} // namespace userlocalefile
