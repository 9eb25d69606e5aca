#pragma once

// Test helpers of the lens layer: camera and lens records made in code, and the database's
// fixture folder.

#include "LensDB.h"

#include "QtPrinters.h"
#include "TestSupport.h"

#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <initializer_list>

namespace lumoratest {

inline CameraNode_tag makeCamera(const char *make, const char *model, float multiplier,
                                 std::initializer_list<const char *> groups)
{
    CameraNode_tag camera;
    camera.menuMake = make;
    camera.menuModel = model;
    camera.multiplier = multiplier;
    for (const char *group : groups)
        camera.groups.append(group);
    return camera;
}

// A lens with its rows in the order given; the range follows from them as the reader sets it.
inline LensNode_tag makeLens(const char *group, const char *name, float multiplier,
                             std::initializer_list<Coefficients_tag> rows, float aperture = 0.0f)
{
    LensNode_tag lens;
    lens.group = group;
    lens.menuLens = name;
    lens.multiplier = multiplier;
    lens.aperture = aperture;
    lens.minFocal = 1000000.0f;
    for (const Coefficients_tag &row : rows) {
        lens.calAbc.append(row);
        lens.minFocal = std::min(lens.minFocal, row.focal);
        lens.maxFocal = std::max(lens.maxFocal, row.focal);
    }
    return lens;
}

inline Coefficients_tag calibrationRow(float focal, float a, float b, float c)
{
    Coefficients_tag row;
    row.focal = focal;
    row.a = a;
    row.b = b;
    row.c = c;
    return row;
}

// The loader's fixture folder, with the separator its file names are appended to.
inline QString lensFixtureFolder()
{
    return dataFile(QStringLiteral("lens/folder/"));
}

// A temporary folder as the database takes folders: with the separator file names are appended to.
inline QString profileFolder(const QTemporaryDir &dir)
{
    return dir.path() + u'/';
}

// Writes the lens-ID table of a maker ("canon", "nikon", "sonyemount", ...) into the folder.
inline void writeLensIdTable(const QString &folder, const char *maker, const QByteArray &lines)
{
    writeBytes(folder + QStringLiteral("profile_%1lenstable.txt").arg(QLatin1String(maker)), lines);
}

} // namespace lumoratest
