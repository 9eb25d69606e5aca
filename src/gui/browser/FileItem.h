#pragma once

#include <QTreeWidgetItem>

class QIcon;

// A row of the folder tree for an entry that is not shown as a folder (a link, a file, a fifo),
// made only when folders-only mode is off: its name in column 0, its kind in column 1.
class FileItem : public QTreeWidgetItem
{
public:
    static constexpr int kItemType = QTreeWidgetItem::UserType + 2;

    FileItem(const QString &name, const QString &kind);

    QVariant data(int column, int role) const override;
    // The icon of column 0, not owned.
    void setPixmap(const QIcon *icon);

private:
    const QIcon *m_icon = nullptr;
};
