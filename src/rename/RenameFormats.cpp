#include "RenameFormats.h"

#include "CheckedSave.h"
#include "Globals.h"
#include "MAssert.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString kFieldSeparator = QStringLiteral("|||");

void deleteRenameFormats(RenameFormats *formats)
{
    delete formats;
}

} // namespace

RenameFormats::RenameFormats()
{
    load();
}

RenameFormats *RenameFormats::createForGlobals(Globals &owner)
{
    auto *formats = new RenameFormats;
    owner.setRenameFormats(formats, &deleteRenameFormats);
    return formats;
}

QString RenameFormats::file()
{
    M_ASSERT(globals, "the rename formats live in the user home of the globals");
    return globals->getUserHome().qstring() + QStringLiteral("/locale/")
           + Globals::nameForLanguage(globals->language()).qstring() + QStringLiteral("/rename.txt");
}

bool RenameFormats::load()
{
    const QString path = file();
    QFile input(path);
    if (!input.open(QIODevice::ReadOnly)) {
        qDebug("Failed to open rename formats file: %s", qPrintable(path));
        return false;
    }
    m_formats.clear();
    m_names.clear();
    const QStringList lines = QString::fromUtf8(input.readAll()).split(u'\n');
    for (const QString &line : lines) {
        const qsizetype separator = line.indexOf(kFieldSeparator);
        if (separator >= 0)
            add(line.left(separator), line.mid(separator + kFieldSeparator.size()), false);
    }
    return true;
}

bool RenameFormats::save(QString *failure)
{
    const QString path = file();
    QByteArray text;
    for (auto it = m_formats.constBegin(); it != m_formats.constEnd(); ++it)
        text += (it.key() + kFieldSeparator + it.value() + u'\n').toUtf8();
    QString error;
    // The default files bring the folder of every language; one gone missing is made again.
    if (!QDir().mkpath(QFileInfo(path).path()))
        error = QStringLiteral("its folder could not be made");
    else if (checkedsave::writeWhole(path, text, error))
        return true;
    qDebug("Failed to write rename formats file %s: %s", qPrintable(path), qPrintable(error));
    if (failure)
        *failure = QStringLiteral("%1: %2").arg(path, error);
    return false;
}

QString RenameFormats::format(const QString &name) const
{
    return m_formats.value(name.trimmed());
}

QString RenameFormats::name(const QString &format) const
{
    return m_names.value(format.trimmed());
}

bool RenameFormats::add(const QString &name, const QString &format, bool store, QString *failure)
{
    const QString key = name.trimmed();
    if (key.isEmpty())
        return true;
    const QString value = format.trimmed();
    m_formats.insert(key, value);
    m_names.insert(value, key);
    return !store || save(failure);
}

bool RenameFormats::remove(const QString &name, bool store, QString *failure)
{
    const QString key = name.trimmed();
    const auto found = m_formats.constFind(key);
    if (found == m_formats.constEnd())
        return true;
    m_names.remove(*found);
    m_formats.erase(found);
    return !store || save(failure);
}
