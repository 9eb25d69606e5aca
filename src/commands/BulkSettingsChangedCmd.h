#pragma once

#include "DbID.h"
#include "MCommand.h"
#include "MUndoData.h"

#include <QList>
#include <QMap>
#include <QString>

#include <memory>

class Settings;

// The base of the settings commands that write a settings change of many versions straight into
// the catalogue: the targets, the change (a delta, owned), the text and the record of catalogue
// changes. Subclasses (the history jump, and the paste and bulk edits of the settings commands
// that come later) build on its catalogue work. Merge id 1, as the settings change command.
class BulkSettingsChangedCmd : public MCommand
{
public:
    // Nothing applied: no targets, no change, no text.
    BulkSettingsChangedCmd();
    ~BulkSettingsChangedCmd() override;

    int id() const override { return 1; }
    // Folds a newer command of this kind whose merge flag is set: its text becomes this
    // command's, this command's flag is cleared.
    bool mergeWith(const MUndoCommand *newer) override;

    // Keeps its own copy of the change (unless it is the one held already), takes the text and
    // the targets, and replays its record on the first target's catalogue. The targets must not
    // be empty.
    void init(const QList<DbID> &targets, Settings *change, const QString &text);

    // Applies the change to every target's stored settings in one catalogue transaction: the
    // settings rows become before plus the change, the version's current history becomes the
    // revision and its modified date now. With revision -2 a new history step (revision and
    // rows) is made for the change. All or nothing: false, nothing written, when a write fails.
    static bool doSetttingsWork(const QList<DbID> &targets, Settings *change, const QString &text,
                                const QString &secondText, qint64 revision, Settings *before);
    // Marks the listed history revisions of each version's catalogue as active (true) or removed
    // (false) in the History and Revision tables; false when a write failed.
    static bool addRemoveRevisions(const QMap<DbID, QList<qint64>> &revisions, bool active);

protected:
    QList<DbID> m_who;
    std::unique_ptr<Settings> m_settings;
    QString m_text;
    // Database number to version, emptied by subclasses after each application.
    QMap<quint64, DbID> m_perCommand;
    MUndoData m_undoData;
    bool m_merge = false;
};
