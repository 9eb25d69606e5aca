#pragma once

#include "BulkSettingsChangedCmd.h"

#include <memory>

class SettingsAsset;

// The undoable jump of one version's settings to another step of its settings history, as the
// history view makes it ("Revert History"). Redo moves the settings to the chosen step, undo back
// to the step that was current when the command was made; each direction is one combined change
// written through the bulk settings work under the revision of the step it moves to, so the
// catalogue's current history follows and no new step is made. The deltas of both directions are
// built once, on the first redo and the first undo.
class CHistoryCommand : public BulkSettingsChangedCmd
{
public:
    // The history index is the 0-based position plus one (0: before the first step).
    CHistoryCommand(const DbID &version, int historyIndex, const QString &text);
    ~CHistoryCommand() override;

    // False when the position moved to has no step and lies below -1, or when the catalogue
    // work failed (then nothing changed, in the catalogue or in memory).
    bool redo() override;
    bool undo() override;

    // The change from the version's current settings to those of history index n (forward), or
    // back to the starting step (backward); owned by the caller.
    Settings *createCombinedSettings(SettingsAsset &settings, int historyIndex, bool forward);

private:
    // Moves to the position (the target or the start) with the delta of that direction, built
    // on first use.
    bool move(int position, std::unique_ptr<Settings> &delta, bool forward);
    // Applies the delta under the revision: announced, pending settings written out, the
    // catalogue work, then the in-memory settings.
    bool apply(Settings *delta, qint64 revision, Settings *before, SettingsAsset *settings);

    int m_target;
    int m_start = -1;
    std::unique_ptr<Settings> m_backward;
    bool m_setUp = false;
};
