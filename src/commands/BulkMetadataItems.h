#pragma once

// How one metadata or keyword value of a settings change becomes the metadata browser's Browse
// rows: the items a value makes, one per node it touches. The bulk settings command's apply and
// its replay expand values the same way, so that an undo takes away exactly the rows its apply
// wrote.

#include "NewSettingsItem.h"

#include <QList>
#include <QString>

namespace bulkitems {

// The option names whose values may start with a language tag and "|" ("x-default|Sunset").
bool isLanguageName(const QString &name);
// The value without its language tag for the four language names: the text after the first "|"
// when the text before it is a tag (letters, "-", letters or digits, each part 1 to 8 long);
// every other value unchanged.
QString withoutLanguage(const QString &name, const QString &value);

// The items of one metadata value: the row's name (its option), its metaPath (the option's node
// path, "Root of All Meta;..."), its value. Each item is a copy of the row with value (the text
// its Browse row holds), metaPath (the node that row hangs under), name (that node's own name),
// pathLessValue (the value's full path, alike for all items of the row), implied (false only for
// the item of the value itself) and nuke (the value is empty once its language tag is gone,
// which makes no items). The items run from the value up to the node below the top level
// ("Root of All Meta" and "IPTC", "EXIF", "Rating"... hold none); a date ("Date",
// "DigitizedDate", as "yyyy-MM-ddTHH...") goes in year, month, day and hour levels under its
// node, and an IPTC value stays one level whatever ";" it holds. A path of fewer than three
// levels makes none.
QList<NewSettingsItem> expandMetadataRow(const NewSettingsItem &row);

// The elements of a list value (keywords, categories): its comma-separated texts, empty ones
// dropped; a leading "-" asks for the element's removal and is not part of it.
struct ListElement
{
    QString path;
    bool removal = false;
};
QList<ListElement> listElements(const QString &value);

// The items of every element of a keyword row's value under the row's metaPath (the keyword
// tree's node): for each element, from its last segment up to its first, the segment under the
// node of the segments before it. pathLessValue is the element, implied is true for all but the
// element's own segment, nuke marks a removal.
QList<NewSettingsItem> expandKeywordRow(const NewSettingsItem &row);

} // namespace bulkitems
