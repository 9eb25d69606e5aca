#pragma once

#include "AssetPtr.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>
#include <optional>

class GalleryOutputFormat;
class QTextStream;
class VersionAsset;

// Makes gallery writing one call at a time across the batch assets' workers.
extern std::mutex g_gallerylock;

// The web gallery of a gallery output, grown image by image: "index.html" with the script array
// of every image, one page per image in "htmls" with previous and next links and a table of
// metadata, and the style sheet and two scripts beside them. A folder that holds an index is
// extended, so several runs into one folder add up to one gallery; the index's title and heading
// are those of its first image.
//
// Every text is escaped for where it stands: HTML text and attributes as HTML, the strings of
// the script array as script strings, file names in links and the array as URL paths. Plain
// names and titles are written as they are. Each file is replaced whole, through a complete
// synced copy, so a gallery interrupted at any point holds its old or its new state.
namespace CreateGallery {

// The image's title, caption and metadata table, from the metadata sets the presets layer
// keeps; it installs them. Without them title and caption are the image's file name and no page
// has a table.
struct Metadata {
    // The display value of a metadata field ("title", "description") of the version.
    std::function<QString(const AssetPtr<VersionAsset> &version, const QString &field)> displayValue;
    // The fields of the named metadata set (the first set when none has that name) with the
    // version's display values, in set order, as (display name, value); none when there is no
    // metadata-set manager or no set.
    std::function<std::optional<QList<QPair<QString, QString>>>(const QString &set, const AssetPtr<VersionAsset> &version)>
            table;
};
Metadata &metadata();

// Adds the image just written (the output's m_currentFileName in its m_subDir) to the gallery
// and writes its page; false, logged, when the page or the index could not be written, with
// failure (when given) naming the file and why. A file that could not be written keeps its old
// bytes. Holds g_gallerylock throughout.
bool createGallery(GalleryOutputFormat *gallery, const AssetPtr<VersionAsset> &version, QString *failure = nullptr);

// Copies the support file from the "Gallery" folder of the user home into the gallery folder
// when the folder lacks it; the user home's folder is filled from the system home's when it
// lacks the file. An existing file is never replaced (an edited style sheet stays). True when
// the file is there afterwards.
bool copyGalleryFiles(const QString &name, const QString &folder);

// The link to a page: <a href="page">page</a>, the target as a URL path and the text as HTML;
// "<!--no previous-->" is returned as it is.
QString linkFromFile(const QString &page);

// Whether a line before the array's end marker contains the entry (ignoring case).
bool findExistingGalleryArray(QTextStream &stream, const QString &entry);

// The position in the text of the array's end marker, counting the entries before it into
// number; the text's length without a marker.
qint64 findWritePosOfFile(QTextStream &stream, int &number);

// Replaces the "next" comment of the previous page with the link to the new page. False when
// the previous page is missing or could not be rewritten (logged).
bool fixNextLink(const QString &previousPage, const QString &newPage, const QString &folder);

// --- escaping -----------------------------------------------------------------------------------

// Text for HTML text and double-quoted attributes.
QString htmlText(const QString &text);
// The inside of a double-quoted script string: backslash, quote, "<", line ends, U+2028 and
// U+2029 and other control characters escaped, so that no text ends the string or the script.
QString scriptString(const QString &text);
// The reverse of scriptString.
QString unescapeScriptString(const QString &text);
// A file name as one URL path segment, and back.
QString urlName(const QString &fileName);
QString nameFromUrl(const QString &url);

// The page of an image file: its name up to the last "." (the whole name without one) + ".html".
QString pageNameOf(const QString &fileName);
// The five strings of an array entry line, unescaped; empty for a line without an entry.
QStringList entryStrings(const QString &line);

} // namespace CreateGallery
