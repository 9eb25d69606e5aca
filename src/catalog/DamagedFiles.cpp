/*
 * Checks whether a catalog's SQLite files can be read, and warns the user when one is damaged or
 * empty. The local read function opens a file, runs SQLite's own check and sorts the outcome into
 * one of four readings, on which the other functions decide. tellIfUnreadable goes through a whole
 * catalog folder and shows its warning once per folder while the program runs.
 */
#include "DamagedFiles.h"

#include "CatalogSchema.h"
#include "Prompter.h"
#include "SqliteProcess.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QMutex>
#include <QSet>
#include <QThread>

#include <sqlite3.h>

namespace {

// Empty is a database that passes the check but has no schema entries, as a file of zero bytes
// does. Unopened covers the other failures, such as a locked file, which say nothing about damage.
enum class Reading { Whole, Damaged, Empty, Unopened };

// Opened for writing, as the program opens its files, so that a hot journal a killed run left is
// rolled back rather than read as damage.
Reading read(const QString &file)
{
    sqlite3 *connection = nullptr;
    sqliteprocess::configure();
    // Without SQLITE_OPEN_CREATE, a missing file is an error and is not created.
    int code = sqlite3_open_v2(QFile::encodeName(file).constData(), &connection, SQLITE_OPEN_READWRITE, nullptr);
    if (code == SQLITE_OK && !sqliteprocess::defend(connection))
        code = SQLITE_MISUSE;
    bool damaged = false;
    bool empty = false;
    if (code == SQLITE_OK) {
        sqlite3_stmt *statement = nullptr;
        code = sqlite3_prepare_v2(connection, "PRAGMA quick_check", -1, &statement, nullptr);
        if (code == SQLITE_OK) {
            code = sqlite3_step(statement);
            // quick_check answers with a single row "ok" for a sound file and otherwise with its
            // findings, so the first row is enough.
            if (code == SQLITE_ROW) {
                const unsigned char *verdict = sqlite3_column_text(statement, 0);
                damaged = !verdict || qstrcmp(reinterpret_cast<const char *>(verdict), "ok") != 0;
                code = SQLITE_OK;
            }
        }
        sqlite3_finalize(statement);
        statement = nullptr;
        if (code == SQLITE_OK && !damaged
            && sqlite3_prepare_v2(connection, "SELECT count(*) FROM sqlite_master", -1, &statement, nullptr) == SQLITE_OK
            && sqlite3_step(statement) == SQLITE_ROW)
            empty = sqlite3_column_int64(statement, 0) == 0;
        sqlite3_finalize(statement);
    }
    // The low byte is the primary code: SQLITE_CORRUPT_INDEX, 779, gives 11, which is
    // SQLITE_CORRUPT.
    const int primary = code & 0xff;
    damaged = damaged || primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
    if (damaged)
        qDebug().noquote() << file << "is damaged:" << QString::fromUtf8(sqlite3_errmsg(connection));
    const bool opened = code == SQLITE_OK;
    // SQLite usually hands out a connection even when the open fails, so it is closed on every
    // path, after its error message has been read.
    sqlite3_close(connection);
    if (damaged)
        return Reading::Damaged;
    if (!opened)
        return Reading::Unopened;
    return empty ? Reading::Empty : Reading::Whole;
}

} // namespace

namespace damagedfiles {

bool isDamaged(const QString &file)
{
    return read(file) == Reading::Damaged;
}

QString firstUnreadableCatalogFile(const QString &folder)
{
    for (const CatalogSchema::File &entry : CatalogSchema::files()) {
        const QString file = QDir(folder).filePath(QString::fromLatin1(entry.fileName));
        if (!QFileInfo(file).isFile())
            continue;
        // A file that reads as Unopened is passed over.
        const Reading reading = read(file);
        if (reading == Reading::Damaged || reading == Reading::Empty)
            return file;
    }
    return {};
}

// True means that the catalog is unreadable, not that a warning was shown now: a folder already
// told of and the cache catalog return true silently.
bool tellIfUnreadable(const QString &catalogName, const QString &folder)
{
    // A catalog with a file gone is told of as missing, which it is first of all.
    for (const CatalogSchema::File &entry : CatalogSchema::files())
        if (!QFileInfo(QDir(folder).filePath(QString::fromLatin1(entry.fileName))).isFile())
            return false;
    const QString file = firstUnreadableCatalogFile(folder);
    if (file.isEmpty())
        return false;
    // The start sets a damaged cache catalog aside and tells of that itself.
    if (catalogName == QLatin1String("cachedb"))
        return true;
    static QMutex s_toldMutex;
    static QSet<QString> s_told;
    {
        QMutexLocker lock(&s_toldMutex);
        if (s_told.contains(folder))
            return true;
        // Entered under the same lock as the lookup, so two threads that find the same folder show
        // one warning.
        s_told.insert(folder);
    }
    const QString title = QCoreApplication::translate("AssetDB", "Catalog Damaged");
    const QString text =
        QCoreApplication::translate("AssetDB",
                                    "The catalog '%1' (%2) was not opened: its file %3 is damaged or empty. The "
                                    "catalog's files are left as they are. Put the catalog's folder back from a "
                                    "backup and open it with File > Open Catalog..., or work in another catalog.")
            .arg(catalogName, QDir::toNativeSeparators(folder), QDir::toNativeSeparators(file));
    qDebug().noquote() << text;
    // Captures copies, because a queued call runs after this function has returned.
    auto tell = [title, text] { Prompter::current()->tellWarning(title, text); };
    QCoreApplication *application = QCoreApplication::instance();
    if (application && QThread::currentThread() != application->thread())
        QMetaObject::invokeMethod(application, tell, Qt::QueuedConnection);
    else
        tell();
    return true;
}

} // namespace damagedfiles
