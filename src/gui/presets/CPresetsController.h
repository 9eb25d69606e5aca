#pragma once

#include "AssetPtr.h"
#include "DbID.h"

#include <QList>
#include <QModelIndex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

class CPresetsItem;
class IPresetsWidget;
class Settings;
class VersionAsset;

// The preset tree of one presets view and everything done with presets: it mirrors the presets
// folder (its folders and ".xmp" files, one folder level deep) in a tree of CPresetsItem,
// remembers the expanded folders and the presets of the presets menu in the settings store
// (group "Presets", arrays "Expanded" and "MenuItems"), applies a preset to the chosen versions
// as one bulk settings change, adds presets and folders, renames items, and removes and moves
// preset files through undoable commands, whose steps call back the do... operations.
//
// Every view makes its own controller over the same folder and settings entries; the last one
// to write them wins. Only a controller that loaded its tree writes them, so that one destroyed
// unused keeps what the others stored. GUI thread only.
class CPresetsController : public QObject
{
    Q_OBJECT

public:
    explicit CPresetsController(IPresetsWidget *view);
    ~CPresetsController() override;

    // The user home's "Presets", computed at every call.
    static QString presetsHome();

    // Loads the tree at the first call.
    CPresetsItem *getPresetsRoot();
    // The item that the "/"-separated path names at or below the item; the path starts with
    // the item's own name (case-sensitive). Null when nothing matches.
    static CPresetsItem *findItem(CPresetsItem *item, const QString &path);
    // The relative path (Presets/...) of an item of this controller's tree.
    CPresetsItem *findRelative(const QString &relativePath);

    // Renames the item's file or folder; the item keeps its old name when that fails.
    void setItemName(CPresetsItem *item, const QString &name);
    void setItemShowsInMenu(CPresetsItem *item, bool shows);
    void updateMenuItems();
    const QList<CPresetsItem *> &menuItems() const { return m_menuItems; }

    // Applies the preset to the thumbnail view's chosen versions as one undoable change.
    void postSettingsChange(CPresetsItem *item);
    // A preset of the hot version's settings under a default name.
    void addCurrentSettings();
    // A preset of the settings (copied by the caller, taken here; null: the hot version's),
    // named as given or by default, beside the view's selected item. Never replaces a file: a
    // taken name gets " 2", " 3"... The new item, or null when nothing was added.
    CPresetsItem *addSettings(Settings *settings, const QString *name);

    bool inManageMode() const;
    void reloadPresets();

    void remove(const QList<QModelIndex> &indexes);
    void addFolder(const QList<QModelIndex> &indexes);
    bool movePresets(CPresetsItem *target, const QList<QUrl> &urls, int row);

    // The file work of the remove and move commands. Each either does all of its work or puts
    // back what it did and answers false; the tree is reloaded either way.
    bool doMoveToTrash(const QStringList &files, QStringList &trashPaths);
    bool doRestoreFromTrash(const QStringList &files, QStringList &trashPaths);
    bool doFileMove(const QStringList &from, const QStringList &to);

public slots:
    // A different hot version drops the view's choice, so that choosing the same preset applies it
    // to the new one. The same version told again (a settings command refreshes it) keeps it.
    virtual void hotnessChanged(const AssetPtr<VersionAsset> &version);

public:
    virtual void pushRemovePresets(const QList<CPresetsItem *> &items);
    virtual CPresetsItem *pushAddFolder(CPresetsItem *parent);

protected:
    // One rename of the file work; tests replace it to make one fail.
    virtual bool renameFile(const QString &from, const QString &to);

private:
    void loadPresets();
    bool loadPresetsItem(CPresetsItem *item, int depth);
    void saveExpandedStates();
    void loadExpandedStates();
    static void getExpandedPaths(CPresetsItem *item, QStringList &paths);
    void exportMenuItems();
    void importMenuItems();
    void addChildrenToMenuItems(CPresetsItem *item);
    void insertItem(CPresetsItem *parent, CPresetsItem *item);

    IPresetsWidget *m_view = nullptr;
    CPresetsItem *m_root = nullptr;
    // The hot version the view's choice was made for.
    DbID m_hotId;
    QString m_presetsHome;
    QList<CPresetsItem *> m_menuItems;
};
