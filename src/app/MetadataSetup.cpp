/*
 * Owns the run's metadata manager and the table of its sets, both made by startMetadataSets and
 * released by stopMetadataSets. Between those calls the web gallery reads the table through
 * installed functions, and globals holds a plain pointer to the manager. Stopping therefore saves
 * first, then withdraws that pointer, and only then destroys the objects.
 */
#include "MetadataSetup.h"

#include "CIptcDataManager.h"
#include "CIptcDataManagerWidget.h"
#include "CIptcDataSetController.h"
#include "CreateGallery.h"
#include "Globals.h"
#include "IptcDataDisplay.h"
#include "IptcDataSetTable.h"
#include "MarletMainWindow.h"
#include "ShortcutSettingsModel.h"

#include <QAction>
#include <QDebug>
#include <QPointer>

#include <memory>

namespace {

std::unique_ptr<CIptcDataManager> s_metadataManager;
// Built on the manager's sets controller, so it is made after the manager and released before it.
std::unique_ptr<IptcDataSetTable> s_table;

// The gallery asks from the batch workers: the sets come from the table's copy, the values from
// a field display of the call's own.
void installGalleryMetadata()
{
    CreateGallery::Metadata &gallery = CreateGallery::metadata();
    gallery.displayValue = [](const AssetPtr<VersionAsset> &version, const QString &field) {
        return IptcDataDisplay().getDisplayValue(field, version);
    };
    gallery.table = [](const QString &set, const AssetPtr<VersionAsset> &version)
            -> std::optional<QList<QPair<QString, QString>>> {
        // With no table, or no answer from it for this set, the result is nullopt. A set that
        // exists but has no fields gives an empty list instead.
        const std::optional<QStringList> fields = s_table ? s_table->fieldsOf(set) : std::nullopt;
        if (!fields)
            return std::nullopt;
        const IptcDataDisplay display;
        QList<QPair<QString, QString>> rows;
        for (const QString &field : *fields) {
            const QString name = display.getDisplayName(field);
            // A field without a display name is labelled with its own key.
            rows.append({name.isEmpty() ? field : name, display.getDisplayValue(field, version)});
        }
        return rows;
    };
}

} // namespace

void startMetadataSets()
{
    s_metadataManager = std::make_unique<CIptcDataManager>();
    s_table = std::make_unique<IptcDataSetTable>(s_metadataManager->setsController());
    // globals must exist by now, as it is used unchecked; stopMetadataSets allows for it being
    // gone.
    globals->setMetadataManager(s_metadataManager.get());
    installGalleryMetadata();
    const CIptcDataSetController *sets = s_metadataManager->setsController();
    qDebug().noquote() << QStringLiteral("Metadata sets: %1 from %2").arg(sets->setCount()).arg(sets->file());
}

void installMetadataWindowActions(MarletMainWindow &window)
{
    // The installed function can outlive the window; the guarded pointer then reads null and the
    // list comes back empty.
    QPointer<MarletMainWindow> guarded(&window);
    CIptcDataManagerWidget::commandActions() = [guarded]() {
        QList<QAction *> actions;
        if (!guarded)
            return actions;
        for (const QString &name : {QObject::tr("Undo"), QObject::tr("Redo")}) {
            // Actions are found by their translated text, first in the shortcuts in force, then in
            // the defaults. A name found in neither is left out, so the list holds at most two.
            QAction *action = guarded->getShortcuts() ? guarded->getShortcuts()->getAction(name) : nullptr;
            if (!action && guarded->defaultShortcuts())
                action = guarded->defaultShortcuts()->getAction(name);
            if (action)
                actions << action;
        }
        return actions;
    };
}

void stopMetadataSets()
{
    if (!s_metadataManager)
        return;
    CreateGallery::metadata() = CreateGallery::Metadata();
    CIptcDataManagerWidget::commandActions() = nullptr;
    CIptcDataSetController *sets = s_metadataManager->setsController();
    // A failed save is only logged; shut-down goes on.
    if (!sets->saveChangesAtExit())
        qWarning().noquote() << QStringLiteral("The metadata sets were not saved to ") + sets->file();
    if (globals)
        globals->setMetadataManager(nullptr);
    s_table.reset();
    s_metadataManager.reset();
}

CIptcDataManager *metadataManager()
{
    return s_metadataManager.get();
}
