#include "CropSettings.h"

#include "CheckedSave.h"
#include "Globals.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTextStream>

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
    const QString home = globals ? globals->getUserHome().qstring() : QDir::homePath();
    const int language = globals ? globals->language() : 0;
    return home + QStringLiteral("/locale/") + Globals::nameForLanguage(language).qstring() + QStringLiteral("/cropsize.txt");
}

bool read(const QString &path, QList<CropSettings> &presets)
{
    if (!QFileInfo::exists(path))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qDebug("Couldn't open %s for reading", path.toLocal8Bit().constData());
        return false;
    }
    QTextStream in(&file);
    in.setEncoding(QStringConverter::Utf8);
    QString line;
    while (in.readLineInto(&line)) {
        if (line.simplified().isEmpty())
            continue;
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
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        error = QStringLiteral("the folder %1 could not be made").arg(folder);
        return false;
    }
    QByteArray bytes;
    for (const CropSettings &preset : presets)
        bytes += preset.toString().toUtf8() + '\n';
    if (checkedsave::writeWhole(path, bytes, error))
        return true;
    qDebug("Couldn't open %s for writing", path.toLocal8Bit().constData());
    return false;
}

} // namespace croppresets
