#include "ProgramArguments.h"

#include "SupportedFiles.h"

#include <QDebug>
#include <QFileInfo>

namespace {

// Work queues and plug-in archives are handed to the file opener like images. A folder is
// never one of them, whatever its name.
bool isWorkOrPluginFile(const QFileInfo &info)
{
    if (info.isDir())
        return false;
    const QString suffix = info.suffix();
    return suffix.compare(QLatin1String("work"), Qt::CaseInsensitive) == 0
           || suffix.compare(QLatin1String("lmzplug"), Qt::CaseInsensitive) == 0;
}

} // namespace

ProgramArguments::ProgramArguments(QStringList arguments)
{
    qDebug() << "Marlet program arguments" << arguments;

    if (!arguments.isEmpty())
        arguments.removeFirst();
    if (arguments.removeAll(QStringLiteral("-nuke")) > 0)
        m_isNuke = true;
    if (arguments.removeAll(QStringLiteral("-restart")) > 0)
        m_isRestart = true;

    for (const QString &argument : std::as_const(arguments)) {
        // A relative path is taken relative to the current working folder.
        const QFileInfo info(argument);
        const QString absolutePath = info.absoluteFilePath(); // cleaned: no "." or ".." left
        if (!supportedImageExtension(info) && !isWorkOrPluginFile(info)) {
            qDebug().noquote() << "Unsupported file " + absolutePath;
            m_unsupportedFile = true;
            continue;
        }
        if (!info.isFile()) {
            qDebug().noquote() << "Commandline processing - File doesn't exist: " + argument;
            continue;
        }
        m_filenames.append(absolutePath);
    }
}

ProgramArguments::~ProgramArguments() = default;
