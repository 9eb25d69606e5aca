#pragma once

#include <QObject>
#include <QSet>
#include <QString>

class QFileSystemWatcher;

// The platform's list of watched files under the file watcher: a path is added or removed, and a
// change of a watched file is signalled. Used on the thread that owns it (the GUI thread) only.
// The system backend sits on QFileSystemWatcher (inotify); tests install a double.
class FileWatchBackend : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Starts watching an existing file. False when the file is not there or the system refuses
    // another watch.
    virtual bool addPath(const QString &path) = 0;
    virtual void removePath(const QString &path) = 0;
    // Whether the path is on the list now: the system drops a file that was replaced or deleted.
    virtual bool watches(const QString &path) const = 0;
    // Why the last refusal happened, for the log (the system's limit of watches).
    virtual QString limitText() const;

signals:
    void fileChanged(const QString &path);
};

// The backend of the running program: QFileSystemWatcher.
class SystemWatchBackend : public FileWatchBackend
{
    Q_OBJECT

public:
    explicit SystemWatchBackend(QObject *parent = nullptr);

    bool addPath(const QString &path) override;
    void removePath(const QString &path) override;
    bool watches(const QString &path) const override;
    QString limitText() const override;

private:
    void changed(const QString &path);

    QFileSystemWatcher *m_watcher;
    // The paths on the list, kept here for quick look-ups.
    QSet<QString> m_watched;
};
