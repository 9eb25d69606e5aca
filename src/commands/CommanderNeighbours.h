#pragma once

#include "DbID.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

class CommandProgress;
class MCommand;
class QFont;
class QObject;
class SelectionList;
class Settings;
class VersionAsset;
template <typename T>
class AssetPtr;

// What the command stack asks of the windows, views and commands above it. Each of them installs
// its part at start-up into CommanderNeighbours::installed(); until then the stack does without
// (a message is only logged, a paste or restore does nothing). Tests install recorders. GUI
// thread only.

// A fading on-screen message label.
class TransientMessageWidget
{
public:
    enum class Place { BottomLeft, Centre };
    virtual ~TransientMessageWidget() = default;
    // Shows the text for the seconds; may be called from any thread (the widget relays it to the
    // GUI thread).
    virtual void showMessage(const QString &text, double seconds) = 0;
    // Floats the label over the host widget: a frameless tool window the window manager leaves
    // alone. A null host keeps it unplaced.
    virtual void placeOver(QObject *host) = 0;
};

// The catalogue tree of the browser's tool box.
class CatalogueTreeView
{
public:
    virtual ~CatalogueTreeView() = default;
    virtual QList<DbID> selectedContainerIds() const = 0;
    // Expands the tree down to the container and, with select, selects it.
    virtual void openToID(const DbID &container, bool select) = 0;
    // Selects exactly the containers of the list that the tree still shows, in the list's order,
    // and makes the first of them current; ids it no longer shows are skipped, and an empty list
    // (or one of gone containers) leaves nothing selected. Neither a container change nor a
    // selection command is made of it: undo and redo call it.
    virtual void forceSelection(const QList<DbID> &containers) = 0;
    // Whether the selected folders show with their subfolders.
    virtual bool isRecursive() const = 0;
    virtual void setRecursive(bool recursive) = 0;
    // The folder's directory and Paths node have a new name: its item shows it.
    virtual void folderRenamed(const DbID &container) = 0;
};

// The browser's file-system folder view.
class FolderView
{
public:
    virtual ~FolderView() = default;
    virtual QString lastDir() const = 0;
    // Selects the folder's item and opens it as if the user had chosen it.
    virtual void setDir(const QString &path) = 0;
    // Scrolls to the folder's item and makes it current without selecting it.
    virtual void setVisibleDir(const QString &path) = 0;
    // Leaves no folder selected and none chosen, telling nobody.
    virtual void clearDirSelection() = 0;
};

// The settings selection tree, following one version: which settings a copy takes.
class SettingsSelectionTree
{
public:
    virtual ~SettingsSelectionTree() = default;
    // Checks every setting but rotation and the IPTC, GPS and metadata groups.
    virtual void enableForCopyAllSettings() = 0;
    // The checked settings of the version, owned by the caller.
    virtual std::unique_ptr<Settings> copyEnabledSettings() = 0;
    // Appends copies of the version's layers from position 1 on.
    virtual void copyAllLayers(Settings &settings) = 0;
};

// The modal dialog in which the user picks the settings and layers to copy.
class SettingsSelectionDialog
{
public:
    virtual ~SettingsSelectionDialog() = default;
    virtual void showLayerSelection(bool show) = 0;
    // The settings the dialog compares against; they outlive the dialog's exec.
    virtual void setReferenceSettings(const Settings *reference) = 0;
    // True when the user accepted.
    virtual bool exec() = 0;
    virtual std::unique_ptr<Settings> copyEnabledSettings() = 0;
    virtual void copyEnabledLayers(Settings &settings) = 0;
};

struct CommanderNeighbours
{
    // The HUD's message label with the font, at the place over its host.
    std::function<std::unique_ptr<TransientMessageWidget>(const QFont &font, TransientMessageWidget::Place place)>
        makeMessageWidget;
    // The main window's browser's multi-image view, else the main window; null before either.
    std::function<QObject *()> messageHost;
    // The browser's thumbnail view's selection list, its catalogue tree and its folder view;
    // null when there is no browser.
    std::function<SelectionList *()> thumbnailSelection;
    std::function<CatalogueTreeView *()> catalogueTree;
    std::function<FolderView *()> folderView;
    // The settings selection tree following the version, and the selection dialog over the top
    // window.
    std::function<std::unique_ptr<SettingsSelectionTree>(const AssetPtr<VersionAsset> &version)> makeSettingsTree;
    std::function<std::unique_ptr<SettingsSelectionDialog>()> makeSettingsDialog;
    // The paste commands: the lens paste for the targets and the pasted settings, and the bulk
    // settings change with its undo text and the names of the options whose rows it replaces
    // (comma separated, each name may stand in double quotes; empty for most changes). Both copy
    // what they need of the settings and are pushed at once. The command stack installs the
    // bulk settings change itself (Commander::installHooks).
    std::function<MCommand *(const QList<DbID> &targets, const Settings &pasted)> makeLensPaste;
    std::function<MCommand *(const QList<DbID> &targets, const Settings &pasted, const QString &text,
                             const QString &secondText)>
        makeBulkSettingsChange;
    // The busy indicator of the long commands (CommandProgress), with its label; the windows'
    // layer makes it.
    std::function<std::unique_ptr<CommandProgress>(const QString &label)> makeProgress;
    // The step count of the commands that work record by record (CommandProgress::showSteps),
    // with its label, its number of steps and whether it has a Cancel button.
    std::function<std::unique_ptr<CommandProgress>(const QString &label, int steps, bool cancellable)>
        makeStepProgress;

    static CommanderNeighbours &installed();
};
