/*
 * Settles the catalog folder for copy outputs in two layers. promptForLibrary picks the importing
 * outputs of a queue, runs checkImportLocation on a copy of each and writes the copies back;
 * checkImportLocation fills in one output's import settings from its own catalog, the last choice
 * or the chooser. Both reach the catalogs through one installed CatalogLookup, kept in a static
 * without a lock, so it must be set and used on the same thread.
 */
#include "BatchQueuePrompts.h"

#include "BatchQueue.h"
#include "DbManager.h"
#include "Globals.h"
#include "Prompter.h"

#include <QDebug>
#include <QSettings>

namespace BatchQueuePrompts {

namespace {

const char *const kLastUuidKey = "/Dialogs/CopyOutput/LibraryUuid";
const char *const kLastIdKey = "/Dialogs/CopyOutput/LibraryID";
const char *const kLastLocationKey = "/Dialogs/CopyOutput/LibraryLoc";

// Each function asks for DbManager::instance() when it is called, so building the lookup does not
// touch the manager.
CatalogLookup managerLookup()
{
    return {
        [](const QUuid &catalog) { return DbManager::instance()->spec(catalog); },
        [](DbIndex index) { return DbManager::instance()->spec(index); },
        [](DbIndex index) { return DbManager::instance()->isMounted(index); },
        [] { return DbManager::instance()->firstSpec(); },
    };
}

CatalogLookup &lookup()
{
    static CatalogLookup installed = managerLookup();
    return installed;
}

// A catalog known by its identity and mounted, else DbSpec::Invalid.
DbSpec mountedCatalog(const QString &uuidText)
{
    // Text that is empty or no identity parses to a null QUuid, so an output that never had a
    // catalog is answered without a lookup.
    const QUuid uuid(uuidText);
    if (uuid.isNull())
        return DbSpec::Invalid;
    const DbSpec spec = lookup().byUuid(uuid);
    return spec != DbSpec::Invalid && lookup().isMounted(spec.connectionId()) ? spec : DbSpec::Invalid;
}

void clearLocation(ImportSettings &import)
{
    import.LibraryUuid.clear();
    import.LibraryLoc.clear();
    import.LibraryID = 0;
}

} // namespace

void setCatalogLookup(CatalogLookup lookupToUse)
{
    lookup() = std::move(lookupToUse);
}

void resetCatalogLookup()
{
    lookup() = managerLookup();
}

bool checkImportLocation(CopyOutputFormat &output)
{
    ImportSettings &import = output.m_importSettings;
    QSettings *settings = globals->appSettings();
    bool ask = output.m_promptForLibrary;
    DbID preselect;
    bool found = false;

    const DbSpec own = mountedCatalog(import.LibraryUuid);
    if (own != DbSpec::Invalid) {
        preselect = DbID(own.connectionId(), import.LibraryID);
        found = true;
    } else {
        const QString lastUuid = settings->value(QLatin1String(kLastUuidKey)).toString();
        const DbSpec last = mountedCatalog(lastUuid);
        if (last != DbSpec::Invalid) {
            import.LibraryUuid = QUuid(lastUuid).toString();
            // The folder's row is a 64-bit number: reading it as an int would cut big rows.
            import.LibraryID = settings->value(QLatin1String(kLastIdKey), 1).toULongLong();
            import.LibraryLoc = settings->value(QLatin1String(kLastLocationKey), QString()).toString();
            preselect = DbID(last.connectionId(), import.LibraryID);
            found = true;
        }
    }
    // With neither catalog mounted the stored row would point nowhere, so the user is asked
    // whatever the flag says, starting at row 1 of the first catalog or, without one, at a default
    // DbID.
    if (!found) {
        ask = true;
        const DbSpec first = lookup().first();
        if (first != DbSpec::Invalid) {
            preselect = DbID(first.connectionId(), 1);
            import.LibraryLoc = QStringLiteral("/") + first.name().qstring();
        }
    }
    // Leaving here may still have changed the output: the last choice was copied into it if its
    // own catalog was not mounted. The stored last choice is rewritten only after an answer from
    // the chooser.
    if (!ask)
        return true;

    qDebug("Copy queue prompting for a library location");
    const std::optional<CatalogFolderChoice> choice =
        Prompter::current()->askCatalogFolder(QStringLiteral("Choose import location for the Library"), preselect);
    if (!choice) {
        qDebug("Library prompt cancelled");
        clearLocation(import);
        return false;
    }
    import.LibraryID = choice->folder.id();
    import.LibraryLoc = choice->path;
    if (!choice->folder.isValid()) {
        qDebug("Invalid library location");
        clearLocation(import);
        return false;
    }
    const DbSpec chosen = lookup().byIndex(choice->folder.database());
    if (chosen != DbSpec::Invalid)
        import.LibraryUuid = chosen.guid().toString();
    output.m_promptForLibrary = false;
    settings->setValue(QLatin1String(kLastUuidKey), import.LibraryUuid);
    settings->setValue(QLatin1String(kLastIdKey), qulonglong(import.LibraryID));
    settings->setValue(QLatin1String(kLastLocationKey), import.LibraryLoc);
    return true;
}

bool promptForLibrary(BatchQueue &queue, bool keepAnswer)
{
    // inQueue serves to find the output again; the prompting works on copy, so no output is
    // touched while the lock is free.
    struct Asked
    {
        CopyOutputFormat *inQueue;
        CopyOutputFormat copy;
    };
    QList<Asked> asked;
    {
        const std::lock_guard<std::recursive_mutex> lock(queue.queueLock());
        for (OutputFormat *output : std::as_const(queue.outputs())) {
            if (output->getType() != OutputFormat::Copy)
                continue;
            auto *copy = static_cast<CopyOutputFormat *>(output);
            if (copy->m_importAfterCopy)
                asked.append({copy, *copy});
        }
    }

    bool allHaveLocation = true;
    for (Asked &entry : asked) {
        // Remembered because checkImportLocation clears the flag on an accepted folder. With
        // keepAnswer false an output that asks each time gets true back and asks again at the next
        // call; with keepAnswer true it stays false.
        const bool askedEachTime = entry.copy.m_promptForLibrary;
        if (checkImportLocation(entry.copy)) {
            if (!keepAnswer)
                entry.copy.m_promptForLibrary = askedEachTime;
        } else {
            qDebug("Problem with import location. Image won't be imported");
            entry.copy.m_importAfterCopy = false;
            allHaveLocation = false;
        }
    }

    const std::lock_guard<std::recursive_mutex> lock(queue.queueLock());
    for (const Asked &entry : std::as_const(asked)) {
        // The settings dialog may have replaced the outputs meanwhile; those are left as they are.
        if (queue.outputs().contains(entry.inQueue))
            *entry.inQueue = entry.copy;
    }
    return allHaveLocation;
}

} // namespace BatchQueuePrompts
