#include "SingleInstance.h"

#include <QDataStream>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>
#include <QWidget>
#include <QtEndian>

#include <unistd.h>

namespace {

// How long a server waits for a client's whole message.
constexpr int kServerReadTimeoutMs = 2000;
// How long a later start waits for the first one to begin listening after taking its lock.
constexpr int kConnectRetryMs = 100;
// How old a lock without a readable owner must be to be a left-over rather than being written.
constexpr int kHalfWrittenLockMs = 2000;

// The user's runtime folder ($XDG_RUNTIME_DIR, which only the user can enter); else a folder of
// the user's own in the temporary folder, made private.
QString runtimeFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath() + QStringLiteral("/lumora-") + QString::number(getuid());
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return folder;
}

QString safeName(const QString &identity)
{
    QString name = identity.toLower();
    for (QChar &c : name) {
        if (!c.isLetterOrNumber())
            c = u'-';
    }
    return name;
}

// Reads exactly count bytes, or fails at the deadline.
bool readExactly(QLocalSocket &socket, char *data, qint64 count, const QElapsedTimer &clock, int timeoutMs)
{
    qint64 done = 0;
    while (done < count) {
        if (socket.bytesAvailable() == 0) {
            const int left = timeoutMs - int(clock.elapsed());
            if (left <= 0 || !socket.waitForReadyRead(left))
                return false;
        }
        const qint64 got = socket.read(data + done, count - done);
        if (got < 0)
            return false;
        done += got;
    }
    return true;
}

} // namespace

SingleInstance::SingleInstance(const QString &identity, const QString &folder, QObject *parent)
    : QObject(parent), m_folder(folder.isEmpty() ? runtimeFolder() : folder), m_name(safeName(identity))
{
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
}

QString SingleInstance::socketPath() const
{
    return m_folder + u'/' + m_name + QStringLiteral(".socket");
}

QString SingleInstance::lockPath() const
{
    return m_folder + u'/' + m_name + QStringLiteral(".lock");
}

bool SingleInstance::isRunning()
{
    if (m_owner)
        return false;
    return !takeInstance();
}

bool SingleInstance::takeInstance()
{
    if (!m_lock) {
        m_lock = std::make_unique<QLockFile>(lockPath());
        // Only a lock whose process is gone is stale, however old it is.
        m_lock->setStaleLockTime(0);
    }
    if (!m_lock->tryLock(0) && !(leftOverLock() && m_lock->removeStaleLockFile() && m_lock->tryLock(0)))
        return false;
    // A socket file left by a copy that died would refuse the listen.
    QLocalServer::removeServer(socketPath());
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(socketPath()))
        qWarning().noquote() << QStringLiteral("Could not listen for other starts: ") + m_server->errorString();
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::receiveConnection);
    m_owner = true;
    return true;
}

bool SingleInstance::leftOverLock() const
{
    // A lock whose owner cannot be read (emptied, or bytes that are no owner: a copy killed
    // between making the file and writing it) is never stale to the lock file itself, however
    // old: every later start would call the program running. It is a left-over once it has been
    // there a while, which a starting copy's half-written lock never is, and nobody answers on
    // the socket.
    qint64 pid = 0;
    QString host;
    QString application;
    if (m_lock->getLockInfo(&pid, &host, &application))
        return false;
    const QFileInfo file(lockPath());
    if (!file.exists() || qAbs(file.lastModified().msecsTo(QDateTime::currentDateTime())) < kHalfWrittenLockMs)
        return false;
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (socket.waitForConnected(kHalfWrittenLockMs))
        return false;
    qWarning().noquote() << QStringLiteral("A lock nobody owns was left at %1: it is taken").arg(lockPath());
    return true;
}

bool SingleInstance::sendMessage(const QString &message, int timeoutMs)
{
    if (m_owner)
        return false;
    const QByteArray bytes = message.toUtf8();
    if (bytes.size() > kMaxMessageBytes)
        return false;
    QElapsedTimer clock;
    clock.start();
    QLocalSocket socket;
    // The first copy may hold its lock and not listen yet: try again until the time-out.
    for (;;) {
        socket.connectToServer(socketPath());
        if (socket.waitForConnected(qMax(1, timeoutMs - int(clock.elapsed()))))
            break;
        if (clock.elapsed() >= timeoutMs)
            return false;
        QThread::msleep(kConnectRetryMs);
    }
    char header[4];
    qToBigEndian<quint32>(quint32(bytes.size()), header);
    socket.write(header, 4);
    socket.write(bytes);
    while (socket.bytesToWrite() > 0) {
        const int left = timeoutMs - int(clock.elapsed());
        if (left <= 0 || !socket.waitForBytesWritten(left))
            return false;
    }
    char receipt = 0;
    return readExactly(socket, &receipt, 1, clock, timeoutMs) && receipt == 1;
}

void SingleInstance::receiveConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        QElapsedTimer clock;
        clock.start();
        char header[4];
        QString message;
        bool ok = readExactly(*socket, header, 4, clock, kServerReadTimeoutMs);
        if (ok) {
            const quint32 size = qFromBigEndian<quint32>(header);
            ok = size <= quint32(kMaxMessageBytes);
            if (ok) {
                QByteArray bytes(qsizetype(size), Qt::Uninitialized);
                ok = readExactly(*socket, bytes.data(), size, clock, kServerReadTimeoutMs);
                message = QString::fromUtf8(bytes);
            }
        }
        if (ok) {
            const char receipt = 1;
            socket->write(&receipt, 1);
            socket->waitForBytesWritten(kServerReadTimeoutMs);
        }
        socket->disconnectFromServer();
        socket->deleteLater();
        if (ok) {
            deliver(message);
        } else {
            qWarning("A message from another start was refused");
        }
    }
}

void SingleInstance::deliver(const QString &message)
{
    if (!m_delivering) {
        m_held << message;
        return;
    }
    if (m_activateOnMessage)
        activateWindow();
    emit messageReceived(message);
}

void SingleInstance::setActivationWindow(QWidget *window, bool activateOnMessage)
{
    m_activationWindow = window;
    m_activateOnMessage = activateOnMessage;
    m_delivering = true;
    const QStringList held = std::exchange(m_held, {});
    for (const QString &message : held)
        deliver(message);
}

void SingleInstance::activateWindow()
{
    if (!m_activationWindow)
        return;
    m_activationWindow->setWindowState(m_activationWindow->windowState() & ~Qt::WindowMinimized);
    m_activationWindow->raise();
    m_activationWindow->activateWindow();
}
