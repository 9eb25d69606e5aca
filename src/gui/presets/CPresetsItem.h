#pragma once

#include <QList>
#include <QString>

class LocaleMapper;
class Settings;

// One node of the in-memory tree of the presets folder (the user home's "Presets"): a preset,
// which stands for one ".xmp" preset file and reads its settings when first asked, or a folder.
// The root stands for the presets folder itself, whatever its name. An item owns its settings,
// its children and its folder's name translations; deleting it deletes neither file nor folder.
// Built and read by the presets controller on the GUI thread only.
class CPresetsItem
{
public:
    // Takes the settings (may be null). The item does not add itself to the parent: the caller
    // calls addChild.
    CPresetsItem(const QString &name, CPresetsItem *parent, Settings *settings);
    virtual ~CPresetsItem();
    CPresetsItem(const CPresetsItem &) = delete;
    CPresetsItem &operator=(const CPresetsItem &) = delete;

    CPresetsItem *parent() const { return m_parent; }
    const QString &name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    int childCount() const { return int(m_children.size()); }
    // Null out of range.
    CPresetsItem *child(int row) const { return m_children.value(row, nullptr); }
    bool isFolder() const { return m_isFolder; }
    bool showsInMenu() const { return m_showsInMenu; }
    void setShowsInMenu(bool shows) { m_showsInMenu = shows; }
    // Only a folder counts as expanded.
    bool isExpanded() const { return m_isFolder && m_expanded; }
    void setExpanded(bool expanded) { m_expanded = expanded; }

    // Appends the child (whose parent is already this item) and makes this item a folder.
    void addChild(CPresetsItem *child);
    // A folder reads the name translations ("locale.txt") of its directory.
    void setFolder(bool folder);
    // The index among the parent's children; 0 for the root.
    int row() const;

    // The root's path is the presets folder; every other item's is its parent's path, "/" and
    // its name. A preset's file adds ".xmp".
    QString path() const;
    QString filePath() const;
    QString fileName() const;
    // The path without the user home and its "/": "Presets/People/Portrait".
    QString relativePath() const;

    // The nearest name translations, the item's own first.
    LocaleMapper *localeMapper() const;
    // The name in the interface language: a folder's through its own translations, a preset's
    // through its folder's.
    QString displayName() const;

    // Null for a folder and for a file that cannot be read (tried again at the next call); the
    // item keeps the settings.
    Settings *settings();
    // Reads the preset file path + ".xmp": new settings for the caller, null when the file is
    // missing, empty, not XMP or holds no settings of the top-level schema.
    static Settings *loadSettings(const QString &path);
    // Writes the settings to the preset file through a synced save and drops them from memory,
    // so that the next settings() reads what is on disk. False when there is nothing to write or
    // the save failed (the file keeps its old bytes then).
    bool saveSettings();
    // Makes the folder's directory inside its parent's and marks the item a folder.
    bool createFolder();

private:
    Settings *m_settings = nullptr;
    QString m_name;
    bool m_showsInMenu = false;
    bool m_isFolder = false;
    bool m_expanded = false;
    CPresetsItem *m_parent = nullptr;
    QList<CPresetsItem *> m_children;
    LocaleMapper *m_localeMapper = nullptr;
};
