#pragma once

// A user home for batch queue tests: a temporary folder with its globals object installed, its
// batches folder, and a trash of its own (the home trash follows XDG_DATA_HOME). The batch list is
// emptied when it goes; the queues the test made on the heap are deleted with it.

#include "BatchQueue.h"
#include "GlobalsTestSupport.h"
#include "TestSupport.h"
#include "XmpTestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace queuetest {

class QueueHome
{
public:
    QueueHome()
        : m_globals(m_dir.filePath(QStringLiteral("settings.ini"))), m_dataHome("XDG_DATA_HOME")
    {
        // Copy outputs store their import settings as an XMP packet.
        xmptest::ensureToolkit();
        m_globals->setFolders(MString(userHome()), MString(m_dir.filePath(QStringLiteral("system"))));
        QDir().mkpath(batches());
        m_dataHome.set(QFile::encodeName(m_dir.filePath(QStringLiteral("data"))).constData());
    }
    ~QueueHome()
    {
        const QList<RegisteredQueue *> listed = globals->getBatchList();
        for (RegisteredQueue *queue : listed) {
            globals->removeBatchQueue(queue);
            auto *batch = dynamic_cast<BatchQueue *>(queue);
            if (batch && batch->isOnHeap())
                delete batch;
        }
    }
    QueueHome(const QueueHome &) = delete;
    QueueHome &operator=(const QueueHome &) = delete;

    QString userHome() const { return m_dir.filePath(QStringLiteral("user")); }
    QString batches() const { return userHome() + QStringLiteral("/batches"); }
    QString path(const QString &relative) const { return m_dir.filePath(relative); }
    Globals &globalsObject() { return *m_globals; }

    // The batch queues listed, by name, in list order.
    static QStringList listedNames()
    {
        QStringList names;
        for (RegisteredQueue *queue : std::as_const(globals->getBatchList())) {
            if (auto *batch = dynamic_cast<BatchQueue *>(queue))
                names << batch->name();
        }
        return names;
    }

    // Files of the batches folder, by name.
    QStringList batchFiles() const { return QDir(batches()).entryList(QDir::Files, QDir::Name); }

private:
    QTemporaryDir m_dir;
    lumoratest::ScopedGlobals m_globals;
    lumoratest::ScopedEnv m_dataHome;
};

// A listed user queue of that name, saved to its file.
inline BatchQueue *listedQueue(const QString &name)
{
    auto *queue = new BatchQueue(MString(name));
    queue->setName(MString(name));
    queue->outputs() << new FileOutputFormat;
    EXPECT_TRUE(queue->saveQueue());
    globals->addBatchQueue(queue);
    return queue;
}

// The groups of a settings file as Python's configparser reads it, in the file's order: each
// group's name with its entries (key and value as written), in order. Callers skip without
// python3.
using ConfigGroups = QList<std::pair<QString, QList<std::pair<QString, QString>>>>;
inline ConfigGroups readWithConfigparser(const QString &path)
{
    const QByteArray json = lumoratest::runTool(
            QStringLiteral("python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import configparser, json, sys\n"
                            "p = configparser.RawConfigParser(interpolation=None, delimiters=('=',))\n"
                            "p.optionxform = str\n"
                            "p.read(sys.argv[1], encoding='utf-8')\n"
                            "print(json.dumps([[s, list(p[s].items())] for s in p.sections()]))\n"),
             path});
    ConfigGroups groups;
    for (const QJsonValue &group : QJsonDocument::fromJson(json).array()) {
        QList<std::pair<QString, QString>> entries;
        for (const QJsonValue &entry : group.toArray().at(1).toArray())
            entries.append({entry.toArray().at(0).toString(), entry.toArray().at(1).toString()});
        groups.append({group.toArray().at(0).toString(), entries});
    }
    return groups;
}

} // namespace queuetest
