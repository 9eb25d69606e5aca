/*
 * Keeps the settings history as rows in which a parent deletes its children, and a row finds its
 * own number by searching its parent's list.
 */
#include "CHistoryItem.h"

#include <QObject>

CHistoryItem::CHistoryItem(const QString &text, CHistoryItem *parent) : m_text(text), m_parent(parent) {}

CHistoryItem::~CHistoryItem()
{
    qDeleteAll(m_children);
}

CHistoryItem *CHistoryItem::child(int index) const
{
    return index >= 0 && index < m_children.size() ? m_children.at(index) : nullptr;
}

int CHistoryItem::row() const
{
    return m_parent ? int(m_parent->m_children.indexOf(const_cast<CHistoryItem *>(this))) : 0;
}

QString CHistoryItem::text() const
{
    return m_text.isNull() ? QObject::tr("Initial Settings") : m_text;
}
