#pragma once

#include "CopySetHotkeys.h"
#include "LocaleMapper.h"
#include "MString.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>

class CopySetData;
class QShortcut;

// The one store of copy sets: one ".xmp" file each in the user home's "CopySets" folder (the
// settings under "mib:settings", the key in the native text form as "Hotkey" and the layer mode
// as "CopyLayers", both in the namespace "marletcopyset"), read when it is made, with a shortcut of
// the main window for each set's key. It is the main window's judge of which copy set holds a key;
// while the preferences' Copy Sets page is open it answers from the page's working list instead,
// so that the Keyboard page and the Copy Sets page see each other's unsaved keys. A commit of a
// new list writes the new files before it deletes any old one, so a failed write loses nothing.
// It owns its copy sets; the shortcuts belong to the main window. src/app makes it once the
// window exists. GUI thread.
class CopySetDataController : public QObject, public CopySetHotkeys
{
    Q_OBJECT

public:
    CopySetDataController();
    ~CopySetDataController() override;

    // The store of the run, null before src/app made it.
    static CopySetDataController *current();
    static void setCurrent(CopySetDataController *store);

    static MString copySetHome();
    // The file of a copy set of that name: the name encoded as queue names are, so that "a/b"
    // stays in the folder.
    static QString fileOf(const QString &name);

    // Replaces the list with the readable copy sets of the folder, in the order of their names
    // without regard to case; a file without settings is left out. Registers nothing.
    bool load();
    // Registers each set's key in list order: of two sets with one key the first keeps it.
    void registerActions();
    // Writes the set's file, replacing it only by a whole copy; false for null or any failure.
    bool save(CopySetData *data);
    // Takes the records of the new list as the copy sets: writes their files, then deletes the
    // files of sets no longer there (only when every write succeeded, so that a set renamed and
    // not written keeps its old file), and registers the keys anew. Sets that could not be
    // written are told to the user.
    void addList(QList<CopySetData *> *list);
    int count() const { return int(m_list.size()); }
    CopySetData *getData(int position) const;

    // Binds the key to the set, or takes its key away (empty key). A key another holder has is
    // refused and only logged; the set is left without a key for this run. The warn flag is
    // accepted and ignored.
    bool setCopySetHotkey(const QKeySequence &key, CopySetData *data, bool warn);
    bool hotkeyInUse(const QKeySequence &key, QString &userName) override;
    QString copySetNameForHotkey(const QKeySequence &key) override;
    void setHotkeyForCopySet(const QString &name, const QKeySequence &key) override;
    void setItemHotkey(CopySetData *data, const QKeySequence &key);

    // The Copy Sets page's working copies (not owned) and whether the questions go to them.
    void temporaryCopySetList(QList<CopySetData *> *list) { m_working = list; }
    void doUseTemporaryCopySetList(bool use) { m_useWorking = use; }
    bool usesTemporaryCopySetList() const { return m_useWorking && m_working; }

private:
    void clearList();
    void dropShortcut(CopySetData *data);

    QMap<int, QShortcut *> m_shortcuts;
    QList<CopySetData *> m_list;
    bool m_useWorking = false;
    QList<CopySetData *> *m_working = nullptr;
    LocaleMapper m_names;
    // Files of former sets a failed commit kept; the next whole commit deletes them.
    QSet<QString> m_leftFiles;
    // The shortcuts' ids: our own counter, since QShortcut::id() is deprecated.
    int m_nextId = 1;
};
