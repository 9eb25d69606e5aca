#pragma once

#include "PrintFormat.h"

#include <QString>
#include <QStringList>

// A layout the user keeps as a ".layout" file in the layouts folder of the user home: an INI
// file with a group "layout" ("name-<language code>", else "name": its display name) and groups
// "cell1", "cell2" and so on, read up to the first that has no "type". The program never writes
// these files. The printer plays no part in a custom layout.
class CustomPrintFormat : public PrintFormat
{
public:
    // Lists the layout files found.
    CustomPrintFormat();

    // Loads m_filename; always true.
    bool regenLayout(QPrinter *printer) override;
    void layOut(int pageWidthMm, int pageHeightMm) override;
    // Group "custom"; true when it names a layout file.
    bool readConfig(const MSettingsHeading &file) override;
    void writeConfig(MSettingsHeading &file) const override;

    // Lists the ".layout" files of the layouts folder that have a name, by file name ignoring
    // case: their display names in m_layoutNames and their file names in m_layoutFiles.
    void updateFileList();
    // Fills the layout from the layout file of that name in the layouts folder. A name that is
    // not one plain file name there (a "/", "." or "..": the name comes from a queue file), a
    // missing or unreadable file, or one above the size of a queue file, gives no cells.
    void loadLayout(const QString &fileName);

    // The layouts folder: the user home followed by "/layouts/".
    static QString layoutsFolder();

    // The chosen layout's file name, without folder.
    QString m_filename;
    QStringList m_layoutNames;
    QStringList m_layoutFiles;
};
