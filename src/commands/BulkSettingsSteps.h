#pragma once

// What the bulk settings command's apply and replay hand the steps that keep the metadata tree,
// the Browse rows and the list-valued keyword rows in line with a change of settings rows, and
// those steps. Each step runs inside the catalogue's transaction, on its writer query, at a fixed
// place of the apply or the replay, and answers false when a statement failed: the catalogue's
// transaction is then rolled back as for any failed step.

#include "DbID.h"
#include "NewSettingsItem.h"

#include <QList>
#include <QMap>
#include <QStringList>

class MSqlQuery;

// One catalogue of the apply, as the metadata and keyword steps find it. The temporary tables of
// the pass are there on the query's connection:
// - temp1 (settingsID, revision, version, oldSettingsID): one row per target version;
// - temp2 (name, value, layer): the applied rows, keyword rows included (one per list element,
//   a null value for an option the change deletes);
// - temp3 (settingsID, revision, name, value, old, layer, version): the rows that change, with the
//   value before (null: no row); its keyword rows are gone, its rows already written;
// - metaValues, metaAdds, kwValues and kwAdds: created empty, for the steps' own use.
struct BulkApplyPass
{
    MSqlQuery &query;
    quint64 db;
    // The revision the change is written under; newRevision: it is the change's own (its
    // History rows are written), else an existing step of a history jump.
    qint64 revision;
    bool newRevision;
    // The change's rows of metadata options (on layer 0) and of the list options "keywordlist",
    // "SupplementalCategory" and "Category" (one row per element; a leading "-" removes the
    // element), as the change's settings give them.
    const QList<NewSettingsItem> &metadataRows;
    const QList<NewSettingsItem> &keywordRows;
    // The options whose stored values a metadata reload replaces. Their rows, their list rows
    // and the changed versions' Browse rows of the IPTC and keyword trees are gone already: the
    // steps put in what the reload brings.
    const QStringList &purgeNames;
    // This catalogue's targets, and those of them whose rows changed (empty when none did).
    const QList<DbID> &targets;
    const QList<DbID> &changed;
};

// One catalogue of the replay. btemp1 (settingsID, name, newValue, oldValue, layer, pathID,
// versionID) holds every History row of the revision, with newValue the value the replay writes
// and oldValue the one it replaces; btemp2, of the same columns, is empty, for staging. Rows the
// steps take out of btemp1 are not written to NewSettings; the keyword rows are taken out after
// the keyword step whatever it does, since their values are list rows.
struct BulkReplayPass
{
    MSqlQuery &query;
    quint64 db;
    qint64 revision;
    bool undo;
    // The distinct option names of btemp1.
    const QStringList &names;
};

namespace bulksteps {

// The apply, after the settings rows are written: the metadata tree nodes of the change's
// metadata values and the changed versions' Browse rows under them.
bool applyMetadataValues(BulkApplyPass &pass);
// The apply, after the metadata step: the keyword rows (NewSettingsMulti) of the change's
// keyword rows for every target and their Browse rows under the keyword trees. Their History
// rows (the inverse value as old value) are written already.
bool applyKeywords(BulkApplyPass &pass);

// The replay, after the Version columns: the metadata node of each name, written into
// btemp1.pathID.
bool replayMetadataNodes(BulkReplayPass &pass);
// The replay, next: btemp1's keyword rows become NewSettingsMulti rows (a value with a leading
// "-" removes the element).
bool replayKeywordRows(BulkReplayPass &pass);
// The replay, next: the Browse rows of btemp1's metadata and keyword values.
bool replayMetadataBrowseRows(BulkReplayPass &pass);
// The replay, next: the Browse values of the rows of btemp1 that have a node.
bool replayBrowseValues(BulkReplayPass &pass);

} // namespace bulksteps

namespace bulksettings {

// A statement of a catalogue's pass failed (MSqlQuery logged it): the pass rolls the catalogue
// back.
struct StepFailed
{
};

// The names of the list-valued keyword options, quoted for a statement: "'keywordlist', ...".
QString keywordNamesSql();
// Version ids joined by "," for an IN list (numbers only).
QString idList(const QList<DbID> &versions);
// Queues the masters for the product's own sidecars: always for the temporary catalogue (with
// its flag), for the others only while catalogue sidecars are allowed; then wakes the writer
// two seconds later. The queue lives in the root database: called after the commit.
void queueOwnSidecars(quint64 db, const QList<DbID> &masters);
// Marks the versions' revisions removed or present on the caller's query, inside its
// transaction: the version's own History rows, and the revision's text row. False when a
// statement failed.
bool markRevisions(MSqlQuery &query, const QMap<DbID, QList<qint64>> &revisions, bool add);
// Wakes the preview builder.
void wakePreviews();

} // namespace bulksettings
