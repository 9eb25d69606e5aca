// BrowseItem::FullDisplayName: the readable name of a browse item, from its name, its type and
// its ancestors', as the refinement panes show the values they lock.

#include "BrowseItem.h"
#include "BrowseModulator.h"

#include <QObject>
#include <QVariant>

namespace {

// The type is the one given by the parent's node, so this asks which branch the item is a value
// of.
bool isType(const BrowseItem &item, const char *type)
{
    return item.type().compare(QLatin1String(type), Qt::CaseInsensitive) == 0;
}

QString ratingName(const BrowseItem &item)
{
    if (item.name().compare(QLatin1String("Rating"), Qt::CaseInsensitive) == 0)
        return QObject::tr("Rating");
    if (item.name().contains(QLatin1String("Unrated")))
        return QObject::tr("Unrated");
    // A name that is no whole number gives 0 and reads "0 Stars".
    const int stars = item.name().toInt();
    return stars == 1 ? QObject::tr("%1 Star").arg(stars) : QObject::tr("%1 Stars").arg(stars);
}

QString labelName(const BrowseItem &item)
{
    if (item.name() == QLatin1String("Color Label"))
        return QObject::tr("Label");
    if (item.name() == QLatin1String("0"))
        return QObject::tr("Label: None");
    return QObject::tr("Label: %1")
        .arg(browseModulator().displayString(QVariant(item.name().toInt()), QStringLiteral("label")));
}

QString flagName(const BrowseItem &item)
{
    if (item.name() == QLatin1String("1"))
        return QObject::tr("Flag as Pick");
    if (item.name() == QLatin1String("2"))
        return QObject::tr("Flag as Reject");
    if (item.name() == QLatin1String("0"))
        return QObject::tr("No Flag");
    // Any other name, the top-level "Tag" item among them, reads as the field itself.
    return QObject::tr("Flag");
}

QString keywordName(const BrowseItem &item)
{
    // The chain of keyword items above and including this one, outermost first.
    QStringList chain;
    // The climb ends at the first item of another type, so the field above the outermost keyword
    // stays out of the chain.
    for (const BrowseItem *above = &item; above && above->type() == QLatin1String("KW"); above = above->parent())
        chain.prepend(above->name());
    QString name = QObject::tr("Keywords:");
    // Each name fills a pattern of its own, so a percent sign in a keyword is not taken for a
    // place marker. Dogs under Animals adds " Animals", then "; Dogs".
    for (qsizetype i = 0; i < chain.size(); ++i)
        name += (i == 0 ? QStringLiteral(" %1") : QStringLiteral("; %1")).arg(chain.at(i));
    return name;
}

QString dateName(const BrowseItem &item)
{
    // Hour, day, month and year, as far down as the item goes.
    QStringList parts;
    // Stops at the date field, whose type is EXIF. The item's own name comes first, so the hour 14
    // on May 12 2010 gives 14, 12, 5, 2010.
    for (const BrowseItem *above = &item; above && above->type() != QLatin1String("EXIF"); above = above->parent())
        parts << above->name();
    // Takes a position in parts, not a month number: the month moves back one place with each
    // level the item goes deeper.
    const auto month = [&](qsizetype part) { return MModulator::shortMonthName(parts.at(part).toInt()).qstring(); };
    QString date;
    switch (parts.size()) {
    case 1:
        date = parts.at(0);
        break;
    case 2:
        date = QStringLiteral("%1 %2").arg(month(0), parts.at(1));
        break;
    case 3:
        date = QStringLiteral("%1 %2 %3").arg(month(1), parts.at(0), parts.at(2));
        break;
    case 4:
        // For 14, 12, 5, 2010 this puts month, day and year in reading order and the hour last, as
        // a time.
        date = QStringLiteral("%1 %2 %3 %4")
                   .arg(month(2), parts.at(1), parts.at(3), MModulator::timeString(parts.at(0).toInt()).qstring());
        break;
    // No parts, or more than four, leave the date empty after its label.
    default:
        break;
    }
    return QObject::tr("Date: ") + date;
}

QString fieldValueName(const BrowseItem &item)
{
    const MModulator &modulator = browseModulator();
    const QString own = modulator.displayString(MString(item.name())).qstring();
    // Looks for the nearest item that is itself a field, however many levels lie between. A
    // field's own name matches nothing above it and comes back alone.
    for (const BrowseItem *above = item.parent(); above; above = above->parent()) {
        if (above->type() == QLatin1String("EXIF")) {
            // A field name the modulator knows no tag for gives no rule to format the value by, so
            // the value's name stands alone.
            if (modulator.getTag(MString(above->name())) == -1)
                return own;
            return modulator.displayString(MString(above->name())).qstring() + QLatin1String(": ")
                   + modulator.displayString(QVariant(item.name()), above->name());
        }
        if (above->type() == QLatin1String("IPTC"))
            return modulator.displayString(MString(above->name())).qstring() + QLatin1String(": ")
                   + modulator.displayString(MString(item.name())).qstring();
    }
    return own;
}

} // namespace

// The first match decides. Top-level items have no type, so the label and flag fields are
// recognised by name.
QString BrowseItem::FullDisplayName() const
{
    if (isType(*this, "RATING"))
        return ratingName(*this);
    if (isType(*this, "LABEL") || m_name.compare(QLatin1String("Color Label"), Qt::CaseInsensitive) == 0)
        return labelName(*this);
    if (isType(*this, "TAG") || m_name == QLatin1String("Tag"))
        return flagName(*this);
    if (isType(*this, "KW"))
        return keywordName(*this);
    if (m_type == QLatin1String("DATETIME"))
        return dateName(*this);
    return fieldValueName(*this);
}
