#include "CropSettings.h"

#include "LocaleListFile.h"

#include <QDebug>
#include <QStringList>

#include <cmath>

namespace {

// printf's "%g": six significant digits, the shortest form, always the C locale.
QString number(double value)
{
    return QString::number(value, 'g', 6);
}

} // namespace

QString CropSettings::toString() const
{
    return name + u';' + number(size.width()) + u';' + number(size.height()) + u';' + number(double(dpi)) + u';'
           + (aspect ? QStringLiteral("Aspect") : QStringLiteral("Size"));
}

bool CropSettings::fromString(const QString &line)
{
    const QStringList parts = line.split(u';', Qt::SkipEmptyParts);
    if (parts.size() != 5)
        return false;
    // QString::toFloat reads the C locale whatever the user's, and answers 0 for no number. It
    // also reads "nan", "inf" and negative numbers, which a hand-edited file may hold and no crop
    // can use: such a line does not read.
    const float width = parts[1].toFloat(), height = parts[2].toFloat(), resolution = parts[3].toFloat();
    for (const float value : {width, height, resolution}) {
        if (!std::isfinite(value) || value < 0)
            return false;
    }
    name = parts[0];
    size = QSizeF(width, height);
    dpi = resolution;
    aspect = parts[4] == QLatin1String("Aspect");
    unit = aspect ? 0 : 1;
    return true;
}

bool CropSettings::nameFits(const QString &name)
{
    return !name.contains(u';');
}

namespace croppresets {

QString path()
{
    return localelist::path(QStringLiteral("cropsize.txt"));
}

bool read(const QString &path, QList<CropSettings> &presets)
{
    QStringList lines;
    if (!localelist::readLines(path, lines))
        return false;
    for (const QString &line : std::as_const(lines)) {
        CropSettings preset;
        if (preset.fromString(line))
            presets.append(preset);
        else
            qDebug() << "Error parsing line" << line << "in cropsize.txt";
    }
    return true;
}

bool write(const QString &path, const QList<CropSettings> &presets, QString &error)
{
    QStringList lines;
    for (const CropSettings &preset : presets)
        lines << preset.toString();
    return localelist::writeLines(path, lines, error);
}

} // namespace croppresets
