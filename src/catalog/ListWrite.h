#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QVariantList>

#include <functional>
#include <optional>

// One write to the catalog list that the GUI thread may have to keep for later (ListWriteBacklog)
// and, should the run end before it lands, keep on disk for the next start: a statement of a
// fixed set, run once for each row of values, all in one transaction. The statement is named, not
// stored as text, so that a file read back at a start can only ever run these statements.
//
// Every value is bound when the write is made (a catalog by its guid, never by its index in this
// run): the write means the same whenever, and in whichever run, it lands.
struct ListWrite
{
    enum class Statement {
        QueuePreview,          // (catalog, version, job, tmp): waits again if in flight
        RemovePreview,         // (catalog, version)
        FinishPreview,         // (catalog, version): the row in flight only
        QueueSidecar,          // Export XMP's queue, (catalog, master, tmp)
        RemoveSidecar,         // (catalog, master)
        FinishSidecar,         // (catalog, master): the row in flight only
        DropWaitingSidecars,   // Export XMP cancelled: every waiting row
        QueueOwnSidecar,       // the program's own sidecars' queue, as the four above
        RemoveOwnSidecar,
        FinishOwnSidecar,
        DropWaitingOwnSidecars,
        ListCatalog,           // (localName, name, guid, url, guid): a row unless the guid has one
        UnlistCatalog,         // (row id)
        UnlistCatalogByGuid,   // (guid)
        MountCatalog,          // ('true' or 'false', guid, row id)
        MoveCatalog,           // (url, guid, row id)
        RemoveLocalFolder,     // (key): this computer's folder of a catalog's movable path
        AddLocalFolder,        // (key, folder), after its RemoveLocalFolder: keys "remap|" only
        CreateImportJob,       // (uid, db, state, tmp, data, uid): a row unless the uid has one
        RemoveImportJob,       // (uid): the row of a job cancelled before its row landed
        Probe,                 // changes nothing: tells when the list is free; never kept on disk
    };

    ListWrite() = default;
    ListWrite(Statement statement, QList<QVariantList> rows) : statement(statement), rows(std::move(rows)) {}

    Statement statement = Statement::QueuePreview;
    // One list of values for each run of the statement; a statement without values (a cancel's
    // DropWaitingSidecars) has one empty row.
    QList<QVariantList> rows;
    // Called once the backlog ran the write and it committed, at once or later, on the GUI thread
    // and in this run only: a follow-up that reads what the write made (a new catalog's row id).
    // Not called for a write run outside the backlog, whose caller reads that itself, nor kept
    // across runs.
    std::function<void()> landed;
    // Called instead, on the GUI thread, when the backlog ran the write later and the list
    // refused it for good (not a busy file, nor a disk error, which keep it).
    std::function<void()> refused;

    QString sql() const;
    // The statement's key: what a kept file and the log name it by.
    QString name() const;
    // What the write changes, in plain words for the user (a catalog by its name and folder where
    // it is open, else by its guid): "the catalog “Trip” mounted at /photos/Trip".
    QString description() const;
    // Whether it queues a sidecar of Export XMP: what the user must hear of should it be lost.
    bool queuesExportXmp() const { return statement == Statement::QueueSidecar; }
    // Whether a run that ends before it lands leaves it for the next start: not the probe, nor a
    // temporary import job (files given to this run to open, which the next start's clean-up
    // drops and the start would replay after it).
    bool keptAcrossRuns() const;

    // Runs it on the catalog list's writer in one transaction: all rows or none. With a mark, the
    // same transaction records it as the last kept write that landed (so that a start replaying
    // the kept writes skips those that had landed). affected, when given, gets the number of rows
    // the statements changed. A failure is false (logged), reason (when given) getting SQLite's
    // account of it; a busy list past the caller's wait throws, as any statement does.
    bool runNow(const QString &mark = QString(), int *affected = nullptr, QString *reason = nullptr) const;

    // The catalog list's Info key under which runNow records its mark.
    static QString landedKey();

    QJsonObject toJson() const;
    // False for an object that names no known statement or holds no rows.
    static bool fromJson(const QJsonObject &object, ListWrite &write);
    // A JSON number that is a whole number a qint64 holds exactly; none otherwise.
    static std::optional<qint64> wholeNumber(const QJsonValue &value);
};
