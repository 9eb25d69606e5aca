/*
 * Screens a typed folder name and words the refusal. The rules run in a fixed order and the first
 * one broken supplies the text, so "." and ".." get their own message before the leading dot rule
 * would call them hidden. An empty answer means the name passed, and accept() relies on that to
 * decide whether to prompt.
 */
#include "FolderNames.h"

#include "Prompter.h"

#include <QCoreApplication>

namespace {

// The folder tree's own texts keep its translations.
QString folderText(const char *text)
{
    return QCoreApplication::translate("DirectoryViewPopupMenu", text);
}

} // namespace

namespace foldernames {

QString problem(const QString &name)
{
    if (name.isEmpty())
        return folderText("A folder name cannot be empty.");
    if (name.contains(QLatin1Char('/')) || name == QLatin1String(".") || name == QLatin1String(".."))
        return folderText("A folder name cannot contain \"/\" or be \".\" or \"..\".");
    // A hidden folder is one the folder imports and the file lists pass over.
    if (name.startsWith(QLatin1Char('.')))
        return folderText("A folder name cannot begin with \".\": the folder would be hidden.");
    for (const QChar c : name) {
        if (c.category() == QChar::Other_Control)
            return folderText("A folder name cannot contain control characters.");
    }
    constexpr qsizetype kNameBytes = 255;
    // The limit counts UTF-8 bytes, not characters: 128 letters "é" take 256 bytes and are
    // refused, while 255 plain ASCII letters pass.
    const qsizetype bytes = name.toUtf8().size();
    if (bytes > kNameBytes)
        return folderText("A folder name can be at most %1 bytes long; this one has %2.")
            .arg(QString::number(kNameBytes), QString::number(bytes));
    return QString();
}

bool accept(const QString &name, const QString &title)
{
    const QString why = problem(name);
    if (why.isEmpty())
        return true;
    Prompter::current()->tellWarning(title, why);
    return false;
}

} // namespace foldernames
