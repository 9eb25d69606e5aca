// The menu commands that make a new catalog or open an existing one.

#include "DbManager.h"

#include "CatalogHooks.h"
#include "FileUtils.h"
#include "Globals.h"
#include "ListWriteBacklog.h"
#include "MSqlQuery.h"
#include "MUuid.h"
#include "Prompter.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace {

const QString kLastLocationKey = QStringLiteral("/LastPrompt/dbLocation");

QString commandText(const char *text)
{
    return QCoreApplication::translate("DbManager", text);
}

// The next chooser starts in the folder that holds the one chosen.
void storeLastLocation(const QString &chosen)
{
    globals->appSettings()->setValue(kLastLocationKey, QFileInfo(chosen).absolutePath());
}

} // namespace

QString DbManager::chooserStartFolder(bool forNewCatalog)
{
    const QString last = globals->appSettings()->value(kLastLocationKey, QString()).toString();
    if (!last.isEmpty() && QFileInfo::exists(last))
        return last;
    const QString catalogs = globals->getDBHome();
    if (QFileInfo::exists(catalogs) || mkdirRecursive(catalogs) || !forNewCatalog)
        return catalogs;
    return QString();
}

void DbManager::newCatalog(bool)
{
    const QString start = QDir(chooserStartFolder(true)).absolutePath();
    const QString chosen =
        Prompter::current()->askNewFolder(commandText("Create and Choose new Catalog Folder"), start, nullptr);
    if (chosen.isEmpty())
        return;
    const QString folder = QDir::cleanPath(chosen);
    const QString title = commandText("Cannot create a new catalog.");
    // The folder the user named is made when it is not there yet.
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder)) {
        Prompter::current()->tellCritical(
            title, commandText("The folder for the new catalog could not be made.\n New Catalog cancelled.\n\n") + folder);
        return;
    }
    if (!QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty()) {
        Prompter::current()->tellCritical(
            title, commandText("The folder specified for the new catalog is not empty.\n New Catalog cancelled.\n\n") + folder);
        return;
    }
    const QString name = QDir(folder).dirName();
    const int listNotWritten = m_listNotWrittenTold;
    const DbIndex index = open(name, name, MUuid::createUuid(), folder, true, false, true);
    if (index != 0) {
        mount(index);
        CatalogHooks::transientMessage(commandText("Created new catalog: ") + name, 3, false);
    } else if (m_listNotWrittenTold == listNotWritten) {
        // (A catalog list that could not be written was told of, naming its file, already.)
        Prompter::current()->tellCritical(
            title, commandText("Unable to create new catalog file.\n New Catalog cancelled.\n\n") + folder);
    }
    storeLastLocation(folder);
}

namespace {

// Whether the calling thread reads the catalog list now without a wait (always, off the GUI
// thread).
bool catalogListReadable()
{
    return ListWriteBacklog::tryOnList([] {
        MSqlQuery query(DbManager::rootDb(), false);
        query.run(QStringLiteral("SELECT 1 FROM DB LIMIT 1"));
    });
}

} // namespace

void DbManager::openCatalog(bool)
{
    const QString start = QDir(chooserStartFolder(false)).absolutePath();
    for (;;) {
        const QString chosen =
            Prompter::current()->askExistingFolder(commandText("Open existing Catalog Folder"), start, nullptr);
        if (chosen.isEmpty())
            return;
        const QString folder = QDir::cleanPath(chosen);
        qDebug().noquote() << "Trying to open " + folder;
        const int listNotWritten = m_listNotWrittenTold;
        const DbIndex index = open(MString(folder), true);
        if (index != 0) {
            mount(index);
            CatalogHooks::transientMessage(commandText("Opened Catalog: ") + folder, 3, false);
            // A catalog that was open but unmounted let its lock go: take it again.
            lockCatalog(spec(index));
            storeLastLocation(folder);
            return;
        }
        // The user was told, naming the file, that the catalog list could not be written.
        if (m_listNotWrittenTold != listNotWritten)
            return;
        // The list, held by another program (or while a task of the program waits for it), could
        // not be read without freezing the window: the catalog may be opened once it is free.
        if (!catalogListReadable()) {
            Prompter::current()->tellWarning(
                commandText("Cannot open catalog."),
                commandText("The catalog list %1 is in use by another program, so the catalog at:\n%2\ncannot be "
                            "opened now. Please try again once that program has let it go.")
                    .arg(rootDb().path(), folder));
            return;
        }
        Prompter::current()->tellCritical(commandText("Cannot open catalog."),
                                          commandText("Unable to open a catalog at:\n") + folder);
    }
}
