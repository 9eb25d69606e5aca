#pragma once

#include <QAbstractItemModel>
#include <QKeySequence>
#include <QMap>
#include <QPointer>
#include <QStringList>

#include <functional>

class QAction;
class QWidget;
class ShortcutSettingsModel;

// What the shortcut table asks of the main window, which stands above it: the one judge of whether
// a key is taken (queue keys, copy sets, then a shortcut table), taking a key away from a queue or
// copy set, the window's two tables and the window questions are shown over. src/app installs
// them at start-up; without them a table judges clashes among its own entries alone.
struct ShortcutModelNeighbours
{
    // MarletMainWindow::hotkeyInUse: whether the key is taken and by whom ("Batch|Web",
    // "CopySet|Crop" or an action's name); the table of actions is the one given.
    std::function<bool(const QKeySequence &key, QString &holder, ShortcutSettingsModel *model)> hotkeyInUse;
    // MarletMainWindow::setHotkeyForQueue: the queue or copy set of the kind and name gets the key.
    std::function<void(const QString &kind, const QString &name, const QKeySequence &key)> setHotkeyForQueue;
    // The window's table of built-in keys and the table of the keys in force.
    std::function<ShortcutSettingsModel *()> defaultShortcuts;
    std::function<ShortcutSettingsModel *()> liveShortcuts;
    // The window questions are asked over.
    std::function<QWidget *()> window;

    static ShortcutModelNeighbours &installed();
};

// The question of every shortcut table when a key another holder has is entered: "Replace
// existing shortcut?", naming the holder without its kind ("Batch|Web" names Web), over the
// window, not asked again once the user said so. Accepted, a queue or copy set ("kind|name") is
// freed through the window; an action the holder names is the caller's to free. Whether the key
// may be taken.
bool askToTakeKeyFrom(const QString &holder);

// One named entry of the shortcut table: the action the key belongs to (not owned, may be
// null), its unique name, its key and the text shown for it.
class ShortcutSettingsItem
{
public:
    ShortcutSettingsItem() = default;
    ShortcutSettingsItem(int row, const QString &name, const QKeySequence &key, const QString &displayName,
                         QAction *action);

    int row() const { return m_row; }
    void setRow(int row) { m_row = row; }
    QAction *action() const { return m_action; }
    void setAction(QAction *action) { m_action = action; }
    const QString &name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    const QString &displayName() const { return m_displayName; }
    void setDisplayName(const QString &name) { m_displayName = name; }
    const QKeySequence &keySeq() const { return m_key; }
    // Stores the key and gives it to the action, so a key set here takes effect at once.
    void setKey(const QKeySequence &key);

private:
    int m_row = 0;
    QPointer<QAction> m_action;
    QString m_name;
    QKeySequence m_key;
    QString m_displayName;
};

// The table of the program's named actions and their keys: one row per name in registration
// order, columns "Action" (display name), "Shortcut" (key), the action and, for copies, the
// display name. It is also the in-memory form of the hot-key file "hotkeys.xml" in the user
// home. The main window keeps two: the built-in keys and the user's (a copy of the built-in table
// into which the browser window reads the file); the Keyboard page edits a third. Copies share
// their actions, so a key set through any of them is in force at once. GUI thread.
class ShortcutSettingsModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    explicit ShortcutSettingsModel(QObject *parent = nullptr);

    // Registers the action under the name. A name already present binds its entry to the action
    // and gives the action the stored key; a new name takes the action's current key. A null
    // action is ignored.
    void addAction(QAction *action, const QString &name, const QString &displayName);
    // The action stored under the name, or null.
    QAction *getAction(const QString &name) const;
    // The entry's key, through the entry (the action follows); -1 for an unknown name.
    int setKeyforAction(const QString &name, const QKeySequence &key);
    QStringList names() const { return m_names; }
    // The name of the entry whose key is exactly the key while its action has that shortcut;
    // empty for none and for an empty key (ShortcutKeyInUse.cpp).
    QString keyInUse(const QKeySequence &key) const;

    // Makes this table a copy of the other: the same names in its row order, keys, display names
    // and actions. No action's shortcut changes. Leaves the table dirty.
    void copyFrom(const ShortcutSettingsModel &other);
    // A copy of the main window's built-in table, whose keys the actions take at once; nothing
    // without one.
    void resetToDefaults();
    // Removes the key of the row (through setData, so the action follows).
    void clearKey(const QModelIndex &index);

    bool isDirty() const { return m_dirty; }
    void setDirty(bool dirty) { m_dirty = dirty; }
    // The hot-key file of the user home.
    static QString hotkeyFile();
    // Reads the hot-key file of the user home, then is clean whatever the outcome.
    void readKeys();
    // Reads the file's "Action" elements, wherever they stand, into the entries of their names:
    // each entry gets the element's key (an empty one removes it), its action too; unknown names
    // are skipped and of two elements of one name the later wins. Keys read are not checked for
    // clashes. A file that cannot be opened or is not well-formed XML changes nothing; one read
    // leaves the table dirty. Whether the file was read.
    bool readKeys(const QString &path);
    // Writes the table as the hot-key file of the user home. Clean when it was written: a table
    // that could not be written stays dirty, so that the quit tries again.
    bool writeKeys();
    // Writes the table to the file, replacing it only by a complete copy. An empty table writes
    // nothing. False when the file could not be written.
    bool writeKeys(const QString &path) const;

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    // The key column in the edit role: a key sequence or its text. A key another holder has is
    // asked about ("Replace existing shortcut?"); taking it over frees it from its holder first.
    // Entering the key the entry already has counts as taken by the entry itself.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    bool holderTakes(const QKeySequence &key, QString &holder);
    // Gives the row's entry the key and tells the views.
    void giveKey(const QModelIndex &index, const QKeySequence &key);
    const ShortcutSettingsItem *itemAt(const QModelIndex &index) const;

    bool m_dirty = false;
    QMap<QString, ShortcutSettingsItem> m_items;
    QStringList m_names;
};
