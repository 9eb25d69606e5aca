/*
 * Turns the hot version's settings history into a list of CHistoryItem rows and tells the panel
 * when they change. A new hot version first releases the assets of the last one, then registers
 * for the version and its settings, and finally builds the rows through settingsChanged, the same
 * path that later changes take. Choosing a row only pushes a command.
 */
#include "CSettingsHistoryController.h"

#include "CHistoryCommand.h"
#include "CHistoryItem.h"
#include "CSettingsHistoryWidget.h"
#include "Commander.h"
#include "AssetPtr.h"
#include "SettingsAsset.h"
#include "SettingsHistoryRecord.h"
#include "VersionAsset.h"

CSettingsHistoryController::CSettingsHistoryController(CSettingsHistoryWidget *panel) : m_panel(panel)
{
    Commander *commander = Commander::the();
    const AssetPtr<VersionAsset> hot = commander->hotness();
    if (!hot.isNull())
        hotnessChanged(hot);
    connect(commander, &Commander::hotnessChanged, this, &CSettingsHistoryController::hotnessChanged);
}

CSettingsHistoryController::~CSettingsHistoryController()
{
    letGo();
    delete m_root;
}

// Undoes the addAsset calls of hotnessChanged. m_version keeps its old value here, and
// hotnessChanged overwrites it straight afterwards.
void CSettingsHistoryController::letGo()
{
    if (!m_version.isNull())
        removeAsset(BaseAssetPtr(m_version));
    if (!m_settingsAsset.isNull())
        removeAsset(BaseAssetPtr(m_settingsAsset));
    m_settingsAsset = AssetPtr<SettingsAsset>();
}

void CSettingsHistoryController::tellPanel()
{
    if (m_panel)
        m_panel->dataChanged(m_root, m_root);
}

void CSettingsHistoryController::hotnessChanged(const AssetPtr<VersionAsset> &newhot)
{
    letGo();
    m_version = newhot;
    if (newhot.isNull()) {
        createHistoryItems(AssetPtr<SettingsAsset>());
        return;
    }
    addAsset(BaseAssetPtr(newhot), 0);
    AutoUser user;
    AssetPtr<SettingsAsset> asset;
    // A result of 0 from waitBlock counts as ready; with any other, asset stays null and only the
    // initial row is shown.
    if (newhot->valid() || newhot->waitBlock(user) == 0)
        asset = newhot->settingsAsset();
    if (asset.isNull()) {
        createHistoryItems(AssetPtr<SettingsAsset>());
        return;
    }
    m_settingsAsset = asset;
    addAsset(BaseAssetPtr(asset), 0);
    if (!asset->valid() && asset->waitBlock(user) != 0) {
        // Settings that fail to load have no history to show.
        createHistoryItems(AssetPtr<SettingsAsset>());
        return;
    }
    settingsChanged(asset, newhot, asset->settings(), false);
}

void CSettingsHistoryController::settingsChanged(const AssetPtr<SettingsAsset> &asset,
                                                 const AssetPtr<VersionAsset> &, Settings *, bool before)
{
    // The call made ahead of a change is skipped, because the rows must show the history after it.
    if (before || asset.isNull())
        return;
    {
        // The inner braces end the lock and the AutoUser before the rows are built and the panel
        // is called.
        AutoUser user;
        MMutexLocker locker;
        if (!asset->valid() && asset->waitBlock(user, &locker) != 0)
            return;
    }
    createHistoryItems(asset);
    tellPanel();
}

void CSettingsHistoryController::createHistoryItems(const AssetPtr<SettingsAsset> &asset)
{
    // Deleting the root deletes every row, so no CHistoryItem pointer or model index may be used
    // across this call. With a null asset the panel is told here; otherwise the caller must do it,
    // as settingsChanged does.
    delete m_root;
    m_root = new CHistoryItem(QString(), nullptr);
    m_root->addChild(new CHistoryItem(QString(), m_root));
    if (asset.isNull()) {
        m_currentRow = 0;
        tellPanel();
        return;
    }
    // Row 0 is the initial state, so history index 2 becomes row 3 and index -1 becomes row 0.
    m_currentRow = asset->currentHistory() + 1;
    for (int index = 0; index < asset->numHistory(); ++index) {
        const SettingsHistoryRecord *record = asset->historyAt(index);
        m_root->addChild(new CHistoryItem(record ? record->text() : QString(), m_root));
    }
}

void CSettingsHistoryController::revertToHistory(int row)
{
    if (m_version.isNull())
        return;
    // The command's index is the history position plus one: row 0 is the initial state.
    Commander::the()->push(new CHistoryCommand(m_version->getID(), row, QObject::tr("Revert History")));
}

CHistoryItem *CSettingsHistoryController::currentItem()
{
    return m_root ? m_root->child(m_currentRow) : nullptr;
}
