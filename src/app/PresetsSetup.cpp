/*
 * Installs the functions through which the presets code, the import dialog and the soft-proofing
 * menus reach the windows and the user home. Each looks up globals when it is called, so
 * installing them needs no window. The import chooser gets its own view, controller and model,
 * while a preset sought by path is read straight from the disk.
 */
#include "PresetsSetup.h"

#include "BrowserWindow.h"
#include "CPresetsController.h"
#include "CPresetsDataModel.h"
#include "CPresetsItem.h"
#include "Globals.h"
#include "IPresetsWidget.h"
#include "ImportDialogServices.h"
#include "LocaleMapper.h"
#include "MarletMainWindow.h"
#include "PresetsNeighbours.h"
#include "SoftProofingDataController.h"
#include "SoftProofingMenu.h"
#include "StartupSteps.h"

#include <QFileInfo>
#include <QObject>

namespace {

// The import dialog's preset chooser as its presets controller sees it: a tree to pick from,
// never managed, with nothing of its own to select or expand.
class ImportChooserView : public QObject, public IPresetsWidget
{
public:
    explicit ImportChooserView(QObject *parent) : QObject(parent) {}
    void menuUpdated() override {}
    CPresetsItem *selectedItem() override { return nullptr; }
    void dataItemChanged(CPresetsItem *, CPresetsItem *) override {}
    void deselect() override {}
    bool inManageMode() const override { return false; }
    CPresetsDataModel *dataModel() const override { return m_model; }
    void expandPresets() override {}

    // Null until makeModel has built the model, so dataModel() returns null while the controller
    // and the model are being constructed.
    CPresetsDataModel *m_model = nullptr;
};

std::optional<ImportPresetTree::Preset> presetOf(const CPresetsItem *item)
{
    // Folders and items without a parent are not presets, nor is a null item.
    if (!item || item->isFolder() || !item->parent())
        return std::nullopt;
    return ImportPresetTree::Preset{item->displayName(), item->relativePath()};
}

} // namespace

void installPresetsHooks()
{
    startupStep("PresetsNeighbours");
    PresetsNeighbours::installed().showsThumbnailsOnly = [] {
        const MarletMainWindow *window = globals ? globals->getMainWindow() : nullptr;
        return window && window->viewMode() == MarletMainWindow::eThumbView;
    };

    startupStep("ImportPresetTree");
    ImportPresetTree &tree = ImportPresetTree::installed();
    tree.makeModel = [](QObject *parent) -> QAbstractItemModel * {
        auto *view = new ImportChooserView(parent);
        auto *model = new CPresetsDataModel(new CPresetsController(view), parent);
        // The three need each other: the model takes the controller, the controller takes the
        // view, and the view learns of the model last.
        view->m_model = model;
        return model;
    };
    tree.presetAt = [](const QModelIndex &index) {
        // The internal pointer is cast unchecked, so the index must come from a model made by
        // makeModel. An invalid index becomes a null item and gives nullopt.
        return presetOf(index.isValid() ? static_cast<const CPresetsItem *>(index.internalPointer()) : nullptr);
    };
    // Read from the disk, not through a controller, so that asking stores nothing.
    tree.find = [](const QString &relativePath) -> std::optional<ImportPresetTree::Preset> {
        const QString home = globals ? globals->getUserHome().qstring() : QString();
        // Only paths under the presets folder are looked up: "Presets/../Other" contains "/../"
        // and gives nullopt.
        if (!relativePath.startsWith(QStringLiteral("Presets/")) || relativePath.contains(QStringLiteral("/../")))
            return std::nullopt;
        // The relative path carries no extension: "Presets/Mine/Soft" is sought as
        // Presets/Mine/Soft.xmp in the user home.
        const QFileInfo file(home + u'/' + relativePath + QStringLiteral(".xmp"));
        if (!file.isFile())
            return std::nullopt;
        const LocaleMapper names(file.path(), QStringLiteral("xmp"));
        // The base name runs up to the last dot, so "Soft.v2.xmp" is translated as "Soft.v2". The
        // path is returned as it was given.
        return ImportPresetTree::Preset{names.translate(file.completeBaseName()), relativePath};
    };

    startupStep("SoftProofingMenuNeighbours");
    SoftProofingMenuNeighbours &menus = SoftProofingMenuNeighbours::installed();
    menus.toggleSource = []() -> QObject * { return globals ? globals->getMainWindow() : nullptr; };
    menus.refreshViews = [] {
        // No top window, or one that is not a browser window, leaves nothing to refresh.
        if (auto *browser = dynamic_cast<BrowserWindow *>(globals ? globals->getTopWindow() : nullptr))
            browser->displayPreferencesChanged();
    };
}

void makeSoftProofingList()
{
    startupStep("SoftProofingDataController");
    // globals is used unchecked, so it must exist before this call.
    globals->setSoftProofingDataController(new SoftProofingDataController());
}
