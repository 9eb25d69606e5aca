#pragma once

#include "DbID.h"
#include "MCommand.h"

#include <QList>
#include <QMap>
#include <QMultiMap>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class MSqlQuery;
class Settings;

namespace bulksettings {
struct ApplyCall;
struct CatalogueChange;
} // namespace bulksettings

// The undoable change of the settings of many versions at once: a paste, a preset, a rating,
// label or flag, a rotation, a metadata edit or reload, a reset to the initial settings. It does
// all its work while it is made: catalogue by catalogue, in one transaction each, it writes the
// change into the targets' settings rows through temporary tables (set-wise, not version by
// version) and records it as one new history revision of that catalogue, whose History rows
// hold every changed row with its new and its old value. The push's first redo does nothing;
// later undos and redos replay those History rows (old values, or new ones again) and keep each
// version's history linear by marking revisions removed and restored, in the replay's
// transaction.
//
// The history jump (CHistoryCommand) derives from it: it applies a combined change under an
// existing revision through the same work (doSetttingsWork with a revision other than -2), which
// then makes no revision and keeps the history as it is.
//
// GUI thread only. The settings rows' write lock (NewSettingsTable::rwLock) is held while pending
// settings are written out and while a catalogue's rows are written or replayed, never while the
// versions in memory are told of their new settings.
class BulkSettingsChangedCmd : public MCommand
{
public:
    // Applies the change (copied; null: a reset to the initial settings, which the text selects)
    // to the targets, which must not be empty. The text is the undo text and the revisions' text.
    // The rows of the options named in purgeNames go from the changed versions, as a metadata
    // reload asks, unless the change sets them; their deletion is undone with the rest. A
    // catalogue whose transaction fails is left as it was, and the ones after it are not
    // touched; the command is still built, for the catalogues written.
    BulkSettingsChangedCmd(const QList<DbID> &who, const Settings *settings, const QString &text,
                           const QStringList &purgeNames = {});
    // Nothing applied: for derived commands, which call init and the work themselves.
    BulkSettingsChangedCmd();
    ~BulkSettingsChangedCmd() override;

    // The first redo returns at once; later ones replay the change. False when a catalogue's
    // replay failed (it is left as it was; the catalogues before it stay replayed).
    bool redo() override;
    bool undo() override;
    // Offered every newer settings command, as the settings change command is; merges none.
    int id() const override { return 1; }
    bool mergeWith(const MUndoCommand *) override { return false; }

    // Keeps a copy of the settings (unless they are this command's own already), takes the text
    // as undo text and the targets, and works out whether the change can leave the previews as
    // they are (no option of it flagged as changing the rendered image).
    void init(const QList<DbID> &who, const Settings *settings, const QString &text);

    // Writes the settings into every version's rows, catalogue by catalogue in ascending order,
    // one transaction each: with revision -2 under a new revision of each catalogue (its History
    // rows written, the history after each version's current step marked removed), else under
    // the given revision (a history jump: no History rows). With base settings the rows are the
    // difference the settings make to them (the targets' settings are the base). True when every
    // catalogue was written; false at the first that failed, which is rolled back whole, with
    // the catalogues after it not touched.
    bool doSetttingsWork(const QList<DbID> &versions, Settings *settings, const QString &text,
                         const QStringList &purgeNames, qint64 revision, Settings *baseSettings);
    // Replays the change's History rows of every catalogue in which it made a revision: the old
    // values (undo) or the new ones (redo), with the history bookkeeping, one transaction per
    // catalogue. False at the first catalogue that failed, which is left as it was.
    bool doUndoRedo(bool undo);

    // Marks the listed history revisions of each version present (add) or removed, one
    // transaction per catalogue; false when one of them failed (that catalogue unchanged).
    static bool addRemoveRevisions(const QMap<DbID, QList<qint64>> &revisions, bool add);

    // The option names of a list written as the metadata reload writes it: names separated by
    // commas, each may stand in double quotes.
    static QStringList namesOfList(const QString &list);

    // What the command wakes once a catalogue's rows committed: the preview builder, when
    // versions were queued for new previews, and (two seconds later) the writer of the product's
    // own sidecars, when masters were queued. Tests put recorders in; an empty function puts the
    // default back.
    static void setPreviewWake(std::function<void()> wake);
    static void setSidecarWake(std::function<void()> wake);
    // Called on the GUI thread once a catalogue's pass or replay committed and before anything
    // else is done for it (notices, versions in memory, queues), with the catalogue: a seam for
    // tests that run a sidecar writer in that moment. An empty function takes it away.
    static void setCommittedHook(std::function<void(quint64 db)> hook);

protected:
    QList<DbID> m_who;
    std::unique_ptr<Settings> m_settings;
    QString m_text;
    bool m_firstRedo = false;
    // Per version, the revisions the last undo marked removed (this change's and later ones);
    // redo brings them back.
    QMap<DbID, QList<qint64>> m_undoneRevisions;
    // Per version, the revisions after its current step that the change (or its redo) marked
    // removed; undo brings them back.
    QMap<DbID, QList<qint64>> m_prunedRevisions;
    // Per catalogue, each changed version (row id) with the history position it had before.
    QMap<quint64, QList<QPair<quint64, qint64>>> m_previousHistory;
    // (Catalogue, revision) of every catalogue in which the change made its revision.
    QList<DbID> m_revisions;
    // The targets by catalogue.
    QMultiMap<quint64, DbID> m_versionsByDb;
    // No option of the change changes the rendered image: no preview is rebuilt.
    bool m_skipPreviews = false;
    // The change made revisions (and keeps the history bookkeeping); false for a history jump.
    bool m_newRevision = false;
    // The apply handed fresh settings to the versions in memory.
    bool m_liveRefreshed = false;

private:
    // One catalogue of the apply: its pass in one transaction under the settings rows' write
    // lock, then, once committed, the notices, the versions in memory, previews and sidecars.
    // False when the pass failed (the catalogue rolled back).
    bool applyCatalogue(bulksettings::ApplyCall &call, quint64 db);
    // The pass's statements; throws when one failed.
    void applySteps(bulksettings::ApplyCall &call, MSqlQuery &query, quint64 db, bulksettings::CatalogueChange &change);
    // One catalogue of the replay, likewise.
    bool replayCatalogue(bool undo, quint64 db, qint64 revision);
    // Before a catalogue's commit, under the settings rows' write lock: the versions' settings
    // in memory are made to load again. A sidecar writer that reads a master's mark after the
    // commit then finds them not valid and waits for a load, which cannot start before the lock
    // is let go, so it reads the committed rows: it never writes the settings of before the
    // change under the mark that counts it.
    static void invalidateLiveSettings(const QList<DbID> &versions);
    // After a catalogue committed: the versions in memory are told of their settings as the rows
    // hold them, and the versions are queued for new previews unless the change leaves previews
    // alone.
    void refreshLiveVersions(const QList<DbID> &versions);
    void queuePreviews(const QList<DbID> &versions);
    // The history bookkeeping of one catalogue's versions on the caller's query, inside its
    // transaction; false when a statement failed. pruneHistory marks removed the revisions after
    // each version's current step and hands them back as tails; restoreHistory (after an undo's
    // replay) marks removed this change's revision and later ones of the versions that had
    // tails, hands them back as undone, and brings the tails back.
    static bool pruneHistory(MSqlQuery &query, const QList<DbID> &versions, QMap<DbID, QList<qint64>> &tails);
    bool restoreHistory(MSqlQuery &query, const QList<DbID> &versions, QMap<DbID, QList<qint64>> &undone);
    static void refreshHotVersion();
};
