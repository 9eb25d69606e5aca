/*
 * Splits a row's value and its node path at ";" and walks the levels from the deepest up, emitting
 * a copy of the row for each. Metadata rows lose a language tag first, and dates are cut into
 * levels before the shared path walk. Keyword rows are first parsed into elements, each then
 * walked on its own. The functions keep no state between calls, so equal rows give equal items in
 * equal order.
 */
#include "BulkMetadataItems.h"

#include "utils.h"

#include <QRegularExpression>
#include <QStringList>

namespace bulkitems {

namespace {

const QLatin1String kIptcPrefix("Root of All Meta;IPTC");

bool isDateName(const QString &name)
{
    return name == QLatin1String("Date") || name == QLatin1String("DigitizedDate");
}

// The levels of a date under its node: "2011-05-06T12:34:56" as "2011;05;06;12".
QString dateLevels(const QString &value)
{
    QString levels = value.left(13);
    levels.replace(u'-', u';');
    // Position 10 holds the "T"; a date without a time, "2011-05-06", has no such position and
    // stays at three levels.
    if (levels.size() > 10)
        levels[10] = u';';
    return levels;
}

// One item per level from the last up to the third, each under the levels before it.
void appendItems(QList<NewSettingsItem> &items, const NewSettingsItem &row, const QStringList &levels,
                 const QString &fullPath, bool nuke)
{
    // For levels A;B;C;D the first item is D under A;B;C with name C, the second C under A;B with
    // name B and implied set.
    for (qsizetype last = levels.size() - 1; last >= 2; --last) {
        NewSettingsItem item = row;
        item.setValue(levels.at(last));
        item.setMetaPath(levels.mid(0, last).join(u';'));
        item.setName(levels.at(last - 1));
        item.setPathLessValue(fullPath);
        item.setImplied(last != levels.size() - 1);
        item.setNuke(nuke);
        items << item;
    }
}

} // namespace

bool isLanguageName(const QString &name)
{
    return name == QLatin1String("title") || name == QLatin1String("description") || name == QLatin1String("UsageTerms")
           || name == QLatin1String("rights");
}

QString withoutLanguage(const QString &name, const QString &value)
{
    static const QRegularExpression tag(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z]{1,8}-[\\dA-Za-z]{1,8}")));
    const qsizetype bar = value.indexOf(u'|');
    // A tag needs its hyphen: "en-US|Sunset" becomes "Sunset", while "en|Sunset" stays whole.
    if (bar < 0 || !isLanguageName(name) || !tag.match(value.left(bar)).hasMatch())
        return value;
    return value.mid(bar + 1);
}

QList<NewSettingsItem> expandMetadataRow(const NewSettingsItem &row)
{
    QList<NewSettingsItem> items;
    const QString value = withoutLanguage(row.name(), row.value());
    if (value.isEmpty() || row.metaPath().isEmpty())
        return items;
    const bool date = isDateName(row.name());
    const QString fullPath = row.metaPath() + u';' + (date ? dateLevels(value) : value.trimmed());
    QStringList levels = fullPath.split(u';');
    // An IPTC field's value is one level, whatever ";" it holds.
    if (fullPath.startsWith(kIptcPrefix) && levels.size() > 5)
        levels = levels.mid(0, 4) << fullPath.section(u';', 4);
    // For a date, the last item appended is the third level, which is the one moved to the front
    // below; the value's own item then comes second.
    appendItems(items, row, levels, fullPath, false);
    // The date tree's own node first, as a date's other levels hang below it.
    if (date && items.size() > 1)
        items.prepend(items.takeLast());
    return items;
}

QList<ListElement> listElements(const QString &value)
{
    QList<ListElement> elements;
    for (const QString &text : value.split(u',', Qt::SkipEmptyParts)) {
        QString path;
        const ListEntryKind kind = listEntryKind(text, &path);
        if (kind == ListEntryKind::Clear)
            continue;
        const bool removal = kind == ListEntryKind::Removal;
        if (!path.isEmpty())
            elements << ListElement{path, removal};
    }
    return elements;
}

QList<NewSettingsItem> expandKeywordRow(const NewSettingsItem &row)
{
    QList<NewSettingsItem> items;
    for (const ListElement &element : listElements(row.value())) {
        const QStringList segments = element.path.split(u';');
        QString nodePath = row.metaPath();
        QStringList paths;
        for (const QString &segment : segments) {
            // Recorded before the segment is added, so paths holds each segment's parent: for
            // "Places;Rome" under K these are K and K;Places.
            paths << nodePath;
            nodePath += u';' + segment;
        }
        for (qsizetype level = segments.size() - 1; level >= 0; --level) {
            NewSettingsItem item = row;
            item.setValue(segments.at(level));
            item.setMetaPath(paths.at(level));
            item.setPathLessValue(element.path);
            item.setImplied(level != segments.size() - 1);
            // A removal marks the implied ancestors too, so only implied tells them from the
            // element itself. Ancestors shared by two elements appear once for each.
            item.setNuke(element.removal);
            items << item;
        }
    }
    return items;
}

} // namespace bulkitems
