/*
 * Holds a settings change as rows with a redo and an undo delta, and plays either one back through
 * the settings asset. Both directions share build(), which returns the delta it finds or makes it
 * from the rows and keeps it for the next call.
 */
#include "SettingsHistoryRecord.h"

#include "CatalogTables.h"
#include "RevisionTable.h"
#include "Settings.h"
#include "SettingsAsset.h"

#include <mutex>
#include <stdexcept>

SettingsHistoryRecord::SettingsHistoryRecord(SettingsAsset *asset) : m_asset(asset) {}

SettingsHistoryRecord::SettingsHistoryRecord(SettingsAsset *asset, const QMultiMap<int, NewSettingsItem> &rows,
                                             QString text, long long revision)
    : m_asset(asset), m_text(std::move(text)), m_rows(rows), m_revision(revision)
{
}

SettingsHistoryRecord::SettingsHistoryRecord(SettingsAsset *asset, Settings *change, QString text)
    : m_asset(asset), m_text(std::move(text))
{
    if (!change)
        throw std::invalid_argument("SettingsHistoryRecord: a step needs a change");
    m_redo = std::make_unique<Settings>(change);
    // The undo and the old values in the rows must describe the same settings, so the lock is held
    // until both are made.
    std::lock_guard<AssetMutex> lock(*asset->assetMutex());
    Settings *current = asset->settings();
    m_undo = std::make_unique<Settings>(false);
    m_undo->inverse(current, change);
    m_revision = CatalogTables::instance().revisionTable()->getRevision(asset->id().database());
    change->toSettingsItems(m_rows, asset->id(), true, current);
}

SettingsHistoryRecord::~SettingsHistoryRecord() = default;

Settings *SettingsHistoryRecord::build(std::unique_ptr<Settings> &delta, bool forward)
{
    if (delta)
        return delta.get();
    if (m_rows.isEmpty())
        return nullptr;
    delta = std::make_unique<Settings>(false);
    // One set of rows serves both directions: forward takes the new values, otherwise the old
    // ones.
    delta->fromSettingsItems(m_rows, m_asset ? m_asset->id() : DbID(), false, forward);
    return delta.get();
}

Settings *SettingsHistoryRecord::redo()
{
    return build(m_redo, true);
}

Settings *SettingsHistoryRecord::undo()
{
    return build(m_undo, false);
}

bool SettingsHistoryRecord::doRedo()
{
    Settings *delta = redo();
    return delta && m_asset && m_asset->changeSettings(delta);
}

bool SettingsHistoryRecord::doUndo()
{
    Settings *delta = undo();
    return delta && m_asset && m_asset->changeSettings(delta);
}

bool SettingsHistoryRecord::merge(Settings *change)
{
    if (!m_redo || !m_undo || !change || !m_redo->similar(change))
        return false;
    // The undo still leads to the start of the step: after 0 to 10 and then 25, redo gives 25 and
    // undo gives 0.
    m_redo = std::make_unique<Settings>(change);
    return true;
}
