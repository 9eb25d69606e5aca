#pragma once

// A version's or an image master's metadata values added to the metadata browser's data while a
// folder import or a new version collects it.

#include "MString.h"

#include <QString>

class BaseOptionList;

// Where the collected values go: each arrives as its full tree path (the node path, ";" and the
// value) with its node type ("STRING", "DATETIME", "INTEGER", "RATIONAL"). The catalog's browse
// data (the nodes keyed by path and the browse rows of the versions being added) implements it by
// MetaVersionList::recursiveMetaInsert, which splits off the value and files the rows under the
// node and, as implied rows, under every node above it. The answer is the insert's.
class MetaBrowseSink
{
public:
    virtual ~MetaBrowseSink();
    virtual bool insert(const QString &path, const QString &type) = 0;
};

// Each adds the list's value of the option (read in group 0, whatever the group) when the list
// holds it, and answers the sink's answer, or true when there is nothing to add. Without a
// prefix a version's value goes under the option's node path (BaseOptionList::getMetaName);
// with one (an image master's EXIF branch) under the prefix and the field's display name from
// the metadata value converter.
namespace metabrowse {

// A non-blank text, its language tag dropped for the language alternatives (title, description,
// UsageTerms, rights) and its leading ";" runs removed; under the label instead of the display
// name when one is given. A ";" inside the value stays in it.
bool appendMetaString(const BaseOptionList &list, int id, int group, MetaBrowseSink &sink, const MString &prefix,
                      const MString &label);
// A date as the levels year;month;day and the hour as the value; a text that is no date as
// itself without its ";". Under "Root of All Meta;EXIF;" and the display name without a prefix.
bool appendMetaDate(const BaseOptionList &list, int id, int group, MetaBrowseSink &sink, const MString &prefix);
// An int in decimal, under the prefix as given.
bool appendMetaInteger(const BaseOptionList &list, int id, int group, MetaBrowseSink &sink, const MString &prefix);
// A double narrowed to single precision, in six significant digits (1234567 as 1.23457e+06).
bool appendMetaRational(const BaseOptionList &list, int id, int group, MetaBrowseSink &sink, const MString &prefix);

} // namespace metabrowse
