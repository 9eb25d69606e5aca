#include "UserLocaleFile.h"

#include "Globals.h"
#include "Prompter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace userlocalefile {

QString path(const QString &name)
{
    if (!globals)
        return QString();
    return globals->getUserHome().qstring() + QStringLiteral("/locale/") +
           Globals::nameForLanguage(globals->language()).qstring() + u'/' + name;
}

QString asideName(const QString &file)
{
    const QString base = file + QStringLiteral(".unreadable");
    QString name = base;
    for (int counter = 2; QFileInfo::exists(name); ++counter)
        name = base + u'-' + QString::number(counter);
    return name;
}

bool keepAside(const QString &file, const QString &title, const QString &kept, const QString &blocked)
{
    const QString aside = asideName(file);
    const bool moved = QFile::rename(file, aside);
    Prompter::current()->tellWarning(title, moved ? kept.arg(QDir::toNativeSeparators(file), QDir::toNativeSeparators(aside))
                                                  : blocked.arg(QDir::toNativeSeparators(file)));
    return moved;
}

} // namespace userlocalefile
