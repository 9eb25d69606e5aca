/*
 * Reads print layouts from files in the user's layouts folder. The list of files is filled at
 * construction and again whenever updateFileList is called; the cells are read afresh from the
 * file named by m_filename on each regenLayout or layOut, so edits to it show at the next layout.
 * Printer and page size are ignored. The saved configuration carries just the file name, not the
 * cells.
 */
#include "CustomPrintFormat.h"

#include "Globals.h"
#include "MSettings.h"
#include "QueueFileEntries.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

namespace {

const QString kCustomGroup = QStringLiteral("custom");
const QString kLayoutGroup = QStringLiteral("layout");

QString languageCode()
{
    return Globals::nameForLanguage(globals ? globals->language() : 0).qstring();
}

// The layout file's groups, or nothing (logged) when it is not a readable file of sensible size.
bool readLayoutFile(const QString &path, MSettingsHeading &heading)
{
    const QFileInfo info(path);
    // A missing file is passed over without a log line, unlike the failures below.
    if (!info.exists())
        return false;
    // The size is checked before reading, so an oversized file is never parsed.
    if (!info.isFile() || info.size() > queuefile::kMaxFileBytes) {
        qDebug().noquote() << QStringLiteral("Print layout: %1 is not a layout file").arg(path);
        return false;
    }
    if (!heading.read(path)) {
        qDebug().noquote() << QStringLiteral("Print layout: %1 cannot be read").arg(path);
        return false;
    }
    return true;
}

PrintCell readCell(const queuefile::GroupReader &in, const QString &code)
{
    PrintCell cell;
    cell.m_isCaption = in.text("type") == QLatin1String("caption");
    cell.m_image = in.number("image", 0);
    // Only the word "percent" makes the coordinates relative; a missing or misspelt entry counts
    // as absolute.
    cell.m_absolute = in.text("coordinates") != QLatin1String("percent");
    cell.m_rect = QRect(in.number("x", 0), in.number("y", 0), in.number("width", 0), in.number("height", 0));
    cell.m_scaleMode = PrintFormat::scaleModeFromWord(in.text("scalemode"));
    cell.m_bestFit = in.flag("bestfit", false);
    cell.m_fontName = in.text("fontname", QStringLiteral(""));
    cell.m_fontSize = in.number("fontsize", 0);
    const QString localKey = QStringLiteral("renamestring-") + code;
    // The entry for the current language wins when present: with code "de", "renamestring-de" is
    // taken before "renamestring".
    cell.m_renameString = in.has(localKey) ? in.text(localKey) : in.text("renamestring", QStringLiteral(""));
    return cell;
}

} // namespace

CustomPrintFormat::CustomPrintFormat()
{
    updateFileList();
}

QString CustomPrintFormat::layoutsFolder()
{
    return (globals ? globals->getUserHome().qstring() : QString()) + QStringLiteral("/layouts/");
}

bool CustomPrintFormat::regenLayout(QPrinter *)
{
    loadLayout(m_filename);
    return true;
}

void CustomPrintFormat::layOut(int, int)
{
    loadLayout(m_filename);
}

void CustomPrintFormat::loadLayout(const QString &fileName)
{
    // Started before any check, so each early return leaves a layout without cells instead of the
    // previous file's.
    PrintLayout &layout = startLayout();
    if (fileName.isEmpty())
        return;
    if (fileName.contains(u'/') || fileName == QLatin1String(".") || fileName == QLatin1String("..")) {
        qDebug().noquote() << QStringLiteral("Print layout: '%1' names no file of the layouts folder").arg(fileName);
        return;
    }
    MSettingsHeading heading;
    if (!readLayoutFile(layoutsFolder() + fileName, heading))
        return;
    const QString code = languageCode();
    // Ends at the first gap or when the layout is full: with cell1, cell2 and cell4 in the file,
    // cell4 is not read.
    for (int number = 1; !layout.isFull(); ++number) {
        const auto group = heading.constFind(QStringLiteral("cell%1").arg(number));
        if (group == heading.cend() || !group->contains(QStringLiteral("type")))
            break;
        layout.addCell(readCell(queuefile::GroupReader(*group), code));
    }
    // Indices a file skips would take queue items off with every page and never print them.
    layout.renumberDensely();
}

void CustomPrintFormat::updateFileList()
{
    m_layoutNames.clear();
    m_layoutFiles.clear();
    const QDir folder(layoutsFolder());
    if (!folder.exists())
        return;
    const QString localKey = QStringLiteral("name-") + languageCode();
    const QStringList files = folder.entryList({QStringLiteral("*.layout")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QString &file : files) {
        MSettingsHeading heading;
        if (!readLayoutFile(folder.filePath(file), heading))
            continue;
        const queuefile::GroupReader in(heading.value(kLayoutGroup));
        // A file with neither form of the name is left out of both lists, which must stay the same
        // length: entry i of one belongs to entry i of the other.
        if (!in.has(localKey) && !in.has("name"))
            continue;
        m_layoutNames.append(in.has(localKey) ? in.text(localKey) : in.text("name"));
        m_layoutFiles.append(file);
    }
}

bool CustomPrintFormat::readConfig(const MSettingsHeading &file)
{
    m_filename = queuefile::GroupReader(file.value(kCustomGroup)).text("filename", QStringLiteral(""));
    // Tells only whether a name was given; the file itself is not looked for until the layout is
    // loaded.
    return !m_filename.isEmpty();
}

void CustomPrintFormat::writeConfig(MSettingsHeading &file) const
{
    queuefile::GroupWriter(file[kCustomGroup]).text("filename", m_filename);
}
