/*
 * Connects the preferences pages, the shortcut tables and the main window's command to each other
 * through installed functions, and owns the copy-set store of the run. The functions ask window()
 * at each call and give a neutral answer while there is no main window. The store is lent out as
 * plain pointers, which stopCopySets withdraws before it frees the store.
 */
#include "PreferencesSetup.h"

#include "BrowserWindow.h"
#include "CHudWidget.h"
#include "CopySetDataController.h"
#include "Globals.h"
#include "MarletMainWindow.h"
#include "PreferencesDialog.h"
#include "PreferencesPagesNeighbours.h"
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
    // Made on first use; the pointer inside is null before startCopySets and after stopCopySets.
    static std::unique_ptr<CopySetDataController> store;
    return store;
}

void runPreferences(QWidget *parent)
{
    PreferencesDialog dialog(parent, nullptr, false, {});
    dialog.exec();
}

// The Display and Colour Management pages reach the open windows: every browser window's views
// redraw, and the magnifier takes its shape.
void installPreferencesPages()
{
    PreferencesPagesNeighbours &pages = PreferencesPagesNeighbours::installed();
    pages.refreshViews = [] {
        if (!globals)
            return;
        QList<QWidget *> open = globals->getWindows();
        // The list is a local copy. The main window's uberWindow is put in front only if it is
        // missing, so it is redrawn once: with M missing from A, B the loop visits M, A, B.
        if (MarletMainWindow *main = window(); main && !open.contains(main->uberWindow()))
            open.prepend(main->uberWindow());
        for (QWidget *each : std::as_const(open))
            if (auto *browser = dynamic_cast<BrowserWindow *>(each))
                browser->displayPreferencesChanged();
    };
    pages.magnifierHud = []() -> CHudWidget * {
        MarletMainWindow *main = window();
        // A HUD of another type gives null, just as a missing window does.
        return main ? qobject_cast<CHudWidget *>(main->magnifierHud()) : nullptr;
    };
    qDebug("Preferences pages seams: refreshViews magnifierHud");
}

} // namespace

void installPreferences()
{
    installPreferencesPages();
    ShortcutModelNeighbours &shortcuts = ShortcutModelNeighbours::installed();
    shortcuts.hotkeyInUse = [](const QKeySequence &key, QString &holder, ShortcutSettingsModel *model) {
        MarletMainWindow *main = window();
        if (!main) {
            // The holder is emptied too, so that the caller does not read an old name beside the
            // answer that the key is free.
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
    // Both takers get a plain pointer; the store stays owned by copySets().
    MarletMainWindow::setCopySetHotkeys(copySets().get());
    qDebug().noquote() << QStringLiteral("Copy sets: %1 from ").arg(copySets()->count())
                                  + CopySetDataController::copySetHome().qstring();
}

void stopCopySets()
{
    // The borrowed pointers are cleared in the reverse order of startCopySets, before the object
    // they point to goes.
    MarletMainWindow::setCopySetHotkeys(nullptr);
    CopySetDataController::setCurrent(nullptr);
    copySets().reset();
}
