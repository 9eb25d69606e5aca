/*
 * Gives an image and the side files found beside it one shared library base name, copies or moves
 * them there, and can undo that. The suffix table in setOf drives naming, listing, placing and
 * putting back, so these agree on which files form a set. A path made by libraryName comes back as
 * planned in members, place and putBack, which cut the image's suffix off again to get the base.
 * takeBack undoes a placement from the list in its result, while putBack has only the two paths
 * and the disk to go by.
 */
#include "ImportPlacement.h"

#include "CatalogHooks.h"
#include "DurableFiles.h"
#include "FileUtils.h"
#include "ImportProblemMessage.h"
#include "PartFile.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

namespace {

// The texts are looked up under the "FolderImportAsset" context, not this struct's name; another
// context here would miss their translations.
QString placementText(const char *text)
{
    return QCoreApplication::translate("FolderImportAsset", text);
}

QString dotted(const QString &suffix)
{
    return suffix.isEmpty() ? QString() : u'.' + suffix;
}

// The set's files: each one's suffix after the source's base name and after the library base.
// The image comes first.
QList<std::pair<QString, QString>> setOf(const QString &imageSuffix)
{
    // The image has to stay first: the loops over this list treat their first pass as the image.
    // For IMG_1.CR2 the names are IMG_1.CR2, IMG_1.CR2.xmp, IMG_1.xmp, IMG_1.thm, IMG_1.wav and
    // IMG_1.mib.
    return {
        {imageSuffix, imageSuffix},
        {imageSuffix + QStringLiteral(".xmp"), imageSuffix + QStringLiteral(".xmp")},
        {QStringLiteral(".xmp"), QStringLiteral(".xmp")},
        {QStringLiteral(".thm"), QStringLiteral(".thm")},
        {QStringLiteral(".wav"), QStringLiteral(".wav")},
        {QStringLiteral(".mib"), QStringLiteral(".mib")},
    };
}

bool exists(const QString &path)
{
    const QFileInfo info(path);
    // QFileInfo::exists follows links and is false for a dangling one, yet such a link still
    // occupies the name.
    return info.exists() || info.isSymLink();
}

} // namespace

QString ImportPlacement::libraryName(const QFileInfo &file, const QString &folder, const QString &base,
                                     const QSet<QString> &promised)
{
    const QString imageSuffix = dotted(file.suffix());
    QString name = base;
    // A template that spells the extension out ("[oname][oext]") names it once.
    if (!imageSuffix.isEmpty() && name.endsWith(imageSuffix, Qt::CaseInsensitive))
        name.chop(imageSuffix.size());
    // A leading dot would hide the file ("../x" from a title).
    while (name.startsWith(u'.'))
        name.remove(0, 1);
    // Reached when the base was only dots or the extension: ".cr2" for IMG_1.CR2 is chopped to
    // nothing, and the name becomes IMG_1.
    if (name.isEmpty())
        name = file.completeBaseName();
    // A file called ".jpg" has an empty base name and the suffix "jpg", so it ends up as "_.jpg",
    // or with a counter.
    if (name.isEmpty())
        name = QStringLiteral("_");
    QStringList suffixes;
    for (const auto &member : setOf(imageSuffix))
        suffixes << member.second;
    return uniqueBaseName(folder, name, suffixes, promised) + imageSuffix;
}

QList<std::pair<QString, QString>> ImportPlacement::members(const QFileInfo &file, const QString &planned)
{
    QList<std::pair<QString, QString>> found;
    const QString imageSuffix = dotted(file.suffix());
    const QString sourceBase = file.absolutePath() + u'/' + file.completeBaseName();
    // Relies on planned ending in the file's own suffix, as libraryName builds it: "/lib/trip.CR2"
    // less four characters gives "/lib/trip".
    const QString libraryBase = planned.left(planned.size() - imageSuffix.size());
    bool image = true;
    for (const auto &[sourceSuffix, librarySuffix] : setOf(imageSuffix)) {
        const QString source = std::exchange(image, false) ? file.absoluteFilePath() : sourceBase + sourceSuffix;
        if (exists(source))
            found.append({source, libraryBase + librarySuffix});
    }
    return found;
}

// Takes the set's files in order and settles each by the first case that fits: named in placed,
// found at its destination on a resumed run, absent from the source, or still to be copied or
// moved. An early return keeps what was placed so far in the result, so takeBack can still undo
// it.
ImportPlacement ImportPlacement::place(const QFileInfo &file, const QString &planned, bool move, bool resumed,
                                       const QSet<QString> &placed, const std::function<void()> &beforeQuestion)
{
    ImportPlacement result;
    result.moving = move;
    const QString imageSuffix = dotted(file.suffix());
    const QString sourceBase = file.absolutePath() + u'/' + file.completeBaseName();
    const QString libraryBase = planned.left(planned.size() - imageSuffix.size());
    bool image = true;
    for (const auto &[sourceSuffix, librarySuffix] : setOf(imageSuffix)) {
        const bool isImage = std::exchange(image, false);
        const QString source = isImage ? file.absoluteFilePath() : sourceBase + sourceSuffix;
        const QString destination = libraryBase + librarySuffix;
        if (placed.contains(destination)) {
            result.placed.append({source, destination});
            if (isImage)
                result.target = destination;
            continue;
        }
        const bool inSource = exists(source);
        if (resumed && exists(destination)) {
            // Placed by the run that chose the name, or by a copy whose source removal was cut
            // short; anything else at the name is another file's.
            const bool done = !inSource || QFileInfo(source).size() == QFileInfo(destination).size();
            // A move cut short between its copy and the removal of the source is finished here by
            // removing the source. For a copy, or when the source is gone, the condition stops
            // before that removal.
            if (done && (!move || !inSource || QFile::remove(source))) {
                result.placed.append({source, destination});
                if (isImage)
                    result.target = destination;
                continue;
            }
            // Only a move whose source could not be removed gets here. Dropping the library copy
            // instead leaves the file in one place, and the code below then tries the move afresh,
            // with the question to the user if it fails.
            if (done && move && !QFile::remove(destination)) {
                qDebug().noquote() << "ImportPlacement: neither copy of" << source << "can be removed";
                result.removed = true;
                result.reason = placementText("The file is both in its folder and in the library.");
                return result;
            }
            // A foreign file at the image's name calls for a new name for the whole set, and as
            // the image comes first no side file has been placed yet. At a side file's name it
            // only leaves that side file behind.
            if (!done) {
                if (isImage) {
                    result.taken = true;
                    return result;
                }
                qDebug().noquote() << "ImportPlacement: another file took the name of" << source << "- it stays";
                continue;
            }
        }
        if (!inSource) {
            if (isImage) {
                result.removed = true;
                result.reason = placementText("The file is no longer in its folder.");
                return result;
            }
            continue;
        }
        // 0 means placed, since the message's answers start at 1. Retry matches neither exit below
        // and goes round the loop again.
        int answer = 0;
        for (;;) {
            if (move ? marlet::moveFileDurably(source, destination) : marlet::copyFileDurably(source, destination)) {
                answer = 0;
                break;
            }
            // Read at once, because later calls may overwrite errno.
            const int error = errno;
            if (isImage && error == EEXIST) {
                result.taken = true;
                return result;
            }
            // Stays filled when a retry then succeeds, so reason counts only together with
            // removed.
            result.reason = placementText("The file could not be placed in the library: %1")
                                .arg(QString::fromLocal8Bit(std::strerror(error)));
            if (beforeQuestion)
                beforeQuestion();
            ImportProblemMessage message;
            message.setTitle(placementText("Importing folder: "));
            message.setMessage((move ? placementText("Unable to move file to Library.") : placementText("Unable to copy file to Library."))
                               + u'\n' + source);
            answer = message.exec();
            if (answer == ImportProblemMessage::Ignore || answer == ImportProblemMessage::Abort)
                break;
        }
        if (answer == ImportProblemMessage::Abort) {
            result.removed = true;
            return result;
        }
        // After an ignored image the loop still goes on to the side files, so a result marked
        // removed can hold placed files.
        if (answer == ImportProblemMessage::Ignore) {
            if (isImage)
                result.removed = true;
            continue;
        }
        result.placed.append({source, destination});
        if (isImage)
            result.target = destination;
    }
    if (result.target.isEmpty())
        result.removed = true;
    if (result.removed && result.reason.isEmpty())
        result.reason = placementText("The file could not be placed in the library.");
    return result;
}

QStringList ImportPlacement::takeBack() const
{
    QStringList stranded;
    // Goes backwards, so the image, placed first, leaves the library last. A failure is noted and
    // the remaining files are still tried.
    for (auto it = placed.crbegin(); it != placed.crend(); ++it) {
        // A copy's source is where it was; the copy would only be in the way of later names.
        if (moving ? !marlet::moveFileDurably(it->second, it->first) : !QFile::remove(it->second))
            stranded << it->second;
    }
    return stranded;
}

// Needs no record of what was placed or whether it was moved: each library name of the set is
// checked on the disk. True also when nothing is found there.
bool ImportPlacement::putBack(const QFileInfo &file, const QString &planned)
{
    const QString imageSuffix = dotted(file.suffix());
    const QString sourceBase = file.absolutePath() + u'/' + file.completeBaseName();
    const QString libraryBase = planned.left(planned.size() - imageSuffix.size());
    bool image = true;
    bool whole = true;
    for (const auto &[sourceSuffix, librarySuffix] : setOf(imageSuffix)) {
        const QString source = std::exchange(image, false) ? file.absoluteFilePath() : sourceBase + sourceSuffix;
        const QString placed = libraryBase + librarySuffix;
        // Comes before the existence check, so leftovers of a copy that never got its final name
        // are swept too.
        partfile::sweepStale(placed);
        if (!exists(placed))
            continue;
        if (!exists(source)) {
            if (marlet::moveFileDurably(placed, source))
                continue;
            qDebug().noquote() << "ImportPlacement: could not move" << placed << "back to" << source << "-"
                               << std::strerror(errno);
            whole = false;
            continue;
        }
        // The library file is removed only after its bytes were found equal to the source's, so
        // one copy remains.
        if (marlet::sameContents(source, placed) && QFile::remove(placed))
            continue;
        qDebug().noquote() << "ImportPlacement:" << placed << "stays: its source name holds other bytes";
        whole = false;
    }
    return whole;
}

void installImportPlacementReturn()
{
    CatalogHooks::setPlacedFilesReturn([](const QString &source, const QString &placed) {
        return ImportPlacement::putBack(QFileInfo(source), placed);
    });
}
