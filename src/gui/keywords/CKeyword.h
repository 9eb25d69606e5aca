#pragma once

#include "NamedTreeNode.h"

#include <QKeySequence>
#include <QList>
#include <QMultiHash>
#include <QPointer>
#include <QString>
#include <QStringList>

class CKeywordAction;
class CKeywordSet;
class CKeywordsController;
#include <QAction>

// One keyword of the user's keyword tree, and the node type of keyword sets' entries and of the
// copies that commands and drag data hold. A tree has an invisible root with an empty name (the
// controller owns it); its children are the top-level keywords. A keyword owns its children and
// its shortcut action.
//
// Paths: the root's path is empty; every other keyword's path is its parent's, ";" and its name
// (";Places;France"). Names are not escaped, so a name may hold ";" and `find` retries joined
// levels. The internal path is the path a keyword had when it was read, dragged, restored or
// last moved: it names the tree keyword a copy stands for.
//
// The stored properties are what the XML property scribe writes, in this order; "hotkey" is
// the key sequence's portable text, so a file moves between systems unchanged.
class CKeyword : public NamedTreeNode<CKeyword, CKeywordSet>
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName)
    Q_PROPERTY(bool isPrivate READ isPrivate WRITE setPrivate)
    Q_PROPERTY(QString path READ path WRITE setInternalPath)
    Q_PROPERTY(bool isExpanded READ isExpanded WRITE setExpanded)
    Q_PROPERTY(QString hotkey READ hotkeyText WRITE setHotkeyText)

public:
    CKeyword(const QString &name, CKeyword *parent, bool isPrivate);
    // A deep copy: the subtree, flags, hotkey, internal path and parent set; no parent link,
    // no action, no sets.
    explicit CKeyword(const CKeyword *other);
    ~CKeyword() override;

    // Replaces this keyword's content and children by deep copies of the other's.
    void copy(const CKeyword *other);
    // A keyword with an empty name, no parent, not private: the factory of drag data.
    static QObject *createKeyword();

    bool isPrivate() const { return m_private; }
    void setPrivate(bool isPrivate) { m_private = isPrivate; }
    QKeySequence hotkey() const { return m_hotkey; }
    // The field only; the action is the controller's.
    void setHotkey(const QKeySequence &hotkey) { m_hotkey = hotkey; }
    QString hotkeyText() const { return m_hotkey.toString(QKeySequence::PortableText); }
    void setHotkeyText(const QString &text) { m_hotkey = QKeySequence(text, QKeySequence::PortableText); }

    QString path() const;
    // The keyword's and its subtree's internal paths become their current paths.
    static void resetInternalPath(CKeyword *keyword);

    int setCount() const { return int(m_sets.size()); }
    // A set is in the list at most once.
    void addSet(CKeywordSet *set)
    {
        if (!m_sets.contains(set))
            m_sets.append(set);
    }
    bool removeSet(CKeywordSet *set) { return m_sets.removeAll(set) > 0; }
    bool hasSet(CKeywordSet *set) const { return m_sets.contains(set); }
    CKeywordAction *action() const { return m_action; }
    // Deletes the current action, if any, and keeps the new one (null allowed).
    void setAction(CKeywordAction *action);

    CKeyword *child(int row) const override { return childAt(row); }
    CKeyword *parent() const override { return m_parent; }

    // Inserted in list order at the row, or appended when the row is not inside the children.
    // Entries that are not keywords, and null ones, are skipped.
    void addChildren(const QList<QObject *> &children, int row);
    using NamedTreeNode::addChildren;
    // Takes the child out and deletes it.
    void removeChild(CKeyword *child);
    // Takes the child out and hands it over; its parent link is left as it was.
    CKeyword *takeChild(CKeyword *child);
    bool containsChild(const QString &name) const { return m_index.contains(name); }
    // The keyword below this one that the levels name; consumes the levels.
    CKeyword *find(QStringList &levels) const;
    // Whether the keyword is this one or below it.
    bool isAncestorOf(const CKeyword *keyword) const;

    // The levels of a path: split at ";" keeping empty parts, less the empty part before a
    // leading ";".
    static QStringList levelsOf(const QString &path);

private:
    bool m_private = false;
    QKeySequence m_hotkey;
    QList<CKeywordSet *> m_sets;
    CKeywordAction *m_action = nullptr;
};

extern template class NamedTreeNode<CKeyword, CKeywordSet>;

// A keyword's shortcut: a main-window action "KW: <name>" whose key applies the keyword to the
// selected versions. The controller is its Qt parent; the window action is the main window's
// child and is taken out of the window's actions when this goes.
class CKeywordAction : public QObject
{
    Q_OBJECT

public:
    CKeywordAction(CKeyword *keyword, CKeywordsController *controller);
    ~CKeywordAction() override;

    QAction *windowAction() const { return m_windowAction; }

public slots:
    void trigger();

private:
    CKeyword *m_keyword;
    CKeywordsController *m_controller;
    QPointer<QAction> m_windowAction;
};
