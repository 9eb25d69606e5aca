#pragma once

#include "CameraReader.h"
#include "ExifAsset.h"
#include "FirstSettings.h"
#include "MasterFileTable.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <future>
#include <map>
#include <memory>
#include <optional>
#include <vector>

// Reads what a pass needs of its files on worker threads while the pass catalogues the files
// before them one at a time: their facts for the catalog's rows (dates, a uuid), their metadata
// and embedded thumbnails, and, given what the job makes first settings from, their new version's
// settings. Each file is read through a reader of its own, as its master's EXIF and thumbnail
// assets would read it, so the pass hands the results to the master and its assets instead of
// reading the file on the catalog's writer. A read is only taken for the same file, and its
// sidecars, unchanged since it was read; anything else is read by the assets as before.
struct FileRead
{
    MasterFileFacts facts;
    ExifFileRead exif;
    // The reader's thumbnail, else its preview; empty when it has neither.
    QByteArray thumbnail;
    // None without a basis, or for a file whose defaults are not the basis's.
    std::optional<FirstSettingsMade> first;
    // The reader it was read through, set up from its EXIF list and turned as the list says, for
    // the master's reader asset to take.
    std::unique_ptr<CameraReader> reader;
};

class FileReadAhead
{
public:
    using Read = FileRead;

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
    // Starts the reads of the files not read or being read yet, after those started before; with
    // a basis they make their first settings too.
    void add(const QStringList &paths, std::shared_ptr<const FirstSettingsBasis> basis = {});
    // Lets go of the reads of files not among the paths (waiting for those still running).
    void keepOnly(const QStringList &paths);
    // Whether the file is being read or its read waits to be taken.
    bool holds(const QString &path) const { return m_pending.count(path) != 0; }

    // The read of one file as the assets would read it, on the calling thread; none when no
    // reader opens it or it has no metadata.
    static std::optional<Read> readFile(const QString &path, const FirstSettingsBasis *basis = nullptr);

    // What the files a read depends on were like when it began: the image's and its sidecars'
    // (the catalog's and the settings' ".xmp"/".XMP" names, the legacy ".mib") presence, size
    // and modification time, with raw stat calls so that checking them costs the writer little.
    // The image is stamped when its read is queued, its sidecars by the reader before it reads.
    class Stamp
    {
    public:
        static Stamp of(const QString &path)
        {
            Stamp stamp = ofImage(path);
            stamp.addSidecars(path);
            return stamp;
        }
        static Stamp ofImage(const QString &path);
        void addSidecars(const QString &path);
        bool operator==(const Stamp &other) const = default;

    private:
        void add(const QString &name);
        struct Entry
        {
            bool exists = false;
            qint64 size = -1;
            qint64 seconds = 0;
            qint64 nanoseconds = 0;
            bool operator==(const Entry &other) const = default;
        };
        std::vector<Entry> m_entries;
    };

private:
    struct Done
    {
        Stamp stamp;
        std::optional<Read> read;
    };
    std::map<QString, std::future<Done>> m_pending;
};
