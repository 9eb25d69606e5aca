#pragma once

#include <QModelIndexList>
#include <QPointer>
#include <QString>
#include <QWidget>

class QIcon;
class QTreeView;

// What the Keyword Manager and the Metadata Set Manager windows have alike: a tool window beside
// the main one, which does not keep the program running when the main window closes; its size
// kept in the application settings under its group (windowsizesetting), written as it hides; what
// it edits saved whenever the window is left (saveOnLeaving); and entries dragged from another
// view onto its set tree dropped as copies whatever the drag proposed, since the set model refuses
// to move the items an entry stands for.
class EntrySetWindow : public QWidget
{
    Q_OBJECT

public:
    // The stored size, applied; the current size, stored.
    virtual void readSettings();
    virtual void writeSettings();

    // The set tree, and the rows selected in it (column 0).
    QTreeView *setsTreeView() const;
    QModelIndexList selectedSetRows() const;

protected:
    EntrySetWindow(QWidget *parent, const QString &settingsGroup);

    // A small button's picture, from the system home's "images".
    static QIcon buttonIcon(const char *file);
    // The window's set tree, on which drops of the entry type from another view become copies;
    // with whileDragging the drag over the tree already proposes the copy.
    void copyEntriesDroppedOn(QTreeView *sets, const char *entryType, bool whileDragging);
    virtual void saveOnLeaving() = 0;

    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QString m_settingsGroup;
    QPointer<QTreeView> m_sets;
    const char *m_entryType = nullptr;
    bool m_whileDragging = false;
};
