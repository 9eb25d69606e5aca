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
#include <QVariant>

class MSqlQuery;

// One catalogue of the apply, as the metadata and keyword steps find it. The temporary tables of
// the pass are there on the query's connection:
// - temp1 (settingsID, revision, version, oldSettingsID): one row per target version;
// - temp2 (name, value, layer): the applied rows, keyword rows included (one per list element,
//   a null value for an option the change deletes);
// - temp3 (settingsID, revision, name, value, old, layer, version): the rows that change, with the
//   value before (null: no row); by the metadata step its rows are written and its keyword rows
//   gone;
// - metaValues, metaAdds, kwValues and kwAdds: created empty, for the steps' own use. kwAdds holds,
//   from prepareKeywords on, one row per target and list element that the change really adds or
//   removes: settingsID, revision, child (the version), value (the element as applied: with a
//   leading "-" for a removal), nuke (1 for a removal), pathLessValue (the element), layer, name.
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
    // The list options the change sets whole (a history step, an option the change deletes): per
    // name the whole list after it, elements joined by ",". A version's elements that are not in
    // it go.
    const QMap<QString, QString> &wholeLists;
    // The options whose stored values a metadata reload replaces. Their single-valued rows are in
    // temp3 as rows without a value (unless the reload sets them); a purged list option's elements
    // that the reload does not bring again go as removals of the keyword step, recorded with the
    // change.
    const QStringList &purgeNames;
    // This catalogue's targets, and those of them whose rows changed (empty when none did).
    const QList<DbID> &targets;
    const QList<DbID> &changed;
    // The metadata nodes the steps made (their paths), for the path cache once the catalogue
    // committed: a rolled-back pass tells it of none.
    QStringList &nodesMade;
};

// What the replay knows of an option name of btemp1 that has a node in the metadata tree.
struct MetaOption
{
    QString nodePath;
    QString nodeType;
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
    // Filled by replayMetadataNodes: the names of single-valued options with a metadata node.
    QMap<QString, MetaOption> metadataOptions;
    // The metadata nodes the steps made, as for the apply.
    QStringList &nodesMade;
};

namespace bulksteps {

// The apply, once temp3 holds the work list and before the rows that change nothing leave it: the
// list elements each target really gains or loses go into kwAdds (an element it holds already, or
// a removal of one it lacks, changes nothing), and temp3's keyword rows become one row per target
// and list option that changes, so that exactly those targets count as changed.
bool prepareKeywords(BulkApplyPass &pass);
// The apply, after the settings rows are written: the Browse rows of the changed metadata values
// (the rows the old value made go, those of the new value come), with the metadata tree nodes
// they need.
bool applyMetadataValues(BulkApplyPass &pass);
// The apply, after the metadata step: the History rows of the list elements (with a new
// revision), the NewSettingsMulti rows, and the keywords' Browse rows under the keyword tree.
bool applyKeywords(BulkApplyPass &pass);

// The replay, after the Version columns: the metadata node of each name, written into
// btemp1.pathID.
bool replayMetadataNodes(BulkReplayPass &pass);
// The replay, next: btemp1's keyword rows become NewSettingsMulti rows (a value with a leading
// "-" removes the element); they are staged in btemp2 for the next step, and the rows of the
// whole lists (which the settings history reads) leave btemp1.
bool replayKeywordRows(BulkReplayPass &pass);
// The replay, next: the Browse rows of the single-valued options with a node (the rows the value
// replaced go, those of the value written come), with the nodes they need.
bool replayMetadataBrowseRows(BulkReplayPass &pass);
// The replay, next: the keywords' Browse rows, from the keyword rows staged in btemp2, which is
// emptied after. The same order as the apply's, so a redo writes the rows as the apply did.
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
// "?, ?, ?" for n bound values, and the texts as the values.
QString placeholders(qsizetype n);
QVariantList variants(const QStringList &texts);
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
// Calls the test seam set by BulkSettingsChangedCmd::setCommittedHook, if any.
void tellCommitted(quint64 db);
// Wakes the preview builder.
void wakePreviews();
// Whether a test replaced the previews' wake (BulkSettingsChangedCmd::setPreviewWake).
bool previewsReplaced();

} // namespace bulksettings
