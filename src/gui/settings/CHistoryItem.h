#pragma once

#include <QList>
#include <QString>

// One row of the settings history list: a null text stands for the initial state. The rows hang
// flat under an invisible root, which owns them.
class CHistoryItem
{
public:
    // The item does not add itself to the parent.
    CHistoryItem(const QString &text, CHistoryItem *parent);
    virtual ~CHistoryItem();
    CHistoryItem(const CHistoryItem &) = delete;
    CHistoryItem &operator=(const CHistoryItem &) = delete;

    void addChild(CHistoryItem *child) { m_children.append(child); }
    CHistoryItem *child(int index) const;
    int childCount() const { return int(m_children.size()); }
    CHistoryItem *parent() const { return m_parent; }
    int row() const;
    // "Initial Settings" for the initial state.
    QString text() const;

private:
    QString m_text;
    CHistoryItem *m_parent;
    QList<CHistoryItem *> m_children;
};
