#include "ImportEndNotice.h"

#include "AssetHub.h"
#include "Prompter.h"
#include "UberWindow.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>

namespace {

QString tr(const char *text, int count = -1)
{
    return QCoreApplication::translate("ImportEndNotice", text, nullptr, count);
}

// One line a file left out, and how many more there were than the notice names.
QString leftOutLines(const FolderImportAsset::EndNotice &notice)
{
    QStringList lines;
    for (const ImportFileProblem &problem : notice.leftOut)
        lines << QDir::toNativeSeparators(problem.path) + QStringLiteral(": ") + problem.reason;
    const int unnamed = notice.leftOutCount - int(notice.leftOut.size());
    if (unnamed > 0)
        lines << tr("and %n more.", unnamed);
    return lines.join(u'\n');
}

} // namespace

void tellImportEnd(const FolderImportAsset::EndNotice &notice, const std::function<void(const DbID &)> &showFolder)
{
    const QString source = QDir::toNativeSeparators(notice.source);
    // After a disk error the user has been told that the program closes; an import's report,
    // of pictures the catalog could not keep, would be a second box about the same fault.
    if (AssetHub::writesStopped()) {
        qDebug().noquote() << "The import from" << source << "ended after a disk error: not reported";
        return;
    }
    if (notice.temporary) {
        if (notice.leftOutCount == 0 || notice.leftOut.isEmpty())
            return;
        const ImportFileProblem &first = notice.leftOut.first();
        Prompter::current()->showTransientMessage(
                tr("%n file(s) of %1 cannot be shown. %2: %3", notice.leftOutCount)
                        .arg(source, QDir(first.path).dirName(), first.reason),
                8.0);
        return;
    }
    if (showFolder && notice.destination.isValid())
        showFolder(notice.destination);
    QString summary = notice.cancelled ? tr("The import from %1 was cancelled after %n picture(s).", notice.imported).arg(source)
                                       : tr("%n picture(s) imported from %1.", notice.imported).arg(source);
    if (notice.leftOutCount > 0)
        summary += QStringLiteral("\n\n")
                   + tr("%n file(s) were not imported. The details name them and say why.", notice.leftOutCount);
    Prompter::current()->tellReport(tr("Import"), summary, leftOutLines(notice), notice.leftOutCount > 0);
}

void installImportEndNotice()
{
    FolderImportAsset::setEndNotice([](const FolderImportAsset::EndNotice &notice) {
        tellImportEnd(notice, [](const DbID &folder) { UberWindow::showContainer(folder); });
    });
}
