#include "ImportPlacement.h"

#include "FileUtils.h"
#include "ImportProblemMessage.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QString placementText(const char *text)
{
    return QCoreApplication::translate("FolderImportAsset", text);
}

// The first free name of the set's base and suffix.
QString freeName(const QString &base, const QString &suffix, bool &renamed)
{
    QString name = base + suffix;
    for (int counter = 1; QFileInfo::exists(name) || QFileInfo(name).isSymLink(); ++counter) {
        name = QStringLiteral("%1_%2%3").arg(base).arg(counter).arg(suffix);
        renamed = true;
    }
    return name;
}

bool placeOne(const QString &source, const QString &destination, bool move)
{
    if (move)
        return QFile::rename(source, destination);
    MString placed;
    if (!marlet::copyAndRename(MString(source), MString(destination), placed))
        return false;
    if (placed.qstring() == destination)
        return true;
    // Another writer took the name meanwhile: the copy stays under the name it got.
    qDebug().noquote() << "ImportPlacement: the copy of" << source << "went to" << placed.qstring();
    return true;
}

} // namespace

ImportPlacement ImportPlacement::place(const QFileInfo &file, const QString &destination, bool move)
{
    ImportPlacement result;
    const QString sourceBase = file.absolutePath() + u'/' + file.completeBaseName();
    const QFileInfo target(destination);
    // A template result without the image's extension keeps the file's own, so that the image and
    // its sidecars stay recognisable.
    const QString imageSuffix = u'.' + (target.suffix().isEmpty() ? file.suffix() : target.suffix());
    QString destinationBase = target.absolutePath() + u'/' + target.completeBaseName();
    const QString ownSuffix = u'.' + file.suffix();
    const std::pair<QString, QString> set[] = {
        {ownSuffix, imageSuffix},
        {ownSuffix + QStringLiteral(".xmp"), imageSuffix + QStringLiteral(".xmp")},
        {QStringLiteral(".xmp"), QStringLiteral(".xmp")},
        {QStringLiteral(".thm"), QStringLiteral(".thm")},
        {QStringLiteral(".wav"), QStringLiteral(".wav")},
        {QStringLiteral(".mib"), QStringLiteral(".mib")},
    };
    bool first = true;
    for (const auto &[sourceSuffix, destinationSuffix] : set) {
        const QString source = first ? file.absoluteFilePath() : sourceBase + sourceSuffix;
        const bool image = first;
        first = false;
        if (!QFileInfo::exists(source)) {
            if (image) {
                result.removed = true;
                return result;
            }
            continue;
        }
        int answer = 0;
        QString placed;
        do {
            placed = freeName(destinationBase, destinationSuffix, result.renamed);
            if (placeOne(source, placed, move)) {
                answer = 0;
                break;
            }
            ImportProblemMessage message;
            message.setTitle(placementText("Importing folder: "));
            message.setMessage((move ? placementText("Unable to move file to Library.") : placementText("Unable to copy file to Library."))
                               + u'\n' + source);
            answer = message.exec();
        } while (answer != ImportProblemMessage::Ignore && answer != ImportProblemMessage::Abort);
        if (answer == ImportProblemMessage::Abort) {
            result.removed = true;
            return result;
        }
        if (answer == ImportProblemMessage::Ignore) {
            if (image)
                result.removed = true;
            continue;
        }
        if (move)
            result.moved.append({source, placed});
        if (image) {
            result.target = placed;
            destinationBase = placed.left(placed.size() - destinationSuffix.size());
        }
    }
    if (result.target.isEmpty())
        result.removed = true;
    return result;
}

QStringList ImportPlacement::moveBack() const
{
    QStringList stranded;
    for (auto it = moved.crbegin(); it != moved.crend(); ++it) {
        if (QFileInfo::exists(it->first) || !QFile::rename(it->second, it->first))
            stranded << it->second;
    }
    return stranded;
}
