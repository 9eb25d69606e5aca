/*
 * Decides which tool forms go into which tab and at which position. A layout starts either from
 * the built-in table or from the user's text file, and addPluginForms then works the plug-ins'
 * forms into it. Tabs and forms are linked by the tab's visible name, so both must use the same
 * string. scanForms is separate from this and lists the form files found in a folder tree.
 */
#include "ToolLayout.h"

#include "ToolPluginHost.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace {

// Must equal the context in the QT_TRANSLATE_NOOP marks, or the lookup finds no translation.
const char *const kTranslationContext = "SettingsWindow";

// One row of the default table; tab indexes the five names in defaultTable without a check, so it
// must be 0 to 4.
struct DefaultForm
{
    int tab;
    int position;
    const char *file;
};

// Positions only give the order within a tab and may have gaps: tab 3 goes from 1 to 3.
const DefaultForm kDefaultForms[] = {
    {0, 0, "Histogram.ui"},
    {0, 1, "BasicTools.ui"},
    {0, 2, "Presets.ui"},
    {1, 0, "Advanced/Curves.ui"},
    {1, 1, "SelectiveColor/SelectiveColorWidget.ui"},
    {1, 2, "ColorBalance.ui"},
    {1, 3, "Advanced/WhiteBalance.ui"},
    {1, 4, "Advanced/ColorManagement.ui"},
    {2, 0, "Advanced/Exposure.ui"},
    {3, 0, "Advanced/Sharpen.ui"},
    {3, 1, "Advanced/RAWNoise.ui"},
    {3, 3, "Advanced/QuietrixRegistered.ui"},
    {3, 4, "Advanced/LensCorrection.ui"},
    {3, 5, "MirrorInvert.ui"},
    {4, 0, "Metadata.ui"},
    {4, 1, "Keywords.ui"},
    {4, 2, "Keywords/KeywordSets.ui"},
};

QString translated(const char *text)
{
    return QCoreApplication::translate(kTranslationContext, text);
}

} // namespace

ToolLayout ToolLayout::defaultTable(const QString &toolsPath, bool smallUI)
{
    static const char *const kLongNames[] = {QT_TRANSLATE_NOOP("SettingsWindow", "Standard"),
                                             QT_TRANSLATE_NOOP("SettingsWindow", "Color"),
                                             QT_TRANSLATE_NOOP("SettingsWindow", "Tone"),
                                             QT_TRANSLATE_NOOP("SettingsWindow", "Detail"),
                                             QT_TRANSLATE_NOOP("SettingsWindow", "Metadata")};
    // Same order and length as the long names, as one index serves both.
    static const char *const kShortNames[] = {QT_TRANSLATE_NOOP("SettingsWindow", "Std"),
                                              QT_TRANSLATE_NOOP("SettingsWindow", "Color"),
                                              QT_TRANSLATE_NOOP("SettingsWindow", "Tone"),
                                              QT_TRANSLATE_NOOP("SettingsWindow", "Dtl"),
                                              QT_TRANSLATE_NOOP("SettingsWindow", "Meta")};
    ToolLayout layout;
    for (int i = 0; i < 5; ++i)
        layout.tabs.append({translated(smallUI ? kShortNames[i] : kLongNames[i]), i});
    // The tabs must be there already, since a form's key is the translated name of its tab.
    for (const DefaultForm &form : kDefaultForms)
        layout.forms.insert(layout.tabs[form.tab].first, {form.position, toolsPath + QLatin1String(form.file)});
    return layout;
}

bool ToolLayout::readUserLayoutFile(const QString &filePath, const QString &toolsPath,
                                    const QStringList &pluginIdentifiers, bool smallUI, ToolLayout &out)
{
    if (!QFileInfo::exists(filePath))
        return false;
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    const bool yielded = readUserLayout(file, filePath, toolsPath, pluginIdentifiers, smallUI, out);
    file.close();
    return yielded;
}

bool ToolLayout::readUserLayout(QIODevice &device, const QString &filePath, const QString &toolsPath,
                                const QStringList &pluginIdentifiers, bool smallUI, ToolLayout &out)
{
    // Collected apart from out, so the caller's layout stays untouched when the file yields
    // nothing or a read fails.
    ToolLayout read;
    QSet<QString> placed;
    QHash<QString, int> formsInTab;
    bool yielded = false;
    QString line;
    while (!device.atEnd()) {
        const QByteArray raw = device.readLine();
        // A line that was read holds at least its line end; nothing at all is a failed read.
        if (raw.isEmpty()) {
            // Half a file would be a layout the user never wrote: the default applies instead.
            qDebug("Fatal Error parsing %s near line %s", qPrintable(filePath), qPrintable(line));
            return false;
        }
        line = QString::fromLocal8Bit(raw).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // A line such as "Color, Clr, Advanced/Curves.ui" names the long tab, the short tab and
        // the form. The small user interface takes Clr, the normal one Color.
        QStringList fields = line.split(QLatin1Char(','), Qt::SkipEmptyParts);
        if (fields.size() != 3) {
            qDebug("Error parsing %s on line %s - incorrect number of commas", qPrintable(filePath), qPrintable(line));
            continue;
        }
        for (QString &field : fields)
            field = field.trimmed();
        const QString tab = smallUI ? fields[1] : fields[0];
        QString form = fields[2];
        // A plug-in identifier stays as it is and marks the place where addPluginForms puts that
        // plug-in's forms. Anything else is a path below the tools folder; whether the file exists
        // is checked only when the dock places it.
        if (!pluginIdentifiers.contains(form))
            form = QFileInfo(toolsPath + form).absoluteFilePath();
        // A form can appear once in the whole layout, not once per tab, and its first line wins.
        if (placed.contains(form)) {
            qDebug("duplicate ui %s found in %s", qPrintable(form), qPrintable(filePath));
            continue;
        }
        placed.insert(form);
        // Tabs are numbered in the order in which the file first names them, and forms count from
        // 0 within their tab.
        if (!formsInTab.contains(tab)) {
            read.tabs.append({tab, int(read.tabs.size())});
            formsInTab.insert(tab, 0);
        }
        read.forms.insert(tab, {formsInTab[tab]++, form});
        yielded = true;
    }
    if (!yielded)
        return false;
    qDebug("using customToolsUI.txt");
    out = read;
    return true;
}

QString ToolLayout::pluginWidgetEntry(const QString &identifier, int index)
{
    // For identifier abc and index 2 this gives "##widget##||abc||2", which
    // SettingsWindow::placeEntry takes apart again. The index counts within the host's widget list
    // for that identifier.
    return QStringLiteral("##widget##||%1||%2").arg(identifier).arg(index);
}

void ToolLayout::addPluginForms(const ToolPluginHost &host, bool userLayoutInUse, const QString &tabBase)
{
    const int tabsBefore = int(tabs.size());
    int tabNumber = 1;
    int formsInTab = 0;
    for (const QString &identifier : host.identifiers()) {
        if (identifier.isEmpty())
            continue;
        // Fixes the order within a plug-in: manifest forms, then tool files, then widgets.
        QStringList list = host.manifestForms(identifier) + host.toolFiles(identifier);
        const qsizetype widgetCount = host.toolWidgets(identifier).size();
        for (int i = 0; i < widgetCount; ++i)
            list << pluginWidgetEntry(identifier, i);

        if (userLayoutInUse) {
            // The identifier standing in the user's layout is replaced by the plug-in's whole
            // list. With three forms for an identifier at position 1, extra is 2: panels at 2 and
            // 3 move to 4 and 5, and the new ones take 1 to 3. An empty list just removes the
            // identifier.
            auto entry = std::find_if(forms.begin(), forms.end(),
                                      [&](const QPair<int, QString> &form) { return form.second == identifier; });
            if (entry != forms.end()) {
                const QString tab = entry.key();
                const int position = entry.value().first;
                forms.erase(entry);
                const int extra = int(list.size()) - 1;
                if (extra > 0)
                    for (auto other = forms.find(tab); other != forms.end() && other.key() == tab; ++other)
                        if (other.value().first > position)
                            other.value().first += extra;
                for (int k = 0; k < list.size(); ++k)
                    forms.insert(tab, {position + k, list[k]});
                // Already placed where the user wanted it, so it must not appear in the numbered
                // tabs as well.
                continue;
            }
        }
        for (const QString &form : list) {
            const QString tab = tabBase + QString::number(tabNumber);
            // A tab is made only with its first form, so a plug-in without forms leaves no empty
            // tab.
            if (formsInTab == 0)
                tabs.append({tab, tabsBefore + tabNumber});
            forms.insert(tab, {formsInTab++, form});
            // Five forms fill a tab: seven forms give five in "Plugins 1" and two in "Plugins 2".
            // The counters run on across plug-ins, so two of them can share a tab.
            if (formsInTab % 5 == 0) {
                ++tabNumber;
                formsInTab = 0;
            }
        }
    }
}

// Walks the folder tree and appends to out, keeping what is there. A folder that is not empty must
// end in a slash, because file names are appended to it directly; a missing folder adds nothing.
void ToolLayout::scanForms(const QString &toolsFolder, const QString &folder, QList<SettingsFile> &out)
{
    const QDir directory(toolsFolder + folder);
    if (!directory.exists())
        return;
    const QFileInfoList entries = directory.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot,
                                                          QDir::Name | QDir::IgnoreCase);
    const QString excluded = translated(QT_TRANSLATE_NOOP("SettingsWindow", "Color Management Lite"));
    for (const QFileInfo &entry : entries) {
        if (entry.isDir()) {
            scanForms(toolsFolder, folder + entry.fileName() + QLatin1Char('/'), out);
            continue;
        }
        // completeSuffix() is everything after the first dot, so "a.b.ui" has the suffix "b.ui"
        // and is passed over.
        if (entry.completeSuffix() != QLatin1String("ui") || entry.baseName() == excluded)
            continue;
        SettingsFile record;
        record.folder = folder;
        record.path = toolsFolder + folder + entry.fileName();
        record.baseName = entry.baseName();
        // "Curves_large.ui" gets the name "Curves" and large 1; the name ends at the first
        // underscore.
        record.name = record.baseName.section(QLatin1Char('_'), 0, 0);
        record.large = record.baseName.contains(QLatin1String("_large")) ? 1 : 0;
        out.append(record);
    }
}
