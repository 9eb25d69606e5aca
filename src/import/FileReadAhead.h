#pragma once

#include "ExifAsset.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <future>
#include <map>
#include <optional>

// Reads the metadata and embedded thumbnails of a pass's files on worker threads while the pass
// catalogues the files before them one at a time. Each file is read through a reader of its own,
// as its master's EXIF and thumbnail assets would read it, so the pass hands the results to those
// assets instead of reading the file on the catalog's writer. A read is only taken for the same
// file, unchanged since it was read; anything else is read by the assets as before.
class FileReadAhead
{
public:
    struct Read
    {
        ExifFileRead exif;
        // The reader's thumbnail, else its preview; empty when it has neither.
        QByteArray thumbnail;
    };

    FileReadAhead() = default;
    // Starts the reads of the files (absolute paths), a few at a time, in order.
    explicit FileReadAhead(const QStringList &paths);
    // Waits for the reads still running: none outlives its owner.
    ~FileReadAhead();
    FileReadAhead(const FileReadAhead &) = delete;
    FileReadAhead &operator=(const FileReadAhead &) = delete;

    // The read of the file, waited for; none when it was not among the paths, was taken already,
    // failed, or the file's size or time changed since. An untouched file reads as its assets read
    // it, so only an identical file's read is handed over.
    std::optional<Read> take(const QString &path);
    // Starts the reads of the files not read or being read yet, after those started before.
    void add(const QStringList &paths);
    // Lets go of the reads of files not among the paths (waiting for those still running).
    void keepOnly(const QStringList &paths);
    // Whether the file is being read or its read waits to be taken.
    bool holds(const QString &path) const { return m_pending.count(path) != 0; }

    // The read of one file as the assets would read it, on the calling thread; none when no
    // reader opens it or it has no metadata.
    static std::optional<Read> readFile(const QString &path);

private:
    struct Pending
    {
        std::future<std::optional<Read>> read;
        qint64 size = -1;
        QDateTime modified;
    };
    std::map<QString, Pending> m_pending;
};
