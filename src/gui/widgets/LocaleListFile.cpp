/*
 * Callers take a location from path and hand it to readLines or writeLines; nothing is cached, so
 * each call goes to the disk again. Blank lines are skipped on reading but written as given, so a
 * list holding one comes back shorter.
 */
#include "LocaleListFile.h"

#include "CheckedSave.h"
#include "Globals.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

namespace localelist {

namespace {
constexpr qint64 kMaxListBytes = 1 << 20;
}

QString path(const QString &fileName)
{
    const QString home = globals ? globals->getUserHome().qstring() : QDir::homePath();
    const int language = globals ? globals->language() : 0;
    return home + QStringLiteral("/locale/") + Globals::nameForLanguage(language).qstring() + u'/' + fileName;
}

bool readLines(const QString &path, QStringList &lines)
{
    // Tested before the checks that log, so that a missing list stays silent.
    if (!QFileInfo::exists(path))
        return false;
    QFile file(path);
    // The size is checked before opening, so an oversized file is never loaded; exactly 1048576
    // bytes still passes.
    if (!QFileInfo(path).isFile() || file.size() > kMaxListBytes || !file.open(QIODevice::ReadOnly)) {
        qDebug("Couldn't open %s for reading", path.toLocal8Bit().constData());
        return false;
    }
    QTextStream in(&file);
    in.setEncoding(QStringConverter::Utf8);
    QString line;
    while (in.readLineInto(&line)) {
        // Trimming only decides whether the line counts: " 10x15 " is kept with its spaces, and
        // appended to what the list already holds.
        if (!line.trimmed().isEmpty())
            lines << line;
    }
    return true;
}

bool writeLines(const QString &path, const QStringList &lines, QString &error)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        error = QStringLiteral("the folder %1 could not be made").arg(folder);
        qDebug("Couldn't open %s for writing", path.toLocal8Bit().constData());
        return false;
    }
    QByteArray bytes;
    for (const QString &line : lines)
        bytes += line.toUtf8() + '\n';
    if (checkedsave::writeWhole(path, bytes, error))
        return true;
    qDebug("Couldn't open %s for writing", path.toLocal8Bit().constData());
    return false;
}

} // namespace localelist
