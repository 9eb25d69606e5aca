#include "FileMoveTable.h"

#include "CatalogSchema.h"
#include "DbManager.h"
#include "MSqlQuery.h"
#include "SyncedCommit.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <unistd.h>

namespace {

// The moves as the row's text: a JSON array of {"from", "to", "copy", "merge"}, paths as they are.
QString movesText(const QList<FileMoveTable::Move> &moves)
{
    QJsonArray array;
    for (const FileMoveTable::Move &move : moves)
        array.append(QJsonObject{{QStringLiteral("from"), move.from},
                                 {QStringLiteral("to"), move.to},
                                 {QStringLiteral("copy"), move.copy},
                                 {QStringLiteral("merge"), move.merge}});
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

bool readMoves(const QString &text, QList<FileMoveTable::Move> &moves)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return false;
    for (const QJsonValue &value : document.array()) {
        const QJsonObject object = value.toObject();
        FileMoveTable::Move move{object.value(QStringLiteral("from")).toString(),
                                 object.value(QStringLiteral("to")).toString(),
                                 object.value(QStringLiteral("copy")).toBool(),
                                 object.value(QStringLiteral("merge")).toBool()};
        if (move.from.isEmpty() || move.to.isEmpty())
            return false;
        moves.append(move);
    }
    return true;
}

} // namespace

bool FileMoveTable::initialize(DbConnection &root)
{
    MSqlQuery query(root, true);
    return CatalogSchema::create(query, *CatalogSchema::rootTable("FileMove"));
}

bool FileMoveTable::upgrade(unsigned step, DbIndex db, MSqlQuery &query)
{
    // The journal came with schema 21.
    if (step != 21)
        return true;
    QStringList statements;
    for (const char *statement : CatalogSchema::rootTable("FileMove")->statements)
        statements << QString::fromLatin1(statement);
    const bool ok = runStatements(query, statements);
    logUpgrade(step, db, ok);
    return ok;
}

bool FileMoveTable::record(QList<Group> &groups)
{
    if (groups.isEmpty())
        return true;
    MSqlQuery query(DbManager::rootDb(), true);
    SyncedCommit synced(query);
    if (!synced.ok())
        return false;
    query.transaction(true);
    QList<qint64> ids;
    for (const Group &group : std::as_const(groups)) {
        const QVariant catalogue =
            group.catalogue.isNull() ? QVariant(QLatin1String("")) : QVariant(group.catalogue.toString(QUuid::WithBraces));
        if (!query.run(QStringLiteral("INSERT INTO FileMove (db, settle, subject, subjectFile, process, moves) "
                                      "VALUES (?, ?, ?, ?, ?, ?)"),
                       {catalogue, int(group.settle), qint64(group.subject), group.subjectFile, qint64(::getpid()),
                        movesText(group.moves)})) {
            query.rollback();
            return false;
        }
        ids << query.lastInsertId().toLongLong();
    }
    if (!query.commit() || !synced.restore())
        return false;
    for (qsizetype i = 0; i < groups.size(); ++i) {
        groups[i].id = ids.at(i);
        groups[i].process = ::getpid();
    }
    return true;
}

bool FileMoveTable::rewrite(const Group &group)
{
    MSqlQuery query(DbManager::rootDb(), true);
    SyncedCommit synced(query);
    if (!synced.ok())
        return false;
    return query.run(QStringLiteral("UPDATE FileMove SET moves = ? WHERE id = ?"), {movesText(group.moves), group.id})
           && synced.restore();
}

bool FileMoveTable::remove(const QList<qint64> &ids)
{
    if (ids.isEmpty())
        return true;
    MSqlQuery query(DbManager::rootDb(), true);
    query.transaction();
    for (const qint64 id : ids) {
        if (!query.run(QStringLiteral("DELETE FROM FileMove WHERE id = ?"), {id})) {
            query.rollback();
            return false;
        }
    }
    return query.commit();
}

QList<FileMoveTable::Group> FileMoveTable::groups()
{
    QList<Group> found;
    MSqlQuery query(DbManager::rootDb(), false);
    if (!query.run(QStringLiteral("SELECT id, db, settle, subject, subjectFile, process, moves FROM FileMove ORDER BY id")))
        return found;
    while (query.next()) {
        Group group;
        group.id = query.value(0).toLongLong();
        group.catalogue = QUuid(query.value(1).toString());
        const int settle = query.value(2).toInt();
        group.settle = settle == ByMasterFile ? ByMasterFile : settle == ByPathsRow ? ByPathsRow : Forward;
        group.subject = query.value(3).toULongLong();
        group.subjectFile = query.value(4).toInt();
        group.process = query.value(5).toLongLong();
        if (!readMoves(query.value(6).toString(), group.moves)) {
            qDebug().noquote() << QStringLiteral("File move %1: its moves cannot be read").arg(group.id);
            continue;
        }
        found << group;
    }
    return found;
}
