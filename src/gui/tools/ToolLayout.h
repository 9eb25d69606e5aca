#pragma once

#include <QList>
#include <QMultiMap>
#include <QPair>
#include <QString>
#include <QStringList>

class QIODevice;
class ToolPluginHost;

// The register record of one installed form file.
struct SettingsFile
{
    // The sub-folder of the tools folder, relative, with a trailing "/" (empty at the top).
    QString folder;
    // The path as the scan found it: tools folder, folder and file name.
    QString path;
    // The base name up to its first "_": the variants Name.ui and Name_large.ui share it.
    QString name;
    QStringList list;
    // 1 when the base name holds "_large".
    int large = 0;
    // The file name up to its first ".".
    QString baseName;
};

// Which tabs the tools dock has and which forms each holds: the tab list as (tab name, tab index)
// in order, the form map from a tab name to (position, form entry). A form entry is the absolute
// path of a form file or a plug-in widget entry (pluginWidgetEntry).
struct ToolLayout
{
    using TabList = QList<QPair<QString, int>>;
    using FormMap = QMultiMap<QString, QPair<int, QString>>;

    TabList tabs;
    FormMap forms;

    // The five tabs and seventeen forms the program ships, below the tools path (ending in "/").
    static ToolLayout defaultTable(const QString &toolsPath, bool smallUI);

    // Reads a user layout ("customToolsUI.txt") from an open device: one entry per line, "tab,
    // small-UI tab, form"; a form that is not a plug-in identifier is taken relative to the tools
    // path. Faulty lines are logged and skipped; a failing read logs "Fatal Error parsing" and
    // gives nothing. True when the device yielded an entry; then out holds the layout.
    static bool readUserLayout(QIODevice &device, const QString &filePath, const QString &toolsPath,
                               const QStringList &pluginIdentifiers, bool smallUI, ToolLayout &out);
    // The same from the file; false, reading nothing, when it is missing or cannot be opened.
    static bool readUserLayoutFile(const QString &filePath, const QString &toolsPath,
                                   const QStringList &pluginIdentifiers, bool smallUI, ToolLayout &out);

    // Adds the forms of every plug-in the host lists: in place of the user layout's entry naming
    // the plug-in, or else into plug-in tabs of five forms each named tabBase + 1, 2, ...
    void addPluginForms(const ToolPluginHost &host, bool userLayoutInUse, const QString &tabBase);

    // The entry that places a plug-in's index-th tool widget.
    static QString pluginWidgetEntry(const QString &identifier, int index);

    // Registers the form files of a folder of the tools folder and its sub-folders, in the order
    // of a case-blind name listing, each sub-folder where it is listed.
    static void scanForms(const QString &toolsFolder, const QString &folder, QList<SettingsFile> &out);
};
