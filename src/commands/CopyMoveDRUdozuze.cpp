#include "CopyMoveDRUdozuze.h"

#include "MString.h"
#include "Prompter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// The file first, then its like-named side files in name order, each with its destination.
QList<QPair<QString, QString>> similarFiles(const QString &from, const QString &to)
{
    const QFileInfo source(from);
    const QFileInfo target(to);
    QList<QPair<QString, QString>> files{{from, to}};
    const QString base = source.completeBaseName();
    const QDir folder = source.absoluteDir();
    const QStringList names = folder.entryList({base + QStringLiteral(".*")}, QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString &name : names) {
        const QFileInfo side(folder.filePath(name));
        // The pattern also matches longer names ("IMG.CR2.xmp" for "IMG"); only the same base.
        if (side.fileName() == source.fileName() || side.completeBaseName() != base)
            continue;
        files.append({side.filePath(), target.absolutePath() + u'/' + target.completeBaseName() + u'.' + side.suffix()});
    }
    return files;
}

int ask(const QString &from, const QString &to)
{
    const QString text = QCoreApplication::translate("CopyMoveDRUdozuze", "Cannot Rename or Move the following file:")
                         + QStringLiteral("\n") + QStringLiteral("From: ") + from + QStringLiteral("\n")
                         + QStringLiteral("  To: ") + to + QStringLiteral("\n\n")
                         + QCoreApplication::translate(
                             "CopyMoveDRUdozuze",
                             "** Cancelling or ignoring this error might result in the loss of master files. **");
    const std::optional<ProblemAnswer> answer = Prompter::current()->askAbortRetryIgnore(
        QCoreApplication::translate("CopyMoveDRUdozuze", "Unable to move or rename file."), text);
    // A box closed without a button, or no one to ask, stops: master files are at stake.
    return answer ? int(*answer) : CopyMoveDRUdozuze::kAbort;
}

} // namespace

int CopyMoveDRUdozuze::CopySimilarFiles(MString &from, MString &to, QList<QPair<QString, QString>> *moved)
{
    int answer = int(ProblemAnswer::Retry);
    for (const auto &[source, destination] : similarFiles(from.qstring(), to.qstring())) {
        for (;;) {
            // An existing destination is never overwritten: rename refuses it, and the user decides.
            if (QFile::rename(source, destination)) {
                if (moved)
                    moved->append({source, destination});
                break;
            }
            answer = ask(source, destination);
            if (answer == kAbort)
                return kAbort;
            if (answer == int(ProblemAnswer::Ignore))
                break;
        }
    }
    return answer;
}
