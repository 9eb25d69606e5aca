#pragma once

#include "DbSpec.h"
#include "ui_CatalogPathRemapDialog.h"

#include <QDialog>
#include <QMap>
#include <QUuid>

class QLabel;
class QPushButton;

// Manages the movable paths of one catalog. A movable path detaches one folder's node from its
// parents in the Paths tree and names it after a key, so that every folder and file below it is
// stored under the key; the catalog keeps the folder the key stands for everywhere (its catalog
// path), and each computer may keep its own folder for the key in its root database (its local
// path). The dialog lists the paths, adds new ones, sets or clears this computer's folder and
// edits a note; nothing is written before OK, which writes the notes and the folders the user
// changed and has the catalog manager load the catalog's remappings again. Paths are never
// removed here. This computer's folders live in the catalog list, which another program may
// hold: the dialog does not wait to read them (it says they cannot be shown, and keeps those it
// was not given), and OK's writes of them are kept until the list is free, as every list write of
// the GUI thread is.
class CatalogPathRemapDialog : public QDialog, private Ui::CatalogPathRemapDialog
{
    Q_OBJECT

public:
    // One movable path as the dialog holds it.
    struct remapData
    {
        QString key;         // "{...}": made when the path is added, never changed
        QString catalogPath; // the folder the key stands for on every computer
        QString localPath;   // this computer's folder for the key; empty when none
        QString note;
        bool localChanged = false; // the user set or cleared localPath here
    };

    CatalogPathRemapDialog(DbIndex catalog, QWidget *parent, const char *name = nullptr, bool modal = false,
                           Qt::WindowFlags flags = {});
    ~CatalogPathRemapDialog() override;

    // The first grid row of the row block of the row ordinal.
    static int rowOf(int ordinal) { return 4 * ordinal + 1; }

public slots:
    void OKClicked();
    void cancelClicked();
    void addClicked();
    void browseClicked();
    void clearClicked();
    void editClicked();

private:
    void init();
    void addRowToDialog(const remapData &entry);
    void acceptChanges();
    // Makes a new movable path in the catalog: its folder's node (or a new root node) named
    // after the key and its two Info rows, all in one transaction. False, nothing stored and the
    // user told, when a step fails.
    bool createDriveRemapping(const QUuid &guid, const QString &key, const QString &note,
                              const QString &catalogPath);
    // Rewrites the note of an existing movable path when it changed.
    bool updateDriveRemapping(const QUuid &guid, const QString &key, const QString &note,
                              const QString &catalogPath);
    // Stores this computer's folder for the key, or removes it when empty; through the catalog
    // list's backlog, the catalog's remappings loaded again once it landed.
    void setLocalDriveRemapping(const QUuid &guid, const QString &key, const QString &localPath);
    // The entry of the button that sent the click, and its row ordinal.
    remapData &senderEntry(int *ordinal);
    QString askFolder(const QString &startFolder);

    QMap<QString, remapData> m_remapDataMap;
    QMap<QString, bool> m_newKeys;
    DbIndex m_catalog;
    QUuid m_guid;
    int m_rowCount = 0;
};
