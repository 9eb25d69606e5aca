/*
 * Moves one version's settings between two history positions with a single combined delta instead
 * of one write per step. Both redo and undo go through move, which finds the revision of the
 * position, builds that direction's delta on first use, copies the settings as they stand and
 * hands all of it to apply. Positions are 0-based, and -1 stands for the state before the first
 * step.
 */
#include "CHistoryCommand.h"

#include "NewSettingsTable.h"
#include "Settings.h"
#include "SettingsAsset.h"
#include "SettingsHistoryRecord.h"
#include "SettingsReach.h"
#include "VersionAllocator.h"
#include "VersionAsset.h"

#include <QCoreApplication>

#include <mutex>
#include <shared_mutex>

CHistoryCommand::CHistoryCommand(const DbID &version, int historyIndex, const QString &text)
    : m_target(historyIndex - 1)
{
    m_who << version;
    m_text = text;
    if (SettingsReach settings(version); settings)
        m_start = settings->currentHistory();
}

CHistoryCommand::~CHistoryCommand() = default;

// The steps are replayed on a copy, so the asset's own settings stay untouched. Going forward from
// position 5 to 2 undoes steps 5, 4 and 3; going back with a start of 5 redoes 3, 4 and 5. The
// backward branch takes the settings to stand at the target already. A position without a step is
// skipped.
Settings *CHistoryCommand::createCombinedSettings(SettingsAsset &settings, int historyIndex, bool forward)
{
    const int target = historyIndex - 1;
    const int current = settings.currentHistory();
    Settings working(settings.settings());
    auto apply = [&](int position, bool redoStep) {
        SettingsHistoryRecord *step = settings.historyAt(position);
        if (step)
            working.update(redoStep ? step->redo() : step->undo(), false);
    };
    if (forward) {
        if (target < current) {
            for (int i = current; i > target; --i)
                apply(i, false);
        } else {
            for (int i = current + 1; i <= target; ++i)
                apply(i, true);
        }
    } else if (target < m_start) {
        for (int i = target + 1; i <= m_start; ++i)
            apply(i, true);
    } else {
        for (int i = target; i > m_start; --i)
            apply(i, false);
    }
    auto *result = new Settings(false);
    result->diff(settings.settings(), &working);
    return result;
}

bool CHistoryCommand::apply(Settings *delta, qint64 revision, Settings *before, SettingsAsset *settings)
{
    if (settings)
        NotifySettingsChanged(AssetPtr<SettingsAsset>(settings), settings->version(), delta, true);
    // Delivers the events already posted to this thread now, before the pending settings are
    // written out.
    QCoreApplication::sendPostedEvents(nullptr, 0);
    {
        std::unique_lock<std::shared_mutex> lock(NewSettingsTable::rwLock());
        VersionAllocator::instance()->writeSettings(true, m_who);
    }
    if (!m_setUp) {
        init(m_who, delta, m_text);
        m_setUp = true;
    }
    // One transaction, all or nothing: a failed jump leaves the settings in memory alone. The
    // work hands the version in memory its settings as the rows now hold them.
    if (!doSetttingsWork(m_who, delta, m_text, {}, revision, before))
        return false;
    if (settings)
        NotifySettingsChanged(AssetPtr<SettingsAsset>(settings), settings->version(), delta, false);
    return true;
}

bool CHistoryCommand::move(int position, std::unique_ptr<Settings> &delta, bool forward)
{
    qint64 revision = -1;
    std::unique_ptr<Settings> before;
    SettingsReach settings(m_who.first());
    if (settings) {
        // Position -1 has no step, so the revision stays -1 there and the move still goes on.
        if (SettingsHistoryRecord *step = settings->historyAt(position))
            revision = step->revision();
        else if (position < -1)
            return false;
        // The target index is passed for both directions; the flag alone decides whether the walk
        // leads to it or away from it.
        if (!delta)
            delta.reset(createCombinedSettings(*settings.settings().get(), m_target + 1, forward));
        before = std::make_unique<Settings>(*settings->settings());
    }
    if (!delta)
        return true;
    return apply(delta.get(), revision, before.get(), settings.settings().get());
}

bool CHistoryCommand::redo()
{
    return move(m_target, m_settings, true);
}

bool CHistoryCommand::undo()
{
    return move(m_start, m_backward, false);
}
