#include "PreferencesSetup.h"

#include "CopySetDataController.h"
#include "Globals.h"
#include "MarletMainWindow.h"
#include "PreferencesDialog.h"
#include "ShortcutSettingsModel.h"

#include <QDebug>

#include <memory>

namespace {

MarletMainWindow *window()
{
    return globals ? globals->getMainWindow() : nullptr;
}

std::unique_ptr<CopySetDataController> &copySets()
{
    static std::unique_ptr<CopySetDataController> store;
    return store;
}

void runPreferences(QWidget *parent)
{
    PreferencesDialog dialog(parent, nullptr, false, {});
    dialog.exec();
}

} // namespace

void installPreferences()
{
    ShortcutModelNeighbours &shortcuts = ShortcutModelNeighbours::installed();
    shortcuts.hotkeyInUse = [](const QKeySequence &key, QString &holder, ShortcutSettingsModel *model) {
        MarletMainWindow *main = window();
        if (!main) {
            holder.clear();
            return false;
        }
        return main->hotkeyInUse(key, holder, model);
    };
    shortcuts.setHotkeyForQueue = [](const QString &kind, const QString &name, const QKeySequence &key) {
        if (MarletMainWindow *main = window())
            main->setHotkeyForQueue(kind, name, key);
    };
    shortcuts.defaultShortcuts = []() -> ShortcutSettingsModel * {
        MarletMainWindow *main = window();
        return main ? main->defaultShortcuts() : nullptr;
    };
    shortcuts.liveShortcuts = []() -> ShortcutSettingsModel * {
        MarletMainWindow *main = window();
        return main ? main->getShortcuts() : nullptr;
    };
    shortcuts.window = []() -> QWidget * { return window(); };
    MarletMainWindow::commandNeighbours().runPreferences = runPreferences;
    qDebug("Preferences seams: runPreferences hotkeyInUse setHotkeyForQueue defaultShortcuts liveShortcuts");
}

void startCopySets()
{
    copySets() = std::make_unique<CopySetDataController>();
    CopySetDataController::setCurrent(copySets().get());
    MarletMainWindow::setCopySetHotkeys(copySets().get());
    qDebug().noquote() << QStringLiteral("Copy sets: %1 from ").arg(copySets()->count())
                                  + CopySetDataController::copySetHome().qstring();
}

void stopCopySets()
{
    MarletMainWindow::setCopySetHotkeys(nullptr);
    CopySetDataController::setCurrent(nullptr);
    copySets().reset();
}
