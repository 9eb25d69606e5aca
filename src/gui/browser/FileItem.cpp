/*
 * Answers icon requests from a borrowed pointer, which must outlive the row, and leaves the other
 * roles to the stored item data.
 */
#include "FileItem.h"

#include <QIcon>

FileItem::FileItem(const QString &name, const QString &kind) : QTreeWidgetItem(kItemType)
{
    setText(0, name);
    setText(1, kind);
}

QVariant FileItem::data(int column, int role) const
{
    if (role == Qt::DecorationRole)
        return column == 0 && m_icon ? QVariant(*m_icon) : QVariant();
    return QTreeWidgetItem::data(column, role);
}

void FileItem::setPixmap(const QIcon *icon)
{
    m_icon = icon;
    // The pointer bypasses setData, so the view has to be told of the change.
    emitDataChanged();
}
