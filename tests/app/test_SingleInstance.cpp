/*
 * Sets SingleInstance objects with one program name on a temporary folder against each other, so
 * that the first takes the instance and a later one finds it running and hands its message over.
 * Where a message passes, the sender is in a second thread while the test's own thread keeps its
 * event loop turning to receive it. Other cases plant a leftover socket file or lock in the folder
 * first, or write a raw header to the socket. A fresh folder for each case keeps the locks and
 * sockets of one from reaching the next.
 */
#include "SingleInstance.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QWidget>
#include <QtEndian>

#include <atomic>
#include <thread>

namespace {

TEST(SingleInstance, TheFirstTakesTheInstanceAndALaterOneHandsItsMessageOver)
{
    QTemporaryDir folder;
    SingleInstance first(QStringLiteral("Lumora Pro"), folder.path());
    EXPECT_FALSE(first.isRunning());
    QWidget window;
    first.setActivationWindow(&window);
    // The mask keeps just the group and other bits, and the empty set demands that none of them is
    // on; the owner's bits are not looked at.
    EXPECT_EQ(QFile::permissions(first.socketPath()) & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup
                                                         | QFile::WriteGroup), QFile::Permissions());
    QSignalSpy received(&first, &SingleInstance::messageReceived);

    bool sent = false;
    // The sender blocks while it waits for the receipt, so it runs beside the receiving loop.
    std::thread later([&] {
        SingleInstance second(QStringLiteral("Lumora Pro"), folder.path());
        if (second.isRunning())
            sent = second.sendMessage(QStringLiteral("/a b.jpg||/c.jpg"), 5000);
    });
    // The wait turns the event loop that takes the message. Joining first would block this thread
    // while the sender waits for its receipt.
    QTRY_COMPARE_WITH_TIMEOUT(received.size(), 1, 5000);
    later.join();
    EXPECT_TRUE(sent);
    EXPECT_EQ(received.first().first().toString(), QStringLiteral("/a b.jpg||/c.jpg"));
}

TEST(SingleInstance, ALeftOverSocketFileDoesNotStopTheNextStart)
{
    QTemporaryDir folder;
    // What a copy that died leaves: a socket file nobody listens on (and no live lock).
    {
        QFile stale(folder.filePath(QStringLiteral("lumora-pro.socket")));
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    }
    SingleInstance instance(QStringLiteral("Lumora Pro"), folder.path());
    EXPECT_FALSE(instance.isRunning());
    QLocalSocket probe;
    // A connection shows more than isRunning() does: something listens at the path again, where
    // the plain file stood.
    probe.connectToServer(instance.socketPath());
    EXPECT_TRUE(probe.waitForConnected(2000));
}

// A lock whose owner cannot be read (emptied, or bytes that name no owner) was never stale to the
// lock file, and every later start called the program running. Left a while ago with nobody
// answering, it is taken; written just now, it may be a starting copy's, and is not.
TEST(SingleInstance, ALeftOverLockWithoutAnOwnerIsTakenButNotOneJustWritten)
{
    const struct {
        const char *label;
        QByteArray bytes;
        int ageSeconds;
        bool taken;
    } cases[] = {
            {"emptied, a minute old", {}, 60, true},
            {"bytes that name no owner, a minute old", QByteArray("\x93\x01zz\n\xff", 6), 60, true},
            {"emptied just now", {}, 0, false},
    };
    for (const auto &lock : cases) {
        SCOPED_TRACE(lock.label);
        QTemporaryDir folder;
        QFile file(folder.filePath(QStringLiteral("lumora-pro.lock")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(lock.bytes), lock.bytes.size());
        file.close();
        // ReadWrite opens the file without truncating it, as WriteOnly alone would. The time is
        // set in this second opening, after the bytes were written and closed, so that no later
        // write moves it forward again.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-lock.ageSeconds), QFileDevice::FileModificationTime));
        file.close();
        SingleInstance instance(QStringLiteral("Lumora Pro"), folder.path());
        EXPECT_EQ(!instance.isRunning(), lock.taken);
        if (lock.taken) {
            QLocalSocket probe;
            probe.connectToServer(instance.socketPath());
            EXPECT_TRUE(probe.waitForConnected(2000));
        }
    }
}

TEST(SingleInstance, SendingWithoutARunningCopyFailsWithinTheTimeOut)
{
    QTemporaryDir folder;
    SingleInstance lone(QStringLiteral("Lumora Pro"), folder.path());
    // Not taking the instance: nobody listens.
    EXPECT_FALSE(lone.sendMessage(QStringLiteral("x"), 300));
}

TEST(SingleInstance, AnOversizedMessageIsRefused)
{
    QTemporaryDir folder;
    SingleInstance first(QStringLiteral("Lumora Pro"), folder.path());
    ASSERT_FALSE(first.isRunning());
    QSignalSpy received(&first, &SingleInstance::messageReceived);
    // Starts as true so that a peer that never connects fails the check below: only a read that
    // brought nothing sets it to false.
    std::atomic<bool> answered{true};
    std::atomic<bool> finished{false};
    std::thread peer([&] {
        QLocalSocket socket;
        socket.connectToServer(first.socketPath());
        if (socket.waitForConnected(2000)) {
            char header[4];
            // The header announces one byte more than the limit and no body follows, so the
            // refusal has to come from the length alone.
            qToBigEndian<quint32>(quint32(SingleInstance::kMaxMessageBytes + 1), header);
            socket.write(header, 4);
            socket.waitForBytesWritten(2000);
            answered = socket.waitForReadyRead(3000) && socket.bytesAvailable() > 0;
        }
        finished = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(finished.load(), 10000);
    peer.join();
    EXPECT_FALSE(answered);
    EXPECT_TRUE(received.isEmpty());
}

TEST(SingleInstance, MessagesBeforeTheWindowIsSetWaitForIt)
{
    QTemporaryDir folder;
    SingleInstance first(QStringLiteral("Lumora Pro"), folder.path());
    ASSERT_FALSE(first.isRunning());
    QSignalSpy received(&first, &SingleInstance::messageReceived);
    std::atomic<int> sent{0};
    std::thread later([&] {
        // One copy after the other: the second message leaves only once the first was answered or
        // given up, which fixes the order checked at the end.
        for (const char *text : {"/one.jpg", "/two.jpg"}) {
            SingleInstance second(QStringLiteral("Lumora Pro"), folder.path());
            if (second.isRunning() && second.sendMessage(QString::fromLatin1(text), 5000))
                ++sent;
        }
    });
    QTRY_COMPARE_WITH_TIMEOUT(sent.load(), 2, 10000);
    later.join();
    // Taken and answered, but held while the program starts up.
    EXPECT_TRUE(received.isEmpty());
    QWidget window;
    first.setActivationWindow(&window);
    // No event loop turns between setting the window and this check, so the held messages must be
    // emitted within setActivationWindow() itself.
    ASSERT_EQ(received.size(), 2);
    EXPECT_EQ(received.at(0).first().toString(), QStringLiteral("/one.jpg"));
    EXPECT_EQ(received.at(1).first().toString(), QStringLiteral("/two.jpg"));
}

} // namespace
