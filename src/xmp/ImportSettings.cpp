#include "ImportSettings.h"

#include "XMPHelper.h"
#include "XMPNamespaces.h"
#include "utils.h"

#include <QDebug>

namespace {

QStringList splitImportList(const QString &text)
{
    return text.split(QLatin1Char(','), Qt::SkipEmptyParts);
}

// The helper with the program's namespaces registered, on the private schema.
void prepareImportHelper(XMPHelper &helper)
{
    registerXMP(helper);
    helper.setDomain(kXMP_NS_Private);
}

} // namespace

ImportSettings ImportSettings::inPlace(const QString &folder, const QString &catalogUuid)
{
    ImportSettings settings;
    settings.MoveCopy = Reference;
    settings.ImportPath = folder;
    settings.LibraryUuid = catalogUuid;
    settings.Organize = 0;
    settings.Recurse = false;
    settings.RenameOn = false;
    return settings;
}

QString ImportSettings::filterEntryFor(const QString &fileName)
{
    QString entry;
    entry.reserve(fileName.size() + 4);
    for (const QChar c : fileName) {
        if (c == QLatin1Char(','))
            entry += QLatin1Char('?');
        else if (c == QLatin1Char('*') || c == QLatin1Char('?') || c == QLatin1Char('[') || c == QLatin1Char('\\'))
            entry += QLatin1Char('[') + c + QLatin1Char(']');
        else
            entry += c;
    }
    return entry;
}

ImportSettings &ImportSettings::operator=(const ImportSettings &other)
{
    MoveCopy = other.MoveCopy;
    ImportPath = other.ImportPath;
    LibraryLoc = other.LibraryLoc;
    LibraryID = other.LibraryID;
    LibraryUuid = other.LibraryUuid;
    Organize = other.Organize;
    FolderTemplate = other.FolderTemplate;
    Recurse = other.Recurse;
    RenameOn = other.RenameOn;
    FileTemplate = other.FileTemplate;
    KeywordList = trimKeywordList(other.KeywordList);
    FolderFilter = other.FolderFilter;
    JobName = other.JobName;
    QueueType = other.QueueType;
    QueueName = other.QueueName;
    PresetList = other.PresetList;
    QueueOnlyNewFiles = other.QueueOnlyNewFiles;
    return *this;
}

bool ImportSettings::exportXMP(XMPHelper &helper) const
{
    helper.write(QStringLiteral("MoveCopy"), MoveCopy);
    helper.write(QStringLiteral("LibraryLoc"), LibraryLoc);
    helper.write(QStringLiteral("LibraryID"), qulonglong(LibraryID));
    helper.write(QStringLiteral("LibraryUuid"), LibraryUuid);
    helper.write(QStringLiteral("Organize"), Organize);
    helper.write(QStringLiteral("FolderTemplate"), FolderTemplate);
    helper.write(QStringLiteral("Recurse"), Recurse);
    helper.write(QStringLiteral("RenameOn"), RenameOn);
    helper.write(QStringLiteral("FileTemplate"), FileTemplate);
    helper.write(QStringLiteral("ImportPath"), ImportPath);
    helper.write(QStringLiteral("KeywordList"), trimKeywordList(KeywordList));
    helper.write(QStringLiteral("FolderFilter"), FolderFilter.join(QLatin1Char(',')));
    helper.write(QStringLiteral("QueueName"), QueueName);
    helper.write(QStringLiteral("QueueType"), QueueType);
    helper.write(QStringLiteral("QueueOnlyNewFiles"), QueueOnlyNewFiles);
    helper.write(QStringLiteral("JobName"), JobName);
    helper.write(QStringLiteral("PresetList"), PresetList.join(QLatin1Char(',')));
    return true;
}

bool ImportSettings::importXMP(XMPHelper &helper)
{
    // The order decides which fields a packet with a property missing still sets.
    unsigned long long libraryId = LibraryID;
    if (!helper.read(QStringLiteral("MoveCopy"), MoveCopy) || !helper.read(QStringLiteral("LibraryLoc"), LibraryLoc))
        return false;
    if (!helper.read(QStringLiteral("LibraryID"), libraryId))
        return false;
    LibraryID = libraryId;
    if (!helper.read(QStringLiteral("LibraryUuid"), LibraryUuid) || !helper.read(QStringLiteral("Organize"), Organize)
        || !helper.read(QStringLiteral("FolderTemplate"), FolderTemplate)
        || !helper.read(QStringLiteral("Recurse"), Recurse) || !helper.read(QStringLiteral("RenameOn"), RenameOn)
        || !helper.read(QStringLiteral("FileTemplate"), FileTemplate)
        || !helper.read(QStringLiteral("ImportPath"), ImportPath))
        return false;
    if (!helper.read(QStringLiteral("KeywordList"), KeywordList))
        return false;
    KeywordList = trimKeywordList(KeywordList);
    QString list;
    if (!helper.read(QStringLiteral("FolderFilter"), list))
        return false;
    FolderFilter = splitImportList(list);
    if (!helper.read(QStringLiteral("QueueOnlyNewFiles"), QueueOnlyNewFiles)
        || !helper.read(QStringLiteral("QueueName"), QueueName))
        return false;
    int queueType = 0;
    if (!helper.read(QStringLiteral("QueueType"), queueType) || queueType < NoQueue || queueType > NoQueueNoPreviews)
        return false;
    QueueType = queueType;
    if (!helper.read(QStringLiteral("JobName"), JobName) || !helper.read(QStringLiteral("PresetList"), list))
        return false;
    PresetList = splitImportList(list);
    return true;
}

QString ImportSettings::toString() const
{
    XMPHelper helper;
    prepareImportHelper(helper);
    exportXMP(helper);
    XQString text;
    helper.SerializeToBuffer(&text, kXMP_OmitPacketWrapper | kXMP_UseCompactFormat, 0);
    return text;
}

bool ImportSettings::fromString(const QString &text)
{
    try {
        XMPHelper helper;
        prepareImportHelper(helper);
        const QByteArray bytes = text.toUtf8();
        helper.ParseFromBuffer(bytes.constData(), XMP_StringLen(bytes.size()));
        return importXMP(helper);
    } catch (const XMP_Error &error) {
        qDebug().noquote() << QStringLiteral("ImportSettings::fromString() XMP Error %1,%2")
                                  .arg(error.GetID())
                                  .arg(QString::fromUtf8(error.GetErrMsg()));
    }
    return false;
}
