#pragma once

#include "AssetPtr.h"
#include "AssetRequestor.h"

#include <QObject>

class CHistoryItem;
class CSettingsHistoryWidget;
class Settings;
class SettingsAsset;
class VersionAsset;

// The settings history of the hot version as rows: row 0 the initial state, then one row per
// history step; the current row is the history's current index plus one. It rebuilds the rows
// when the hot version changes and after every change of its settings, and turns a chosen row
// into an undoable "Revert History" jump. GUI thread only; it blocks until the version and its
// settings are ready.
class CSettingsHistoryController : public QObject, private AssetRequestor
{
    Q_OBJECT

public:
    // The panel is told when the rows were rebuilt; it may be null (tests).
    explicit CSettingsHistoryController(CSettingsHistoryWidget *panel);
    ~CSettingsHistoryController() override;

    virtual CHistoryItem *getRootItem() { return m_root; }
    virtual AssetPtr<VersionAsset> version() { return m_version; }
    // Pushes the jump to the row; nothing without a version.
    virtual void revertToHistory(int row);
    virtual CHistoryItem *currentItem();
    void settingsChanged(const AssetPtr<SettingsAsset> &asset, const AssetPtr<VersionAsset> &version,
                         Settings *settings, bool before) override;
    void createHistoryItems(const AssetPtr<SettingsAsset> &asset);
    int currentRow() const { return m_currentRow; }

public slots:
    virtual void hotnessChanged(const AssetPtr<VersionAsset> &newhot);

private:
    void letGo();
    void tellPanel();

    CSettingsHistoryWidget *m_panel;
    AssetPtr<VersionAsset> m_version;
    AssetPtr<SettingsAsset> m_settingsAsset;
    CHistoryItem *m_root = nullptr;
    int m_currentRow = 0;
};
