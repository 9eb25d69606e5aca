#include "UserLocaleFile.h"

#include "Commander.h"
#include "Globals.h"
#include "Prompter.h"

#include <QCoreApplication>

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

bool saveChanges(UnsavedChanges &state, QObject *owner, const QString &file, const QString &title, const QString &text,
                 const std::function<bool()> &write, const std::function<void()> &retry)
{
    QObject::disconnect(state.retry);
    state.retry = {};
    // The user chose to end without them: the window closing after that question neither writes
    // them nor says they are kept.
    if (state.letGo)
        return false;
    if (write()) {
        state.told = false;
        return true;
    }
    if (!state.told) {
        state.told = true;
        Prompter::current()->tellWarning(title, text.arg(QDir::toNativeSeparators(file)));
    }
    if (Commander *commands = Commander::the())
        state.retry = QObject::connect(commands, &MUndoStack::indexChanged, owner, [retry] { retry(); },
                                       Qt::SingleShotConnection);
    return false;
}

bool saveChangesAtExit(UnsavedChanges &state, const QString &file, const QString &title, const QString &text,
                       const std::function<bool()> &write)
{
    QObject::disconnect(state.retry);
    state.retry = {};
    for (;;) {
        if (write()) {
            state.told = false;
            state.letGo = false;
            return true;
        }
        const std::optional<bool> again = Prompter::current()->askTwoButtons(
                title, text.arg(QDir::toNativeSeparators(file)),
                QCoreApplication::translate("userlocalefile", "Try Again"),
                QCoreApplication::translate("userlocalefile", "Discard Changes"));
        if (again != true) {
            state.letGo = true;
            return false;
        }
    }
}

} // namespace userlocalefile
