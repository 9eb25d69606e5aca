#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

class QLocalServer;
class QLockFile;


// One running copy of the program per user. The first start holds a lock file and listens on a
// local socket, both in the user's runtime folder and reachable by that user alone; a later start
// finds the lock held and hands its message (the files it was given) to the first over the
// socket. A lock or socket left by a copy that died is taken over: the lock file records its
// process, and the socket of a dead copy is removed before listening. Messages are bounded in
// size and every exchange has a time-out, so a stuck or hostile peer cannot hang either side.
// GUI thread.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    // The longest message taken, in bytes of UTF-8.
    static constexpr int kMaxMessageBytes = 1 << 20;

    // The identity names the lock and the socket; the folder is the user's runtime folder unless
    // one is given (tests).
    explicit SingleInstance(const QString &identity, const QString &folder = QString(), QObject *parent = nullptr);
    ~SingleInstance() override;

    // Whether another copy holds the instance. The first call that finds none takes the instance
    // and starts listening; later calls ask again (so a restart can wait for the old copy).
    bool isRunning();
    // Sends the message to the running copy and waits for its receipt; false when there is none
    // or it did not answer in time.
    bool sendMessage(const QString &message, int timeoutMs);

    // The window raised and activated when a message arrives. Messages that arrived before it
    // was set (a start handing over while this one still starts up) were kept, and go out now,
    // in their order.
    void setActivationWindow(QWidget *window, bool activateOnMessage = true);
    QWidget *activationWindow() const { return m_activationWindow; }
    // Raises and activates the activation window.
    void activateWindow();

    QString socketPath() const;
    QString lockPath() const;

signals:
    void messageReceived(const QString &message);

private:
    bool takeInstance();
    bool leftOverLock() const;
    void receiveConnection();
    void deliver(const QString &message);

    QString m_folder;
    QString m_name;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
    QPointer<QWidget> m_activationWindow;
    bool m_activateOnMessage = false;
    bool m_owner = false;
    // Whether messages go out as they arrive; until then they wait in m_held.
    bool m_delivering = false;
    QStringList m_held;
};
