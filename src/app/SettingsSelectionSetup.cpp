/*
 * Supplies the command stack with two ways to choose settings, a tree without a window and a modal
 * dialog, by wrapping the settings tree classes behind the interfaces it knows. Each request makes
 * a new wrapper that the caller owns. It also builds the history HUD for the main window.
 */
#include "SettingsSelectionSetup.h"

#include "CHudWidget.h"
#include "CSettingsHistoryWidget.h"
#include "CSettingsTreeController.h"
#include "CSettingsTreeDialog.h"
#include "CommanderNeighbours.h"
#include "Globals.h"
#include "MarletMainWindow.h"
#include "Settings.h"
#include "StartupSteps.h"
#include "VersionAsset.h"

namespace {

// A controller of its own, shown the version given (which is the hot one when the command stack
// asks).
class SelectionTree : public SettingsSelectionTree
{
public:
    explicit SelectionTree(const AssetPtr<VersionAsset> &version)
    {
        // The new controller may already be on this version; it is set only when it differs.
        if (version != m_controller.version())
            m_controller.setVersion(version, nullptr);
    }
    void enableForCopyAllSettings() override { m_controller.enableForCopyAllSettings(); }
    std::unique_ptr<Settings> copyEnabledSettings() override
    {
        // The controller hands over a plain pointer; wrapping it here makes the caller its owner.
        return std::unique_ptr<Settings>(m_controller.copyEnabledSettings());
    }
    void copyAllLayers(Settings &settings) override { m_controller.copyAllLayers(&settings); }

private:
    CSettingsTreeController m_controller;
};

// The dialog is a member, so it outlives exec and the caller can still copy the enabled settings
// and layers from it afterwards.
class SelectionDialog : public SettingsSelectionDialog
{
public:
    // The parent is the top window at the moment of construction, or null without globals.
    SelectionDialog() : m_dialog(globals ? globals->getTopWindow() : nullptr, false) {}
    void showLayerSelection(bool show) override { m_dialog.doShowLayerSelection(show); }
    void setReferenceSettings(const Settings *reference) override
    {
        // The controller keeps a copy of its own.
        m_dialog.setImportSettings(const_cast<Settings *>(reference));
    }
    // Blocks until the dialog closes; any result other than Accepted counts as a refusal.
    bool exec() override { return m_dialog.exec() == QDialog::Accepted; }
    std::unique_ptr<Settings> copyEnabledSettings() override
    {
        return std::unique_ptr<Settings>(m_dialog.copyEnabledSettings());
    }
    void copyEnabledLayers(Settings &settings) override { m_dialog.copyEnabledLayers(&settings); }

private:
    CSettingsTreeDialog m_dialog;
};

} // namespace

void installSettingsSelection()
{
    startupStep("installSettingsSelection");
    CommanderNeighbours &neighbours = CommanderNeighbours::installed();
    neighbours.makeSettingsTree = [](const AssetPtr<VersionAsset> &version) {
        return std::unique_ptr<SettingsSelectionTree>(new SelectionTree(version));
    };
    neighbours.makeSettingsDialog = [] { return std::unique_ptr<SettingsSelectionDialog>(new SelectionDialog()); };
}

QWidget *makeHistoryHud(MarletMainWindow &window)
{
    auto *hud = new CHudWidget(QObject::tr("History"), QStringLiteral("historyTool"), &window,
                               CHudWidget::HudResizable);
    hud->setWidget(new CSettingsHistoryWidget(hud));
    // Handed back hidden, with the history widget already inside, so showing it is left to the
    // caller.
    hud->hide();
    return hud;
}
