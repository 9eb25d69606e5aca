#pragma once

#include "EntrySet.h"

#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class CKeyword;
class CKeywordSetAction;
class CKeywordSetsWidget;
class QAction;

// A named, ordered group of keywords, used from the keyword sets panel. A set owns its entries:
// keywords of no tree, each standing for the tree keyword its internal path names (";Places;France").
// The controller links each entry to the parent of that tree keyword, so that its computed path
// is the tree keyword's, and copies the tree keyword's shortcut and private flag to it.
//
// The stored properties are what the XML property scribe writes in keywordSets.xml, in this
// order; "hotkey" is the key sequence's portable text, as the keywords file stores it.
class CKeywordSet : public QObject, public EntrySet<CKeywordSet, CKeyword>
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName)
    Q_PROPERTY(QStringList keywordList READ entryPaths WRITE setEntryPaths)
    Q_PROPERTY(bool isExpanded READ isExpanded WRITE setExpanded)
    Q_PROPERTY(QString hotkey READ hotkeyText WRITE setHotkeyText)

public:
    explicit CKeywordSet(const QString &name);
    // A deep copy: name, expanded flag, shortcut and copies of the entries; no action.
    explicit CKeywordSet(const CKeywordSet *other);
    ~CKeywordSet() override;

    // A set with an empty name: the factory of the file and of drag data.
    static QObject *createKeywordSet();
    // An entry of that name for a path read back.
    static CKeyword *makeEntry(const QString &name);

    QKeySequence hotkey() const { return m_hotkey; }
    void setHotkey(const QKeySequence &hotkey) { m_hotkey = hotkey; }
    QString hotkeyText() const { return m_hotkey.toString(QKeySequence::PortableText); }
    void setHotkeyText(const QString &text) { m_hotkey = QKeySequence(text, QKeySequence::PortableText); }

    CKeywordSetAction *action() const { return m_action; }
    // Deletes the current action, if any, and keeps the new one (null allowed).
    void setAction(CKeywordSetAction *action);

    // The entries under the keyword sets' names.
    CKeyword *keyword(int row) const { return entry(row); }
    int keywordCount() const { return entryCount(); }
    const QList<CKeyword *> &keywords() const { return entries(); }
    void addKeyword(CKeyword *keyword) { addEntry(keyword); }
    void addKeywords(const QList<QObject *> &keywords, int row) { addEntries(keywords, row); }
    bool removeKeyword(CKeyword *keyword) { return removeEntry(keyword); }
    bool removeKeyword(const QString &path) { return removeEntry(path); }
    CKeyword *findKeyword(const QString &path) const { return findEntry(path); }
    QStringList keywordList() const { return entryPaths(); }
    void setKeywordList(const QStringList &paths) { setEntryPaths(paths); }

private:
    QKeySequence m_hotkey;
    CKeywordSetAction *m_action = nullptr;
};

extern template class EntrySet<CKeywordSet, CKeyword>;

// A set's shortcut: a main-window action "KWSet: <name>" whose key brings the set up in the sets
// panel. The set owns it; the panel is held guarded, so a panel that went is simply not told.
class CKeywordSetAction : public QObject
{
    Q_OBJECT

public:
    CKeywordSetAction(CKeywordSet *set, CKeywordSetsWidget *panel);
    ~CKeywordSetAction() override;

    QAction *windowAction() const { return m_windowAction; }

public slots:
    void trigger();

private:
    CKeywordSet *m_set;
    QPointer<CKeywordSetsWidget> m_panel;
    QPointer<QAction> m_windowAction;
};
