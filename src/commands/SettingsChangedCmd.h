#pragma once

#include "DbID.h"
#include "MCommand.h"
#include "MUndoData.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>

class Settings;
class SettingsHistoryRecord;

// The undoable command of an ordinary develop-settings change of one or more versions (a slider,
// a crop, a layer's name, a region). Its first redo applies the change through each version's
// settings asset and records it as a history step, folded into the current step when the asset
// accepts that and the command before it on the stack changed the same versions and options;
// later redos and undos move through the history. A change folded into the current step also
// merges, on the undo stack, into that command (merge id 1), so that changes the history folds
// together are one undo entry, and every entry undoes its own versions' steps.
//
// History steps after the current one that an edit cuts off stay with the command and go back
// into the history when the edit is undone; the catalogue is told which revisions count as
// removed. GUI thread only; steps block on the versions' assets.
class SettingsChangedCmd : public MCommand
{
public:
    // Takes the change (owned); the option names are not used.
    SettingsChangedCmd(const QList<DbID> &targets, Settings *change, const QString &text,
                       const QStringList &optionNames = {});
    ~SettingsChangedCmd() override;

    bool redo() override;
    bool undo() override;
    int id() const override { return 1; }
    bool mergeWith(const MUndoCommand *newer) override;

    void init(const QList<DbID> &targets, Settings *change, const QString &text);
    // Cuts off the version's history after its current step and keeps it.
    void pruneHistory(const DbID &version);
    // Puts back what redos cut off, keeping the command's own steps aside.
    void restoreHistory();

    bool merged() const { return m_merged; }

private:
    using Steps = QMap<DbID, QList<SettingsHistoryRecord *>>;
    // Whether the other command changes the same versions and the same options.
    bool sameChangeAs(const SettingsChangedCmd &other) const;
    static void deleteSteps(Steps &steps, const DbID &version);

    MUndoData m_undoData;
    QList<DbID> m_who;
    std::unique_ptr<Settings> m_settings;
    QString m_text;
    bool m_firstRedo = true;
    bool m_merged = false;
    // Per version, the steps undo took off (this command's own and after); owned.
    Steps m_undone;
    // Per version, the steps after the current one that redo cut off; owned.
    Steps m_cutOff;
};
