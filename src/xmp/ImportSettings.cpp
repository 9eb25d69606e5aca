/*
 * Turns the description of one folder import into an XMP packet and back. toString() and
 * fromString() each set up a fresh helper on the private schema and pass it to exportXMP() or
 * importXMP(), which use the same property names. Two measures keep text intact on the way:
 * writeText() adds a percent-encoded twin for text that a packet would alter, and the two file
 * lists encode each entry before joining them with commas. A property added on one side has to be
 * added on the other, and once the reader requires it, packets without it are refused.
 */
#include "ImportSettings.h"

#include "XMPHelper.h"
#include "XMPNamespaces.h"
#include "utils.h"

#include <QDebug>
#include <QUrl>

#include <algorithm>

namespace {

// Empty parts are dropped: "a,,b" gives two entries, and an empty text gives an empty list where a
// plain split would give one empty entry.
QStringList splitImportList(const QString &text)
{
    return text.split(QLatin1Char(','), Qt::SkipEmptyParts);
}

// A character a packet cannot carry as it is: the toolkit writes controls as blanks and refuses
// non-characters, so a folder named with one would read back as another folder.
bool unsafeInPacket(QChar c)
{
    // Tab, line feed and carriage return pass. The test sees one UTF-16 unit at a time, so both
    // halves of a surrogate pair pass as well.
    const char16_t code = c.unicode();
    return (code < 0x20 && code != u'\t' && code != u'\n' && code != u'\r') || (code >= 0x7f && code <= 0x9f)
           || code == 0xfffe || code == 0xffff;
}

QString exactName(const QString &property)
{
    return property + QStringLiteral("Exact");
}

QString percentEncoded(const QString &text)
{
    // The encoded form is pure ASCII, as UTF-8 bytes other than letters, digits and "-._~" become
    // %XX, so the Latin-1 conversion loses nothing. A comma becomes "%2C", which is what lets
    // encoded names be joined with commas.
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QString percentDecoded(const QString &text)
{
    return QString::fromUtf8(QByteArray::fromPercentEncoding(text.toLatin1()));
}

// Writes a text property. One the packet cannot carry is written with those characters as blanks,
// for readers that know no better, and whole, percent-encoded, beside it.
void writeText(XMPHelper &helper, const QString &property, const QString &text)
{
    if (std::none_of(text.cbegin(), text.cend(), unsafeInPacket)) {
        helper.write(property, text);
        return;
    }
    // The three characters "a", U+0001, "b" go out as "a b" under the property's own name and as
    // "a%01b" under the name with Exact, and readText() returns the second, decoded.
    QString plain = text;
    for (QChar &c : plain) {
        if (unsafeInPacket(c))
            c = QLatin1Char(' ');
    }
    helper.write(property, plain);
    helper.write(exactName(property), percentEncoded(text));
}

// Reads a text property, whole where it was written whole beside it.
bool readText(XMPHelper &helper, const QString &property, QString &text)
{
    if (!helper.read(property, text))
        return false;
    QString exact;
    // The twin is written only when needed, so its absence is normal and leaves the plain text
    // just read.
    if (helper.read(exactName(property), exact))
        text = percentDecoded(exact);
    return true;
}

// The helper with the program's namespaces registered, on the private schema.
void prepareImportHelper(XMPHelper &helper)
{
    // Registration comes before the first read or write, because the toolkit refuses a property
    // whose namespace it does not know.
    registerXMP(helper);
    helper.setDomain(kXMP_NS_Private);
}

} // namespace

ImportSettings ImportSettings::inPlace(const QString &folder, const QString &catalogUuid)
{
    // LibraryID stays 0, so the catalog is named by its uuid alone. MoveCopy has to be set here
    // because its default is Copy.
    ImportSettings settings;
    settings.MoveCopy = Reference;
    settings.ImportPath = folder;
    settings.LibraryUuid = catalogUuid;
    settings.Organize = 0;
    settings.Recurse = false;
    settings.RenameOn = false;
    return settings;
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
    // Assignment normalises the keywords, while the defaulted copy constructor takes them as they
    // are. A new field has to be added to this list by hand, or assignment leaves its old value in
    // place.
    KeywordList = trimKeywordList(other.KeywordList);
    FolderFilter = other.FolderFilter;
    JobName = other.JobName;
    QueueType = other.QueueType;
    QueueName = other.QueueName;
    PresetList = other.PresetList;
    QueueOnlyNewFiles = other.QueueOnlyNewFiles;
    SelectedFiles = other.SelectedFiles;
    MovedFiles = other.MovedFiles;
    return *this;
}

bool ImportSettings::exportXMP(XMPHelper &helper) const
{
    helper.write(QStringLiteral("MoveCopy"), MoveCopy);
    writeText(helper, QStringLiteral("LibraryLoc"), LibraryLoc);
    helper.write(QStringLiteral("LibraryID"), qulonglong(LibraryID));
    writeText(helper, QStringLiteral("LibraryUuid"), LibraryUuid);
    helper.write(QStringLiteral("Organize"), Organize);
    writeText(helper, QStringLiteral("FolderTemplate"), FolderTemplate);
    helper.write(QStringLiteral("Recurse"), Recurse);
    helper.write(QStringLiteral("RenameOn"), RenameOn);
    writeText(helper, QStringLiteral("FileTemplate"), FileTemplate);
    writeText(helper, QStringLiteral("ImportPath"), ImportPath);
    writeText(helper, QStringLiteral("KeywordList"), trimKeywordList(KeywordList));
    writeText(helper, QStringLiteral("FolderFilter"), FolderFilter.join(QLatin1Char(',')));
    writeText(helper, QStringLiteral("QueueName"), QueueName);
    helper.write(QStringLiteral("QueueType"), QueueType);
    helper.write(QStringLiteral("QueueOnlyNewFiles"), QueueOnlyNewFiles);
    writeText(helper, QStringLiteral("JobName"), JobName);
    writeText(helper, QStringLiteral("PresetList"), PresetList.join(QLatin1Char(',')));
    if (!SelectedFiles.isEmpty()) {
        QStringList names;
        // Each name is encoded by itself before the join: "a,b.jpg" becomes "a%2Cb.jpg" and comes
        // back as one entry.
        for (const QString &name : SelectedFiles)
            names << percentEncoded(name);
        helper.write(QStringLiteral("SelectedFiles"), names.join(QLatin1Char(',')));
    }
    if (!MovedFiles.isEmpty()) {
        QStringList paths;
        for (const QString &path : MovedFiles)
            paths << percentEncoded(path);
        helper.write(QStringLiteral("MovedFiles"), paths.join(QLatin1Char(',')));
    }
    return true;
}

bool ImportSettings::importXMP(XMPHelper &helper)
{
    // The order decides which fields a packet with a property missing still sets.
    unsigned long long libraryId = LibraryID;
    if (!helper.read(QStringLiteral("MoveCopy"), MoveCopy) || !readText(helper, QStringLiteral("LibraryLoc"), LibraryLoc))
        return false;
    if (!helper.read(QStringLiteral("LibraryID"), libraryId))
        return false;
    LibraryID = libraryId;
    if (!readText(helper, QStringLiteral("LibraryUuid"), LibraryUuid) || !helper.read(QStringLiteral("Organize"), Organize)
        || !readText(helper, QStringLiteral("FolderTemplate"), FolderTemplate)
        || !helper.read(QStringLiteral("Recurse"), Recurse) || !helper.read(QStringLiteral("RenameOn"), RenameOn)
        || !readText(helper, QStringLiteral("FileTemplate"), FileTemplate)
        || !readText(helper, QStringLiteral("ImportPath"), ImportPath))
        return false;
    if (!readText(helper, QStringLiteral("KeywordList"), KeywordList))
        return false;
    KeywordList = trimKeywordList(KeywordList);
    QString list;
    if (!readText(helper, QStringLiteral("FolderFilter"), list))
        return false;
    FolderFilter = splitImportList(list);
    if (!helper.read(QStringLiteral("QueueOnlyNewFiles"), QueueOnlyNewFiles)
        || !readText(helper, QStringLiteral("QueueName"), QueueName))
        return false;
    // Read into a local first, so a value such as 4 is refused without touching QueueType.
    int queueType = 0;
    if (!helper.read(QStringLiteral("QueueType"), queueType) || queueType < NoQueue || queueType > NoQueueNoPreviews)
        return false;
    QueueType = queueType;
    if (!readText(helper, QStringLiteral("JobName"), JobName) || !readText(helper, QStringLiteral("PresetList"), list))
        return false;
    PresetList = splitImportList(list);
    // Later than the seventeen, so a packet without it is whole: every name the filter lets pass.
    SelectedFiles.clear();
    // The list is already cleared, so a packet without this property leaves it empty instead of
    // keeping names from before.
    if (helper.read(QStringLiteral("SelectedFiles"), list)) {
        for (const QString &name : splitImportList(list))
            SelectedFiles << percentDecoded(name);
    }
    MovedFiles.clear();
    if (helper.read(QStringLiteral("MovedFiles"), list)) {
        for (const QString &path : splitImportList(list))
            MovedFiles << percentDecoded(path);
        // Pairs only: a lone last path names no copy to check the original against.
        if (MovedFiles.size() % 2 != 0)
            MovedFiles.removeLast();
    }
    return true;
}

QString ImportSettings::toString() const
{
    // exportXMP() writes the Exact twins and the file lists only when needed and removes none, so
    // a new helper for each call keeps leftovers out of the packet.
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
        // An XMP_Error raised while importXMP() reads also ends here, and the fields set before it
        // keep their new values.
        qDebug().noquote() << QStringLiteral("ImportSettings::fromString() XMP Error %1,%2")
                                  .arg(error.GetID())
                                  .arg(QString::fromUtf8(error.GetErrMsg()));
    }
    return false;
}
