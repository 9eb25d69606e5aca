#pragma once

#include "ImportFileProblem.h"

#include <QByteArray>
#include <QList>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

// One file a folder walk lists. A name that is not valid UTF-8 (an old card's Latin-1 name) has
// no text path: such a file can be named to the user but not catalogued.
struct FolderEntry
{
    QByteArray rawPath;
    QString path;     // empty when the path is not valid UTF-8
    QString fileName; // the same; otherwise the name with its odd bytes as "\xNN"
    bool isText = false;
};

// Lists the readable files of a folder, and with recursion those of its folders at every depth,
// as the import walks them: hidden entries (a name beginning with ".") are neither listed nor
// walked into, symbolic links to files are listed and those to folders not followed, entries that
// are neither files nor folders (sockets, devices, broken links) are passed over, and the name
// filters (wildcards, letter case ignored; none lets every name through) apply to files. With
// chosen names only files of exactly those names are listed (letter case and every character
// count), as an import of files the user picked takes those and no others. A chosen name with a
// "/" is a path from the top folder (a copy run's pictures in the dated folders it made): once
// one is chosen, every file is chosen by its path from the top, so that a picture of the same
// name in another folder below is not taken with it.
//
// It reads the folders through the system's own listing, so that a name in another encoding is
// listed too (Qt's listings drop it) and the walk can say which files it could not take. One
// folder is open at a time; the folders still to walk wait as paths.
//
// The walk can stop after a number of entries and go on later from where it stopped, so one run
// of its user never reads a huge folder at once. Not thread-safe: one user at a time.
class FolderWalk
{
public:
    // What the walk did within its budget.
    enum class Step { File, End, Paused };

    FolderWalk(const QString &folder, const QStringList &nameFilters, bool recurse, const QStringList &chosen = {});
    ~FolderWalk();
    FolderWalk(const FolderWalk &) = delete;
    FolderWalk &operator=(const FolderWalk &) = delete;

    // Opens the folder; false when it is missing, not a folder or cannot be read.
    bool open();
    // Reads entries until the next listed file, at most budget of them (every entry the system
    // lists counts: files, folders and those passed over). Budget is lowered by what was read.
    // File with the entry, End when the walk is over, Paused when the budget ran out first.
    Step next(FolderEntry &entry, int &budget);
    // The same without taking the file: whether another one follows.
    Step peek(int &budget);
    // Folders below the top that could not be read, in walking order.
    const QList<ImportFileProblem> &problems() const { return m_problems; }

    // A name as text: itself when it is valid UTF-8, else with each byte that is not as "\xNN".
    static QString displayName(const QByteArray &bytes);

private:
    struct Directory;

    bool openDirectory(const QByteArray &path, bool top);
    bool matchesFilters(const QString &name, const QString &path) const;
    // The kind of an entry of the open folder: 1 file, 2 folder, 0 anything else.
    int kindOf(const QByteArray &path, unsigned char type) const;

    QByteArray m_top;
    bool m_recurse;
    QList<QRegularExpression> m_filters;
    QSet<QString> m_chosen;
    bool m_chosenByPath = false;
    std::unique_ptr<Directory> m_open;
    QList<QByteArray> m_pending;
    QList<ImportFileProblem> m_problems;
    bool m_havePeeked = false;
    FolderEntry m_peeked;
};
