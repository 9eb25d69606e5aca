#include "FixedSizeData.h"

#include "CheckedSave.h"
#include "Globals.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <cmath>

namespace {

// A list of sizes is a few dozen lines; anything far bigger is not one.
constexpr qint64 kMaxListBytes = 1 << 20;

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
    return m_unit == Millimetres ? m_size : m_size * 25.4;
}

bool FixedSizeData::fromString(const QString &line)
{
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
    return QStringLiteral("%1|%2|%3|%4")
            .arg(m_name, m_unit == Millimetres ? QStringLiteral("mm") : QStringLiteral("in"),
                 QString::number(m_size.width(), 'g', 6), QString::number(m_size.height(), 'g', 6));
}

QString FixedSizeDataController::filePath()
{
    return globals->getUserHome().qstring() + QStringLiteral("/locale/")
            + Globals::nameForLanguage(globals->language()).qstring() + QStringLiteral("/printFixedSizes.txt");
}

bool FixedSizeDataController::loadData()
{
    m_list.clear();
    const QString path = filePath();
    if (!QFileInfo::exists(path))
        return false;
    QFile file(path);
    if (!QFileInfo(path).isFile() || file.size() > kMaxListBytes || !file.open(QIODevice::ReadOnly)) {
        qDebug("Couldn't open %s for reading", path.toLocal8Bit().constData());
        return false;
    }
    QTextStream in(&file);
    in.setEncoding(QStringConverter::Utf8);
    QString line;
    while (in.readLineInto(&line)) {
        if (line.trimmed().isEmpty())
            continue;
        FixedSizeData entry;
        if (entry.fromString(line))
            m_list.append(entry);
    }
    return true;
}

bool FixedSizeDataController::saveData(QString *error) const
{
    QString text;
    for (const FixedSizeData &entry : m_list)
        text += entry.toString() + u'\n';
    const QString path = filePath();
    QString reason;
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        reason = QStringLiteral("the folder could not be made");
    else if (checkedsave::writeWhole(path, text.toUtf8(), reason))
        return true;
    qDebug("Couldn't open %s for writing", path.toLocal8Bit().constData());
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
