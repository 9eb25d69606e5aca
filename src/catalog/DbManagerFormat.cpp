// Bringing catalogs of an older file layout to the current one.

#include "DbManager.h"

#include "ListWriteBacklog.h"
#include "Database.h"
#include "MSqlQuery.h"
#include "Prompter.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// The files of a catalog folder in the older layout, by what followed the base name, and their
// names now, in the order they are renamed.
constexpr const char *kOldLayoutFiles[][2] = {
    {"", "base"},
    {"_meta", "meta"},
    {"_settings", "settings"},
    {"_thumbs", "thumbs"},
};

enum class OldLayout {
    None,
    FileNamedAfterFolder, // the location is the main file, named like its folder
    CacheFile,            // the location is "cachedb" in the folder "cache"
    InnerEntry,           // the location is a folder that holds an entry of its own name
};

// Whether the entry a folder holds under its own name belongs to the current layout: a catalog
// folder named "assets" holds its working folder "assets", and one named like a current file
// ("thumbs") holds that file beside "base". Taken for the older layout, the first could never open
// again and the second would ask for an update at every open.
bool isCurrentFileName(const QString &name, const QDir &folder)
{
    if (name == QLatin1String("assets"))
        return true;
    for (const auto &names : kOldLayoutFiles) {
        if (name == QLatin1String(names[1]))
            return QFileInfo::exists(folder.filePath(QStringLiteral("base")));
    }
    return false;
}

// Whether a companion file of SQLite's (a journal, a write-ahead log) holds anything.
bool holdsData(const QString &file)
{
    const QFileInfo info(file);
    return info.exists() && info.size() > 0;
}

// Opens an old file once, reading and writing, so that SQLite rolls back a journal that a crash
// left hot; renaming a file away from its hot journal would keep a half-written transaction in
// it. Closing the only connection also folds a write-ahead log back into the file. False when the
// file cannot be read, or when a journal or log still holds data afterwards (decision 159).
bool settleOldFile(const QString &file)
{
    {
        SimpleDbConnection connection;
        if (!connection.open(file, Database::FileMode::AsIs))
            return false;
        MSqlQuery query(connection, false);
        if (!query.run(QStringLiteral("SELECT count(*) FROM sqlite_master")))
            return false;
    }
    return !holdsData(file + QStringLiteral("-journal")) && !holdsData(file + QStringLiteral("-wal"));
}

} // namespace

bool DbManager::updateDbFileFormat(DbSpec &spec)
{
    QString location = spec.url().qstring();
    const QFileInfo entry(location);
    if (entry.isDir() && !location.endsWith(QLatin1Char('/')))
        location += QLatin1Char('/');

    OldLayout layout = OldLayout::None;
    QDir folder;
    QString baseName;
    if (entry.isFile()) {
        folder = entry.absoluteDir();
        if (folder.dirName() == entry.fileName()) {
            layout = OldLayout::FileNamedAfterFolder;
            baseName = folder.dirName();
        } else if (entry.fileName() == QLatin1String("cachedb") && folder.dirName() == QLatin1String("cache")) {
            layout = OldLayout::CacheFile;
            baseName = entry.fileName();
        }
    } else if (entry.isDir()) {
        folder = QDir(entry.absoluteFilePath());
        baseName = folder.dirName();
        if (QFileInfo::exists(folder.filePath(baseName)) && !isCurrentFileName(baseName, folder))
            layout = OldLayout::InnerEntry;
    }
    if (layout == OldLayout::None)
        return true;

    if (layout == OldLayout::InnerEntry && QFileInfo(folder.filePath(baseName)).isDir()) {
        // A faulty layout: the catalog's working folder under the catalog's own name.
        if (QFileInfo::exists(folder.filePath(QStringLiteral("assets")))) {
            qDebug("database upgraded failed.  'Assets' exists");
            return false;
        }
        if (folder.rename(baseName, QStringLiteral("assets"))) {
            qDebug("detected and fixed an incompatable catalog format");
            return true;
        }
        qDebug("detected but could not fix an incompatable catalog format");
        return false;
    }

    if (layout != OldLayout::CacheFile) {
        const std::optional<bool> update = Prompter::current()->askYesNo(
            QCoreApplication::translate("DbManager", "Catalog Update"),
            QCoreApplication::translate("DbManager",
                                        "The catalog '%1' (%2) needs to be updated. The catalog will not be available "
                                        "until the update is performed. Update now?")
                .arg(spec.localName().qstring(), location));
        if (!update.value_or(false))
            return false;
    }

    for (const auto &names : kOldLayoutFiles) {
        const QString oldFile = folder.filePath(baseName + QLatin1String(names[0]));
        if (QFileInfo::exists(oldFile) && !settleOldFile(oldFile)) {
            qDebug().noquote() << "The catalog file" << oldFile << "cannot be read or recovered; it is not renamed";
            return false;
        }
    }
    // The files renamed, as (old name, new name).
    QList<QPair<QString, QString>> renamed;
    for (const auto &names : kOldLayoutFiles) {
        const QString oldFile = folder.filePath(baseName + QLatin1String(names[0]));
        const QString newFile = folder.filePath(QLatin1String(names[1]));
        // A file that is missing, or whose new name is taken, is passed over.
        if (QFile::rename(oldFile, newFile))
            renamed.append({oldFile, newFile});
        else
            qDebug().noquote() << "Not renamed:" << oldFile << "to" << newFile;
    }

    // The catalog's row, should it have one, by its guid as well as its id: a row listed while the
    // list was busy has no id in this run yet.
    const QString url = folder.absolutePath();
    QString reason;
    if (writeCatalogRows(ListWrite(ListWrite::Statement::MoveCatalog,
                                   {{url, spec.guid().toString(), qint64(spec.databaseId())}}),
                         &reason)) {
        spec.setUrl(url);
        return true;
    }
    // The list still names the old location: the files go back to their old names, so that the
    // next start finds the catalog where the list says (and asks about the update again). Should
    // one not go back, those put back take their new names again: a folder of old and new names
    // is no layout any open reads (its main file under the new name, it opened without the other
    // files), while the current layout opens from the folder.
    QList<QPair<QString, QString>> back;
    bool allBack = true;
    for (auto file = renamed.crbegin(); file != renamed.crend() && allBack; ++file) {
        if (QFile::rename(file->second, file->first))
            back.append(*file);
        else
            allBack = false;
    }
    QStringList newNames;
    if (!allBack) {
        QStringList leftOld;
        for (const auto &file : std::as_const(back)) {
            if (QFile::rename(file.first, file.second))
                continue;
            qDebug().noquote() << "Left under its old name:" << file.first;
            // The user is told where it is too: it is part of the catalog all the same.
            leftOld << QCoreApplication::translate("DbManager", "%1 (under its old name: it could not be renamed %2)")
                           .arg(file.first, file.second);
        }
        for (const auto &file : std::as_const(renamed)) {
            if (QFileInfo::exists(file.second))
                newNames << QStringLiteral("%1 (was %2)").arg(file.second, file.first);
        }
        newNames += leftOld;
    }
    const QString what = spec.localName().qstring();
    if (allBack) {
        tellListNotWritten(QCoreApplication::translate("DbManager",
                                                       "The catalog '%1' (%2) was not updated, and its files are as "
                                                       "they were: it is not opened now.")
                               .arg(what, location),
                           reason);
    } else {
        tellListNotWritten(
            QCoreApplication::translate("DbManager",
                                        "The catalog '%1' was updated in the folder %2, but the list still names %3, "
                                        "and its files could not all be given back their old names; they keep their "
                                        "new names:\n%4\n\nThe catalog is not opened now; open the folder %2 with "
                                        "Open Catalog once the list can be written.")
                .arg(what, url, location, newNames.join(u'\n')),
            reason);
    }
    return false;
}
