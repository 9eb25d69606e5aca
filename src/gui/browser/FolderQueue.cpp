/*
 * Converts between the favourites in the shared folder list and a text file with one line for
 * each. A save request on one favourite rewrites the lines of them all, in list order. Loading
 * creates favourites and adds them to the same list, with a flag raised on each one so that a save
 * requested during the adding does nothing.
 */
#include "FolderQueue.h"

#include "CheckedSave.h"
#include "Globals.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QTextStream>

namespace {

// Writer and reader share this; with another separator, existing lines would no longer split into
// three fields.
const QString kFieldSeparator = QStringLiteral("|||");

} // namespace

FolderQueue::FolderQueue(const QString &name, const QString &path) : m_name(name), m_path(path) {}

FolderQueue::~FolderQueue() = default;

bool FolderQueue::saveQueue()
{
    if (m_loading)
        return true;
    return saveAllQueues();
}

QString FolderQueue::filePath()
{
    return QDir(globals->getUserHome()).filePath(QStringLiteral("folders.txt"));
}

bool FolderQueue::saveAllQueues(QString *failure)
{
    const QString path = filePath();
    QString text;
    QTextStream out(&text);
    for (RegisteredQueue *queue : globals->getFolderList()) {
        const auto *favourite = dynamic_cast<FolderQueue *>(queue);
        if (!favourite)
            continue;
        // The field order must match loadAllQueues. A favourite without a hot key still gets its
        // last separator, as in "/a|||A|||".
        out << favourite->m_path << kFieldSeparator << favourite->m_name << kFieldSeparator
            << favourite->m_hotkey.toString(QKeySequence::NativeText) << '\n';
    }
    out.flush();
    QString error;
    if (!checkedsave::writeWhole(path, text.toUtf8(), error)) {
        qWarning().noquote() << "The favourite folders could not be saved to" << path << error;
        if (failure)
            *failure = QStringLiteral("%1: %2").arg(path, error);
        return false;
    }
    return true;
}

void FolderQueue::loadAllQueues()
{
    QFile file(filePath());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    QTextStream in(&file);
    int lineNumber = 0;
    QString line;
    while (in.readLineInto(&line)) {
        ++lineNumber;
        // Empty parts are kept so that a line ending in the separator, one without a hot key,
        // still counts three fields.
        const QStringList parts = line.split(kFieldSeparator, Qt::KeepEmptyParts, Qt::CaseSensitive);
        if (parts.size() != 3) {
            // An empty line is no favourite and not worth a word.
            if (!line.trimmed().isEmpty())
                qWarning().noquote() << "Favourite folder line" << lineNumber << "skipped: it has" << parts.size()
                                     << "fields, not 3";
            continue;
        }
        const QString path = parts.at(0).trimmed();
        const QString name = parts.at(1).trimmed();
        const QString key = parts.at(2).trimmed();
        if (path.isEmpty() || name.isEmpty()) {
            qWarning().noquote() << "Favourite folder line" << lineNumber << "skipped: its path or name is empty";
            continue;
        }
        auto *favourite = new FolderQueue(name, path);
        // Raised before the favourite joins the list and lowered after, since a save in between
        // would write a list only partly read.
        favourite->m_loading = true;
        // The key text must be parsed in the format saveAllQueues writes, here the platform's
        // native one.
        favourite->m_hotkey = QKeySequence::fromString(key, QKeySequence::NativeText);
        globals->addFolderQueue(favourite);
        favourite->m_loading = false;
    }
}
