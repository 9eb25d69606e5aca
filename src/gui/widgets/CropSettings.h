#pragma once

#include <QList>
#include <QSizeF>
#include <QString>

// One crop preset: a named aspect ratio (2 by 3) or an exact pixel size (800 by 800), shared by
// the crop panel, its fit, the preset dialog and the crop sizes of the preferences. Its one-line
// text form "name;width;height;dpi;Aspect|Size" is what the presets file holds and what the
// panel's presets combo carries as item data. A plain value.
struct CropSettings
{
    QString name;
    // The two terms of the ratio for an aspect preset, pixels for a pixel preset.
    QSizeF size{0, 0};
    // Pixels per unit of the two terms.
    float dpi = 300;
    bool aspect = true;
    // 0 for aspect units, 1 for pixels; follows the mode whenever a text form is read.
    int unit = 0;

    // Width or height not above 0: a free crop ("Custom"), or no ratio at all.
    bool sizeIsEmpty() const { return !(size.width() > 0) || !(size.height() > 0); }

    // The text form; numbers as printf's "%g" writes them in the C locale (2.50 as 2.5,
    // 266.666672 as 266.667).
    QString toString() const;
    // Reads a text form; false, with the record unchanged, unless it holds exactly five
    // non-empty ";"-separated parts. A number that does not read counts as 0.
    bool fromString(const QString &line);

    // Whether a name can stand in a text form: one holding ";" splits into more parts and
    // would not read back.
    static bool nameFits(const QString &name);
};

// The per-language presets file, "locale/<language>/cropsize.txt" of the user home.
namespace croppresets {

// The file of the current interface language ("en" when the language is unknown).
QString path();

// The presets of the file in order. False, with nothing read, when the file is missing or
// cannot be opened; a line that does not read is logged and left out, a blank line skipped.
bool read(const QString &path, QList<CropSettings> &presets);

// Writes the presets' text forms, one a line, as UTF-8 through a save file, making the folder
// when it is missing. On failure the old file stays whole and error says why.
bool write(const QString &path, const QList<CropSettings> &presets, QString &error);

} // namespace croppresets
