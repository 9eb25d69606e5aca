#pragma once

#include <QAbstractItemModel>
#include <QKeySequence>
#include <QMap>
#include <QPointer>
#include <QStringList>

class QAction;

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
// home. The main window keeps two: the built-in keys and the user's. GUI thread.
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

    bool isDirty() const { return m_dirty; }
    void setDirty(bool dirty) { m_dirty = dirty; }
    // Writes the table as the hot-key file of the user home, then is clean whatever the outcome.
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
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    const ShortcutSettingsItem *itemAt(const QModelIndex &index) const;

    bool m_dirty = false;
    QMap<QString, ShortcutSettingsItem> m_items;
    QStringList m_names;
};
