/*
 * Builds and extends an HTML gallery in a folder: one index.html whose script array lists the
 * images, and one page per image under htmls. createGallery adds or refreshes a single image per
 * call: it copies the support files, reads or starts the index, finds the image's place with
 * IndexWalker, writes its page, then the index, and last the link from the page before. The order
 * of the images is read back from the index, so the writing helpers (headOf, entryOf, tailOf) and
 * the reading ones (isEntryLine, markerPosition, entryStrings) must agree on its exact text.
 */
#include "CreateGallery.h"

#include "CheckedSave.h"
#include "Globals.h"
#include "ImageMasterAsset.h"
#include "MError.h"
#include "OutputFormat.h"
#include "Rename.h"
#include "VersionAsset.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <QUrl>

// Held for the whole of createGallery, whatever the gallery's folder. Two threads adding images at
// once would otherwise read the same index, and the second write would drop the entry of the
// first. It is not recursive: a thread that holds it must not call createGallery.
std::mutex g_gallerylock;

namespace CreateGallery {

namespace {

// These strings are both written and searched for. A changed marker would not be found in
// galleries already on disk, and the next entry would land after their closing html tag; with a
// changed push their entries would no longer be counted.
const QLatin1String kMarker("//endofgalleryarray");
const QLatin1String kPush("galleryarray.push");
const QLatin1String kArrayStart("var galleryarray=new Array()");
// Stands in the newest page where its next link belongs, until fixNextLink swaps it for a link. As
// an HTML comment it shows nothing in a browser.
const QLatin1String kNoNext("<!--no next-->");
const QLatin1String kNoPrevious("<!--no previous-->");
// An index or page larger than this is not a gallery file this program wrote.
constexpr qint64 kMaxFileSize = 256 * 1024 * 1024;

const char *const kDocType = "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" "
                             "\"http://www.w3.org/TR/html4/loose.dtd\">\n";

bool readText(const QString &path, QString &text)
{
    QFile file(path);
    // The size is checked before reading, so an oversized file costs no memory; exactly 268435456
    // bytes still passes. text is assigned only on success.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFileSize)
        return false;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return false;
    text = QString::fromUtf8(bytes);
    return true;
}

// Replaces the file with the text, whole: a complete synced copy is renamed over it. On a
// failure the file keeps its old bytes and failure names it with the system's reason.
bool writeText(const QString &path, const QString &text, QString *failure = nullptr)
{
    QString error;
    if (checkedsave::writeWhole(path, text.toUtf8(), error))
        return true;
    if (failure)
        *failure = QStringLiteral("%1: %2").arg(path, error);
    return false;
}

// The fallback (createGallery passes the file name) is used when metadata is switched off, no
// lookup is installed or the value is empty.
QString field(const AssetPtr<VersionAsset> &version, const char *name, const QString &fallback, bool fromMetadata)
{
    const Metadata &lookup = metadata();
    if (!fromMetadata || !lookup.displayValue)
        return fallback;
    const QString value = lookup.displayValue(version, QString::fromLatin1(name));
    return value.isEmpty() ? fallback : value;
}

// A title or heading template of the renamer, for the image's master and version, without
// advancing any counter; the template itself when there is nothing to expand it with.
QString expanded(const MString &pattern, const AssetPtr<VersionAsset> &version)
{
    Rename *renamer = globals ? globals->getRenamer() : nullptr;
    if (!renamer || version.isNull() || pattern.isEmpty())
        return pattern.qstring();
    const AssetPtr<VersionAsset> held = version;
    const AssetPtr<ImageMasterAsset> master = held->imageMaster();
    if (master.isNull())
        return pattern.qstring();
    // A caller inside a session of its own keeps it; a second one would wait for itself.
    const bool own = !renamer->sessionHeldByCaller();
    if (own)
        renamer->sessionStart(true);
    QString text;
    // An MError becomes the unexpanded template, so control still reaches the end of the session
    // below.
    try {
        text = renamer->generateFilename(master, held, pattern.qstring(), std::nullopt, false);
    } catch (const MError &error) {
        qDebug().noquote() << QStringLiteral("Gallery: the template %1 could not be expanded: %2").arg(pattern.qstring(), error.message());
        text = pattern.qstring();
    }
    // Only a session started here is ended; the caller's own stays open for its remaining work.
    if (own)
        renamer->sessionEnd();
    return text;
}

// Everything from the marker to the end of the document. createGallery replaces the old tail with
// this text at each call, so new sizes and a new style take effect for images already listed. The
// text must begin with the marker, as it is put straight after the last entry.
QString tailOf(const QString &style, const GalleryOutputFormat &gallery)
{
    return kMarker + QStringLiteral("\nvar style = ") + style + QStringLiteral(";\nvar cur = 1;\nvar th = ")
           + QString::number(gallery.m_thumbSize.height()) + QStringLiteral(";\nvar tw = ")
           + QString::number(gallery.m_thumbSize.width()) + QStringLiteral(";\nvar ph = ")
           + QString::number(gallery.m_previewSize.height()) + QStringLiteral(";\nvar pw = ")
           + QString::number(gallery.m_previewSize.width()) + QStringLiteral("\nvar showThumbName = ")
           + (gallery.m_showThumbName ? u'1' : u'0')
           + QStringLiteral(";\ninitiate();\n</script>\n<p>Click a thumbnail, or use the <strong>arrow keys</strong> to "
                            "switch images.  <strong>Home</strong> selects the first image, <strong>End</strong> selects "
                            "the last image.</p>")
           + QStringLiteral("\n</body></html>\n");
}

// Ends with the array declaration on a line of its own, which IndexWalker looks for, and a line
// break so that the tail can follow. Title and heading are escaped here, so they are passed in as
// plain text.
QString headOf(const QString &title, const QString &heading)
{
    return QString::fromLatin1(kDocType) + QStringLiteral("<html>\n<head>\n  <title>") + htmlText(title)
           + QStringLiteral("</title>\n")
           + QStringLiteral("  <meta http-equiv=\"Content-Type\" content=\"text/html;charset=utf-8\" />\n")
           + QStringLiteral("  <link href=\"style.css\" rel=\"stylesheet\" type=\"text/css\"/>\n")
           + QStringLiteral("  <script language=\"JavaScript\" src=\"lumora-gallery.js\"></script><script language=\"JavaScript\" "
                            "type=\"text/javascript\">window.onresize= checkSize;</script>\n")
           + QStringLiteral("</head>\n<body><div id=\"counter\"><span id=\"cur\">1</span> of <span id=\"total\">1</span> images</div>\n")
           + QStringLiteral("<h1>") + htmlText(heading)
           + QStringLiteral("</h1>\n<script type=\"text/javascript\">\nvar galleryarray=new Array()\n");
}

QString entryOf(const QString &file, const QString &title, const QString &caption, const QString &page)
{
    // The name is percent-encoded first and escaped for the script second; entryStrings and
    // nameFromUrl undo this in the opposite order. All five values go into one arg call because it
    // substitutes in a single pass: a %2 inside a title or an encoded %20 is not taken for a place
    // marker.
    const QString url = urlName(file);
    return QStringLiteral("galleryarray.push([\"thumbs/thumb_%1\",\"%2\",\"%3\",\"previews/preview_%4\",\"htmls/%5\"]);")
            .arg(scriptString(url), scriptString(title), scriptString(caption), scriptString(url), scriptString(urlName(page)));
}

// The page name of an entry line, or empty. The index comes from the folder, which another
// program or a copied gallery may have written: a page is a file of the gallery's "htmls" folder,
// and a name that would reach anywhere else (one with a folder part, "." or "..") names no page,
// so the page the next link is written into is never a file outside the gallery.
QString pageOfEntry(const QString &line)
{
    // An entry written by entryOf has five strings, the page last: htmls/IMG_1.html gives
    // IMG_1.html. Decoding comes before the checks, so htmls/a%2Fb.html becomes a/b.html and is
    // refused.
    const QStringList strings = entryStrings(line);
    if (strings.size() != 5)
        return QString();
    const QString path = strings.at(4);
    const qsizetype slash = path.indexOf(u'/');
    const QString name = nameFromUrl(slash < 0 ? path : path.mid(slash + 1));
    if (name == QLatin1String(".") || name == QLatin1String("..") || name.contains(u'/') || name.contains(u'\\')
        || name.contains(QChar(0)))
        return QString();
    return name;
}

// Where the array's end marker starts in the line, or -1. The marker counts only as the comment
// that ends the line, outside the script's strings (alone, or after the last entry), so a name
// or title that holds the word is never taken for it.
qsizetype markerPosition(const QString &line)
{
    // In galleryarray.push(["a//b"]);//endofgalleryarray the slashes inside the string are passed
    // over and the position of the second pair is returned. An escaped quote does not end a
    // string, as the character after a backslash is skipped.
    bool inside = false;
    for (qsizetype k = 0; k < line.size(); ++k) {
        const QChar c = line.at(k);
        if (inside) {
            if (c == u'\\')
                ++k;
            else if (c == u'"')
                inside = false;
        } else if (c == u'"') {
            inside = true;
        } else if (c == u'/' && k + 1 < line.size() && line.at(k + 1) == u'/') {
            // The rest of the line is a comment: the marker only when it is all of it.
            return QStringView(line).mid(k).trimmed().compare(kMarker, Qt::CaseInsensitive) == 0 ? k : -1;
        }
    }
    return -1;
}

// Whether the line is an entry of the array: it starts with the push (names and titles inside it
// never make a line of the head or the tail an entry).
bool isEntryLine(const QString &line)
{
    return QStringView(line).trimmed().startsWith(kPush, Qt::CaseInsensitive);
}

// The entry statement of an entry line, without a marker after it.
QString entryPart(const QString &line)
{
    const qsizetype marker = markerPosition(line);
    return (marker >= 0 ? line.left(marker) : line).trimmed();
}

// The image file an entry line names (its first string, "thumbs/thumb_<name>"), decoded.
QString fileOfEntry(const QString &line)
{
    // value(0) gives an empty string for a line without strings, which then fails the prefix test.
    // For example, thumbs/thumb_IMG%201.jpg names IMG 1.jpg.
    const QString thumb = entryStrings(line).value(0);
    const QLatin1String prefix("thumbs/thumb_");
    return thumb.startsWith(prefix) ? nameFromUrl(thumb.mid(prefix.size())) : QString();
}

// Walks the index's lines from the array's declaration (or from the top when it has none) to the
// end marker: every entry line, then the marker line. The callbacks answer whether to go on.
struct IndexWalker {
    // Gets the line and its offset in the text; answering false stops the walk, which then returns
    // that line's offset.
    std::function<bool(const QString &line, qint64 start)> entry;
    // May be left unset, as entry may; called at most once in a walk, with the marker's column in
    // the line.
    std::function<void(const QString &line, qint64 start, qsizetype marker)> marker;

    // The length of the text walked when no marker was met.
    qint64 walk(QTextStream &stream) const
    {
        // Offsets count QChars from where the stream stood, so they fit left() and replace() on
        // the same string; they are not byte positions in the UTF-8 file.
        const QString text = stream.readAll();
        const QStringList lines = text.split(u'\n');
        qsizetype first = 0;
        for (qsizetype k = 0; k < lines.size(); ++k) {
            if (lines.at(k).trimmed().compare(kArrayStart, Qt::CaseInsensitive) == 0) {
                first = k + 1;
                break;
            }
        }
        qint64 start = 0;
        // split removed the line breaks, so each line counts one more than its size: with the
        // lines ab and cd, cd starts at 3.
        for (qsizetype k = 0; k < first; ++k)
            start += lines.at(k).size() + 1;
        for (qsizetype k = first; k < lines.size(); ++k) {
            const QString &line = lines.at(k);
            // The entry is handled before the marker because the last entry shares its line with
            // the marker.
            if (isEntryLine(line) && entry && !entry(line, start))
                return start;
            if (const qsizetype at = markerPosition(line); at >= 0) {
                if (marker)
                    marker(line, start, at);
                return start + at;
            }
            start += line.size() + 1;
        }
        return text.size();
    }
};

QString tableOf(const QList<QPair<QString, QString>> &rows)
{
    // Names and values are escaped here, since pageOf inserts the table unchanged.
    QString table = QStringLiteral("<table summary=\"image properties\" border=\"0\">");
    for (const auto &[name, value] : rows) {
        if (value.isEmpty())
            continue;
        table += QStringLiteral("<tr><td class=\"property\">") + htmlText(name) + QStringLiteral("</td><td class=\"property_value\">")
                 + htmlText(value) + QStringLiteral("</td></tr>\n");
    }
    return table + QStringLiteral("</table>\n");
}

// previousLink, nextLink and table go in as finished HTML; title and caption are escaped here.
// That escaping also matters to fixNextLink: a caption holding the text of the placeholder loses
// its angle brackets and is not mistaken for it. The page lies in htmls, so its paths to the
// gallery's files start one folder up.
QString pageOf(const QString &file, const QString &title, const QString &caption, const QString &previousLink,
               const QString &nextLink, int number, const QString &table)
{
    return QString::fromLatin1(kDocType) + QStringLiteral("<html>\n<head>\n  <title>") + htmlText(title)
           + QStringLiteral("</title>\n")
           + QStringLiteral("  <meta http-equiv=\"Content-Type\" content=\"text/html;charset=utf-8\" />\n")
           + QStringLiteral("  <link href=\"../style.css\" rel=\"stylesheet\" type=\"text/css\"/>\n")
           + QStringLiteral("  <script language=\"JavaScript\" src=\"../lumora-image.js\"></script>\n")
           + QStringLiteral("</head>\n<body>\n<div id=\"prev\">") + previousLink
           + QStringLiteral("</div>\n<div id=\"home\"><a href=\"../index.html?image=") + QString::number(number)
           + QStringLiteral("\">back to gallery index</a></div>\n<div id=\"next\">") + nextLink + QStringLiteral("</div>\n<h1>")
           + htmlText(title) + QStringLiteral("</h1>\n\n") + QStringLiteral("<div id=\"mainimage\"><img src=\"../") + urlName(file)
           + QStringLiteral("\" alt=\"") + htmlText(title) + QStringLiteral("\" /></div>")
           + QStringLiteral("<div class=\"properties\">\n  <div id=\"comment\">") + htmlText(caption) + QStringLiteral("</div>")
           + table + QStringLiteral("</div>\n<script language=\"JavaScript\">listenKey();\nvar image = ") + QString::number(number)
           + QStringLiteral(";</script>\n") + QStringLiteral("</body></html>");
}

} // namespace

Metadata &metadata()
{
    // Returned by reference, so that assigning to it installs the lookups for the whole process.
    // While displayValue is unset, file names serve as titles and captions; while table is unset,
    // pages have no table.
    static Metadata installed;
    return installed;
}

QString htmlText(const QString &text)
{
    return text.toHtmlEscaped();
}

// Escapes text for a quoted string inside a script element. Angle brackets become hex escapes so
// that a title with a closing script tag cannot end the element, and line breaks are escaped so
// that an entry stays on one line, which IndexWalker relies on.
QString scriptString(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\': out += QLatin1String("\\\\"); break;
        case '"': out += QLatin1String("\\\""); break;
        case '\'': out += QLatin1String("\\'"); break;
        case '<': out += QLatin1String("\\x3C"); break;
        case '>': out += QLatin1String("\\x3E"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        // These two are Unicode line separators, which older JavaScript does not allow unescaped
        // inside a string literal.
        case 0x2028: out += QLatin1String("\\u2028"); break;
        case 0x2029: out += QLatin1String("\\u2029"); break;
        default:
            // A tab (9) becomes \x09: padded to two hex digits, the length that
            // unescapeScriptString expects.
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    return out;
}

QString unescapeScriptString(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype k = 0; k < text.size(); ++k) {
        const QChar c = text.at(k);
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (c != u'\\' || k + 1 >= text.size()) {
            out += c;
            continue;
        }
        const QChar next = text.at(++k);
        // "\xHH" and "\uHHHH" take that many hex digits; anything else stands for itself.
        const int digits = next == u'x' ? 2 : (next == u'u' ? 4 : 0);
        switch (next.unicode()) {
        case 'n': out += u'\n'; break;
        case 'r': out += u'\r'; break;
        case 'x':
        case 'u': {
            // For \x3C, hex is 3C, the result is a less-than sign and k moves past both digits.
            // With too few or wrong digits the letter x or u itself is output and the characters
            // after it are read in the ordinary way.
            const QString hex = text.mid(k + 1, digits);
            bool ok = false;
            const uint code = hex.toUInt(&ok, 16);
            if (ok && hex.size() == digits) {
                out += QChar(char16_t(code));
                k += digits;
            } else {
                out += next;
            }
            break;
        }
        default: out += next;
        }
    }
    return out;
}

// Encodes the slash too, so the result is a single path segment: a b/c.jpg becomes a%20b%2Fc.jpg.
// Apply it to a name, not to a whole path.
QString urlName(const QString &fileName)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(fileName));
}

QString nameFromUrl(const QString &url)
{
    return QUrl::fromPercentEncoding(url.toUtf8());
}

QString pageNameOf(const QString &fileName)
{
    // Only the last extension goes: a.b.jpg gives a.b.html, and a name without a dot just gains
    // the suffix.
    const qsizetype dot = fileName.lastIndexOf(u'.');
    return (dot < 0 ? fileName : fileName.left(dot)) + QStringLiteral(".html");
}

QStringList entryStrings(const QString &line)
{
    const qsizetype start = line.indexOf(kPush, 0, Qt::CaseInsensitive);
    if (start < 0)
        return {};
    QStringList strings;
    QString current;
    bool inside = false;
    // A closing bracket ends the statement only outside quotes, so a title such as Sea (2) is read
    // whole. A string still open at the end of the line is dropped.
    for (qsizetype k = start + kPush.size(); k < line.size(); ++k) {
        const QChar c = line.at(k);
        if (!inside) {
            if (c == u'"') {
                inside = true;
                current.clear();
            } else if (c == u')') {
                break;
            }
            continue;
        }
        // Both characters are taken together so that an escaped quote does not end the string;
        // decoding waits until the string is complete.
        if (c == u'\\' && k + 1 < line.size()) {
            current += c;
            current += line.at(++k);
        } else if (c == u'"') {
            inside = false;
            strings << unescapeScriptString(current);
        } else {
            current += c;
        }
    }
    return strings;
}

QString linkFromFile(const QString &page)
{
    if (page == kNoPrevious)
        return page;
    // The name is encoded for the address and escaped for the visible text. Both go into one arg
    // call, so that an encoded character such as %20 is not read as a place marker.
    return QStringLiteral("<a href=\"%1\">%2</a>").arg(urlName(page), htmlText(page));
}

bool findExistingGalleryArray(QTextStream &stream, const QString &entry)
{
    bool found = false;
    IndexWalker walker;
    walker.entry = [&](const QString &line, qint64) {
        // The whole statement is compared, so the same image with another title or caption does
        // not count as found. The walk stops at the first match.
        found = entryPart(line) == entry;
        return !found;
    };
    walker.walk(stream);
    return found;
}

qint64 findWritePosOfFile(QTextStream &stream, int &number)
{
    // Adds to number without resetting it, so the caller sets the starting value. The position
    // returned is the marker's, or the end of the text when there is none.
    IndexWalker walker;
    walker.entry = [&number](const QString &, qint64) {
        ++number;
        return true;
    };
    return walker.walk(stream);
}

bool fixNextLink(const QString &previousPage, const QString &newPage, const QString &folder)
{
    const QString path = QDir(folder).filePath(QStringLiteral("htmls/") + previousPage);
    // The first image of a gallery has no page before it and ends here.
    if (previousPage.isEmpty() || previousPage == kNoPrevious || !QFileInfo(path).isFile()) {
        qDebug().noquote() << QStringLiteral("Gallery: Previous file %1 doesn't exist, quitting...").arg(path);
        return false;
    }
    QString text;
    if (!readText(path, text)) {
        qDebug().noquote() << QStringLiteral("Gallery: Could not open %1 for writing").arg(path);
        return false;
    }
    // A page whose placeholder has already been replaced is written back unchanged, and that
    // counts as success.
    text.replace(kNoNext, linkFromFile(newPage));
    if (!writeText(path, text)) {
        qDebug().noquote() << QStringLiteral("Gallery: Could not open %1 for writing").arg(path);
        return false;
    }
    return true;
}

bool copyGalleryFiles(const QString &name, const QString &folder)
{
    // A file already in the gallery is kept as it stands, so edits made there survive and later
    // images copy nothing.
    const QString target = QDir(folder).filePath(name);
    if (QFileInfo::exists(target))
        return true;
    const QString userFolder = (globals ? globals->getUserHome().qstring() : QString()) + QStringLiteral("/Gallery/");
    const QString source = userFolder + name;
    // The user's own copies are made once from the installed ones, and then theirs to edit.
    if (!QFileInfo::exists(source) && globals) {
        const QString installed = globals->getSystemHome().qstring() + QStringLiteral("/Gallery/") + name;
        QString text;
        // A failure here is only logged: source is then still missing, and the read below turns
        // that into a false answer.
        if (!QDir().mkpath(userFolder) || !readText(installed, text) || !writeText(source, text))
            qDebug().noquote() << QStringLiteral("Gallery: failed to copy ") + installed + QStringLiteral(" to ") + source;
    }
    QString text;
    if (!readText(source, text) || !writeText(target, text)) {
        qDebug().noquote() << QStringLiteral("Gallery: failed to copy ") + source + QStringLiteral(" to ") + target;
        return false;
    }
    return true;
}

bool createGallery(GalleryOutputFormat *gallery, const AssetPtr<VersionAsset> &version, QString *failure)
{
    std::lock_guard<std::mutex> lock(g_gallerylock);
    // A null gallery gives no failure text, unlike the failures below.
    if (!gallery)
        return false;
    QString folder = gallery->m_subDir.qstring();
    if (!folder.endsWith(u'/'))
        folder += u'/';
    const QString file = gallery->m_currentFileName.qstring();
    const QString page = pageNameOf(file);
    const QString pagePath = folder + QStringLiteral("htmls/") + page;
    const bool fromMetadata = gallery->m_galleryOutputMetaData;

    const QString caption = field(version, "description", file, fromMetadata);
    qDebug("Gallery: caption will be %s", qUtf8Printable(caption));
    const QString title = field(version, "title", file, fromMetadata);
    qDebug("Gallery: image name will be %s", qUtf8Printable(title));

    // Stored styles count from 0, the script's from 1: a stored 2 becomes 3, and a value outside 0
    // to 2 falls back to 1.
    QString style = QStringLiteral("1");
    switch (gallery->m_galleryStyle) {
    case 0: qDebug("Gallery: Style = 1"); break;
    case 1: style = QStringLiteral("2"); qDebug("Gallery: Style = 2"); break;
    case 2: style = QStringLiteral("3"); qDebug("Gallery: Style = 3"); break;
    default: break;
    }

    // The three files are all tried before giving up, so the message names each one that is
    // missing. Neither the index nor a page has been touched at this point.
    QStringList missing;
    for (const char *support : {"lumora-gallery.js", "lumora-image.js", "style.css"})
        if (!copyGalleryFiles(QString::fromLatin1(support), folder))
            missing << folder + QString::fromLatin1(support);
    if (!missing.isEmpty()) {
        if (failure)
            *failure = QStringLiteral("%1: it could not be copied there").arg(missing.join(QStringLiteral(", ")));
        return false;
    }

    const QString tail = tailOf(style, *gallery);
    const QString indexPath = folder + QStringLiteral("index.html");
    QString index;
    // A new gallery starts in memory as head plus tail and then takes the same path as an existing
    // one. Title and heading are expanded only for it, so later images do not change them.
    const bool fresh = !QFileInfo::exists(indexPath);
    if (fresh) {
        index = headOf(expanded(gallery->m_galleryTitle, version), expanded(gallery->m_galleryHeading, version)) + tail;
    } else {
        qDebug("Gallery: %sindex.html already exists.  Reusing it.", qUtf8Printable(folder));
        if (!readText(indexPath, index)) {
            qDebug("Gallery: Could not open %sindex.html for reading", qUtf8Printable(folder));
            if (failure)
                *failure = QStringLiteral("%1: it could not be read").arg(indexPath);
            return false;
        }
    }

    // The entries up to the marker, and where the marker stands.
    struct Entry {
        QString line;
        qint64 start;
    };
    QList<Entry> entries;
    bool marked = false;
    qint64 position = 0;
    {
        // The stream reads index itself, so position and the entries' offsets can be used on it
        // directly below.
        QTextStream stream(&index, QIODevice::ReadOnly);
        IndexWalker walker;
        walker.entry = [&entries](const QString &line, qint64 start) {
            entries.append(Entry{line, start});
            return true;
        };
        walker.marker = [&marked](const QString &, qint64, qsizetype) { marked = true; };
        position = walker.walk(stream);
    }
    const int count = int(entries.size());
    // Answers an empty name outside the list, so the neighbours of the first and last entries need
    // no checks of their own.
    const auto pageAt = [&entries](qsizetype k) {
        return k >= 0 && k < entries.size() ? pageOfEntry(entries.at(k).line) : QString();
    };

    const QString entry = entryOf(file, title, caption, page);
    // Stays -1 when overwriting is off, so an image sent again then gets a further entry at the
    // end.
    int existing = -1;
    // Names are compared exactly: "IMG_2.jpg" and "img_2.jpg" are two images.
    if (gallery->m_allowOverwrite) {
        for (qsizetype k = 0; k < entries.size() && existing < 0; ++k)
            if (fileOfEntry(entries.at(k).line) == file)
                existing = int(k);
    }

    // An image already in the gallery keeps its place and its neighbours; a new one goes last,
    // after the page that so far was the last.
    int number = count + 1;
    // In a gallery without entries this asks for entry -1 and gets an empty name. An index without
    // its marker gives no previous page at all.
    QString previousPage = marked ? pageAt(entries.size() - 1) : QString(kNoPrevious);
    QString nextLink = kNoNext;
    // For the second of three entries existing is 1: number becomes 2, the previous page comes
    // from entry 0 and the next link from entry 2. For the last entry the placeholder stays, ready
    // for a later image.
    if (existing >= 0) {
        number = existing + 1;
        previousPage = pageAt(existing - 1);
        if (const QString next = pageAt(existing + 1); !next.isEmpty())
            nextLink = linkFromFile(next);
    }
    if (!fresh)
        qDebug("Gallery: Previous file %s", qUtf8Printable(previousPage));
    qDebug("Gallery: %i existing images", number);
    const QString previousLink = previousPage.isEmpty() || previousPage == kNoPrevious ? QStringLiteral("&nbsp;")
                                                                                        : linkFromFile(previousPage);

    QString table;
    if (fromMetadata && metadata().table) {
        const std::optional<QList<QPair<QString, QString>>> rows =
                metadata().table(gallery->m_galleryMetaDataSet.qstring(), version);
        if (rows && !rows->isEmpty())
            table = tableOf(*rows);
    }

    QDir().mkpath(folder + QStringLiteral("htmls"));
    // The page is written before the index, so a failure here does not leave a new entry in the
    // index that points to a missing page.
    if (!writeText(pagePath, pageOf(file, title, caption, previousLink, nextLink, number, table), failure)) {
        qDebug("Gallery:Could not open %s for writing", qUtf8Printable(pagePath));
        return false;
    }
    QString updated;
    if (existing >= 0) {
        // The image's entry takes its new title and caption in its own place.
        const QString &line = entries.at(existing).line;
        // Only the statement itself is exchanged: the spaces before it, and those between it and
        // the marker or the line's end, stay.
        qsizetype lead = 0;
        while (lead < line.size() && line.at(lead).isSpace())
            ++lead;
        const qsizetype marker = markerPosition(line);
        qsizetype end = marker >= 0 ? marker : line.size();
        while (end > lead && line.at(end - 1).isSpace())
            --end;
        // The exchange is made in the part before the marker, and the tail is added afterwards, so
        // a new entry longer or shorter than the old one cannot make position point to the wrong
        // place.
        QString upToMarker = index.left(position);
        upToMarker.replace(entries.at(existing).start + lead, end - lead, entry);
        updated = upToMarker + tail;
    } else {
        // The marker ends up directly behind the new entry, on the same line. For the next image
        // position then falls right after this entry's semicolon, and the line break put there
        // gives that image a line of its own.
        updated = index.left(position) + u'\n' + entry + tail;
    }
    if (!writeText(indexPath, updated, failure)) {
        qDebug("Gallery: Could not open %sindex.html for writing", qUtf8Printable(folder));
        return false;
    }
    // Done last, once the index lists the new page, so an earlier page does not link to an image
    // the index lacks. The answer is ignored, as false is normal for the first image. An image
    // that kept its place needs no change in its neighbours.
    if (existing < 0)
        fixNextLink(previousPage, page, folder);
    return true;
}

} // namespace CreateGallery
