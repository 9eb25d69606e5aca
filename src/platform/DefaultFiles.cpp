/*
 * Walks a source folder and a target folder side by side and settles for each file whether the
 * target gets the source's bytes. The public functions end in one recursive walk, which carries a
 * force flag down the tree and a set of folders already seen. Its memory between runs is the
 * application settings, where a digest is written after a successful install and read back on the
 * next walk. The globals object must exist first, since it supplies both home folders and those
 * settings.
 */
#include "DefaultFiles.h"

#include "CheckedSave.h"
#include "FileUtils.h"
#include "Globals.h"
#include "Hash.h"
#include "MAssert.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSettings>

namespace {

// Files that are installed again whenever they are missing, matched by the end of the path.
const char *const kRestoredNames[] = {
    "cropsize.txt", "rename.txt", "Download.batch", "Print.queue", "SaveAs.batch", "softProofProfiles.xml",
    "metaDataSets.xml", "printFixedSizes.txt", "keywordSets.xml", "keywords.xml", "DefaultRaw.xmp", "DefaultRendered.xmp",
};

bool hasRestoredName(const QString &path)
{
    for (const char *name : kRestoredNames) {
        if (path.endsWith(QLatin1String(name)))
            return true;
    }
    return false;
}

bool exists(const QString &path)
{
    // QFileInfo::exists follows links, so a link whose target is gone needs the second test to
    // count as present.
    return QFileInfo::exists(path) || QFileInfo(path).isSymLink();
}

QString digestOf(const QString &path)
{
    MString digest;
    Hash(MString(path), digest);
    return digest;
}

// The settings key of a shipped file: its path relative to the defaults tree.
QString keyFor(const QString &absoluteSource)
{
    const QString root = QDir::cleanPath(QFileInfo(globals->getSystemHome().qstring() + QStringLiteral("/defaults")).absoluteFilePath());
    QString relative = absoluteSource;
    // The added slash keeps a sibling such as "/defaults2" from matching; a source outside the
    // tree keeps its absolute path in the key.
    if (absoluteSource.startsWith(root + u'/'))
        relative = absoluteSource.mid(root.size() + 1);
    return QStringLiteral("/DefaultFiles/") + relative;
}

// Writes the source's bytes over the target, atomically.
bool install(const QString &source, const QString &target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = in.readAll();
    // readAll returns whatever it got before an error, so without this test a truncated file could
    // be installed.
    if (in.error() != QFileDevice::NoError)
        return false;
    QString error;
    if (checkedsave::writeWhole(target, bytes, error))
        return true;
    qWarning().noquote() << QStringLiteral("The file %1 was not installed: %2").arg(target, error);
    return false;
}

void copyTree(const QString &source, const QString &target, bool force, QSet<QString> &visited)
{
    if (!QFileInfo(source).isDir() || !QFileInfo(target).isDir())
        return;
    // The canonical path resolves links, so a folder link pointing back up the tree ends the
    // recursion here.
    const QString canonical = QFileInfo(source).canonicalFilePath();
    if (visited.contains(canonical))
        return;
    visited.insert(canonical);

    QSettings *settings = globals->appSettings();
    const QFileInfoList entries = QDir(source).entryInfoList(
        QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &entry : entries) {
        const QString sourcePath = QDir::cleanPath(entry.absoluteFilePath());
        const QString targetPath = target + u'/' + entry.fileName();
        if (entry.isDir()) {
            bool folderForce = force;
            if (!exists(targetPath)) {
                if (!QDir().mkdir(targetPath))
                    continue; // skipped with everything in it
                // A folder that was missing is filled completely, even where digests are stored.
                folderForce = true;
            }
            copyTree(sourcePath, targetPath, folderForce, visited);
            continue;
        }

        const QString sourceDigest = digestOf(sourcePath);
        const QString key = keyFor(sourcePath);
        const QVariant stored = settings->value(key);
        const bool targetExists = exists(targetPath);
        // Example: with digest A stored and B shipped, a target still at A is replaced, while one
        // at C stays. A deleted file with a stored digest stays deleted unless forced or on the
        // restored list.
        bool copy = false;
        if (force)
            copy = true;
        else if (hasRestoredName(sourcePath) && !targetExists)
            copy = true;
        else if (!stored.isValid())
            copy = true;
        else if (targetExists && sourceDigest != stored.toString() && digestOf(targetPath) == stored.toString())
            copy = true;

        // A failed install leaves the stored digest as it was, so the next walk decides from the
        // same state.
        if (copy && install(sourcePath, targetPath))
            settings->setValue(key, sourceDigest);
    }
}

} // namespace

void copyFiles(const MString &source, const MString &target, bool force)
{
    M_ASSERT(globals != nullptr, "the default files need the globals object");
    QSet<QString> visited;
    copyTree(source, target, force, visited);
}

void createDefaultFiles()
{
    M_ASSERT(globals != nullptr, "the default files need the globals object");
    const QString source = globals->getSystemHome().qstring() + QStringLiteral("/defaults");
    const MString target = globals->getUserHome();
    bool force = false;
    if (!QFileInfo(target.qstring()).isDir()) {
        if (!mkdirRecursive(target))
            return;
        // Digests may outlive a deleted home, and force installs the files despite them.
        force = true;
    }
    copyFiles(MString(source), target, force);
}
