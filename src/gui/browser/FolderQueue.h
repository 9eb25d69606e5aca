#pragma once

#include "BatchQueue.h"
#include "FavouriteFolder.h"

#include <QString>

// A favourite folder: a display name, a folder path and (from the queue base) a hot key. The
// favourites live in the globals object's folder list in the order the user made them, and are
// stored together in "folders.txt" in the user home, one line each: path, name and hot key text
// joined by "|||". The file is UTF-8. Whoever takes a favourite out of the list and no longer
// needs it deletes it. GUI thread only.
class FolderQueue : public Queue, public FavouriteFolder
{
public:
    FolderQueue(const QString &name, const QString &path);
    ~FolderQueue() override;

    QString name() const override { return m_name; }
    QString path() const override { return m_path; }
    QKeySequence hotkey() const override { return m_hotkey; }

    // Rewrites the whole file from the folder list; while the favourite is being read from the
    // file it writes nothing and answers true, so that loading never rewrites what it reads.
    bool saveQueue() override;
    // Favourites share one file, which saveAllQueues rewrites whole; there is nothing of its own
    // to remove.
    bool deleteQueue() { return true; }

    // A favourite holds no work.
    int totalCount() const override { return 0; }
    int activeCount() const override { return 0; }
    int completedCount() const override { return 0; }
    bool isOnHeap() const override { return true; }

    // The favourites file of the user home.
    static QString filePath();
    // Replaces the favourites file by one line per favourite of the folder list, through a
    // complete, synced copy; false (logged) when it could not be written, the old file then kept
    // whole. Items of the list that are not favourites are left out.
    static bool saveAllQueues(QString *failure = nullptr);
    // Appends the favourites of the file to the folder list. A missing or unreadable file adds
    // nothing; a line of other than three fields, or with an empty path or name, is skipped
    // (logged) and the others are read.
    static void loadAllQueues();

private:
    friend struct FolderQueueTestAccess;

    QString m_name;
    QString m_path;
    bool m_loading = false;
};
