#include "CatalogTestSupport.h"

#include "MSqlQuery.h"
#include "SimpleDbConnection.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

// A file that cannot be opened: open answers false and every statement fails. A file that must
// exist is not made.
TEST(SimpleDbConnection, AFileThatCannotBeOpened)
{
    QTemporaryDir dir;
    const struct {
        const char *what;
        QString path;
        Database::FileMode mode;
    } cases[] = {
        {"folder missing", QDir(dir.path()).filePath(QStringLiteral("no/such/rootdb")), Database::FileMode::CreateIfMissing},
        {"file missing", QDir(dir.path()).filePath(QStringLiteral("rootdb")), Database::FileMode::MustExist},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SimpleDbConnection root;
        EXPECT_FALSE(root.open(c.path, c.mode));
        MSqlQuery query(root, true);
        EXPECT_FALSE(query.exec(QStringLiteral("SELECT 1")));
        EXPECT_FALSE(QFile::exists(c.path));
    }
}

// One thread at a time: a second thread's query starts only when the first thread's outermost
// query has ended, and each thread works on its own connection to the file.
TEST(SimpleDbConnection, OneThreadAtATime)
{
    QTemporaryDir dir;
    SimpleDbConnection root;
    ASSERT_TRUE(root.open(QDir(dir.path()).filePath(QStringLiteral("rootdb"))));
    std::atomic<bool> firstDone{false};
    std::atomic<bool> secondSawFirstDone{false};
    std::promise<void> holding;
    std::thread first([&] {
        MSqlQuery outer(root, true);
        {
            MSqlQuery inner(root, true);
            EXPECT_TRUE(inner.exec(QStringLiteral("CREATE TABLE T (x)")));
        }
        holding.set_value();
        // Long enough for the second thread to be waiting, were it not kept out.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_TRUE(outer.exec(QStringLiteral("INSERT INTO T VALUES (1)")));
        firstDone = true;
    });
    holding.get_future().wait();
    std::thread second([&] {
        MSqlQuery query(root, true);
        secondSawFirstDone = firstDone.load();
        EXPECT_TRUE(query.exec(QStringLiteral("SELECT count(*) FROM T")));
        EXPECT_TRUE(query.next());
        EXPECT_EQ(query.value(0).toInt(), 1);
    });
    first.join();
    second.join();
    EXPECT_TRUE(secondSawFirstDone);
}
