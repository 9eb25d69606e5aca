#pragma once

#include <QKeySequence>
#include <QObject>
#include <QString>

#include <memory>

class QShortcut;
class Settings;

// One copy set: a named choice of develop settings (the options its settings' base layer holds)
// and of the layers to take with them. Its hot key copies the hot version's current values of
// those settings to the settings clipboard; nothing is written to any version. The store's list
// or the Copy Sets page's working list owns it; it owns its settings, not its shortcut, which the
// store makes and deletes. GUI thread.
class CopySetData : public QObject
{
    Q_OBJECT

public:
    // The layers taken beside the base layer; the same rows as the settings selection's
    // copy-set layer choice.
    enum CopyLayers { CopyLayersNone = 0, CopyLayersAll = 1, CopyLayersCurrent = 2, CopyLayersHealClone = 3 };

    CopySetData();
    ~CopySetData() override;

    Settings *settings() const { return m_settings.get(); }
    // Takes the settings; those it replaces are deleted.
    void settings(Settings *settings);
    const QString &name() const { return m_name; }
    // The name and the display name.
    void setName(const QString &name);
    const QString &displayName() const { return m_displayName; }
    void setDisplayName(const QString &name) { m_displayName = name; }
    const QKeySequence &hotkey() const { return m_hotkey; }
    // Only the value: registering the key is the store's.
    void hotkey(const QKeySequence &key) { m_hotkey = key; }
    // The id of the registered shortcut; -1 for none (0 after a key that was empty or refused).
    int hotkeyID() const { return m_hotkeyId; }
    void hotkeyID(int id) { m_hotkeyId = id; }
    CopyLayers copyLayers() const { return m_copyLayers; }
    void copyLayers(CopyLayers mode) { m_copyLayers = mode; }
    // As read from a file: a value outside 0 to 3 leaves the mode as it was.
    void copyLayers(int mode);

    // Makes the target an independent copy: names, key, layer mode and a deep copy of the
    // settings. The target keeps its own hot-key id, so a copy never claims this one's shortcut.
    void copy(CopySetData *target) const;
    // Runs this copy set when the shortcut fires; a null one is ignored.
    void shortcut(QShortcut *shortcut);

public slots:
    // Copies the hot version's values of this set's settings, with the layers of its mode, to
    // the clipboard as a settings packet and says "Copy Set: <name>" for a second. Nothing
    // without a hot version or when nothing could be copied.
    void trigger();
    // The key is bound to something else as well: only logged.
    void triggerAmbiguous();

private:
    std::unique_ptr<Settings> m_settings;
    QString m_name;
    QString m_displayName;
    QKeySequence m_hotkey;
    int m_hotkeyId = -1;
    CopyLayers m_copyLayers = CopyLayersNone;
};
