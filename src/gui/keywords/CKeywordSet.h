#pragma once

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
class CKeywordSet : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName)
    Q_PROPERTY(QStringList keywordList READ keywordList WRITE setKeywordList)
    Q_PROPERTY(bool isExpanded READ isExpanded WRITE setExpanded)
    Q_PROPERTY(QString hotkey READ hotkeyText WRITE setHotkeyText)

public:
    explicit CKeywordSet(const QString &name);
    // A deep copy: name, expanded flag, shortcut and copies of the entries; no action.
    explicit CKeywordSet(const CKeywordSet *other);
    ~CKeywordSet() override;
    CKeywordSet(const CKeywordSet &) = delete;
    CKeywordSet &operator=(const CKeywordSet &) = delete;

    // A set with an empty name: the factory of the file and of drag data.
    static QObject *createKeywordSet();

    QString name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded) { m_expanded = expanded; }
    QKeySequence hotkey() const { return m_hotkey; }
    void setHotkey(const QKeySequence &hotkey) { m_hotkey = hotkey; }
    QString hotkeyText() const { return m_hotkey.toString(QKeySequence::PortableText); }
    void setHotkeyText(const QString &text) { m_hotkey = QKeySequence(text, QKeySequence::PortableText); }

    CKeywordSetAction *action() const { return m_action; }
    // Deletes the current action, if any, and keeps the new one (null allowed).
    void setAction(CKeywordSetAction *action);

    CKeyword *keyword(int row) const;
    int keywordCount() const { return int(m_keywords.size()); }
    int row(const CKeyword *keyword) const;
    const QList<CKeyword *> &keywords() const { return m_keywords; }
    // Appends the entry (owned from here on); null is ignored.
    void addKeyword(CKeyword *keyword);
    // Inserted in their order at the row, appended when the row is not inside the list; objects
    // that are not keywords are skipped.
    void addKeywords(const QList<QObject *> &keywords, int row);
    // Removes every occurrence of the entry and deletes it.
    bool removeKeyword(CKeyword *keyword);
    bool removeKeyword(const QString &path);
    // The first entry whose internal path is the path.
    CKeyword *findKeyword(const QString &path) const;

    QStringList keywordList() const;
    // Replaces the entries by new ones for the paths, named after their last level.
    void setKeywordList(const QStringList &paths);

private:
    QString m_name;
    bool m_expanded = false;
    QKeySequence m_hotkey;
    QList<CKeyword *> m_keywords;
    CKeywordSetAction *m_action = nullptr;
};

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
