/*
 * Turns lines of a text file into named print sizes and back. loadData passes each line to
 * fromString and keeps those that parse, in order; findByName searches that list, and saveData
 * writes it out through toString. Sizes stay in the unit they were given in; only sizeMM converts.
 */
#include "FixedSizeData.h"

#include "LocaleListFile.h"

#include <cmath>

namespace {

double numberOf(const QString &field)
{
    bool ok = false;
    const double value = field.toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0.0;
}

} // namespace

FixedSizeData::FixedSizeData(const QString &name, sizeUnits unit, double width, double height)
    : m_name(name), m_unit(unit), m_size(width, height)
{
}

void FixedSizeData::setSize(QSizeF size, sizeUnits unit)
{
    m_size = size;
    m_unit = unit;
}

QSizeF FixedSizeData::sizeMM() const
{
    // 2 by 3 inches give 50.8 by 76.2 mm.
    return m_unit == Millimetres ? m_size : m_size * 25.4;
}

bool FixedSizeData::fromString(const QString &line)
{
    // split keeps empty fields, so "A||2|3" has four and reads as inches. The count is checked
    // before the first assignment, which is what leaves the entry unchanged on failure.
    const QStringList fields = line.split(u'|');
    if (fields.size() < 4)
        return false;
    m_name = fields.at(0);
    m_unit = fields.at(1).simplified().toUpper() == QLatin1String("MM") ? Millimetres : Inches;
    m_size = QSizeF(numberOf(fields.at(2)), numberOf(fields.at(3)));
    return true;
}

QString FixedSizeData::toString() const
{
    // All four strings go in with one arg call, so a "%2" inside a name is not filled in. Six
    // significant digits turn 1234.567 into 1234.57.
    return QStringLiteral("%1|%2|%3|%4")
            .arg(m_name, m_unit == Millimetres ? QStringLiteral("mm") : QStringLiteral("in"),
                 QString::number(m_size.width(), 'g', 6), QString::number(m_size.height(), 'g', 6));
}

QString FixedSizeDataController::filePath()
{
    return localelist::path(QStringLiteral("printFixedSizes.txt"));
}

bool FixedSizeDataController::loadData()
{
    m_list.clear();
    QStringList lines;
    if (!localelist::readLines(filePath(), lines))
        return false;
    for (const QString &line : std::as_const(lines)) {
        FixedSizeData entry;
        if (entry.fromString(line))
            m_list.append(entry);
    }
    return true;
}

bool FixedSizeDataController::saveData(QString *error) const
{
    QStringList lines;
    for (const FixedSizeData &entry : m_list)
        lines << entry.toString();
    QString reason;
    if (localelist::writeLines(filePath(), lines, reason))
        return true;
    if (error)
        *error = reason;
    return false;
}

std::optional<FixedSizeData> FixedSizeDataController::findByName(const QString &name) const
{
    for (const FixedSizeData &entry : m_list) {
        if (entry.name() == name)
            return entry;
    }
    return std::nullopt;
}
