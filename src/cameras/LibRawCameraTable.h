#pragma once

#include <QString>

#include <array>

// LibRaw's table of camera matrices (the XYZ-to-camera rows of dcraw's adobe_coeff), read by a
// camera's name without opening any file, and LibRaw's list of the cameras it supports.
//
// The table is looked up by name prefix, so that one entry serves a line of bodies LibRaw knows
// share a sensor ("E-M10" for the E-M10 and its Marks II and III); a body newer than this LibRaw
// ("E-M10MarkIV", "Z 6_3") then takes an older body's matrix without a word. A matrix therefore
// counts only for a camera that LibRaw's list names exactly: the name (maker and model as LibRaw
// normalises them, spaces and case aside) must be one of the list's, or one of the alternatives
// an entry of the list gives ("Panasonic DMC-ZS40, DMC-TZ60 / TZ61").
namespace librawcameras {

// Whether LibRaw lists the camera of its maker name ("Olympus") and normalised model
// ("E-M10 Mark II") among those it supports.
bool knowsCamera(const QString &maker, const QString &model);

// The matrix (XYZ under D65 to camera, row after row) of a camera named by its EXIF make and
// model ("Konica Minolta Camera, Inc.", "DiMAGE A2"), and the name it has in LibRaw's list
// ("Minolta DiMAGE A2"); false when the list does not name the camera or the table holds no
// matrix for it.
bool matrixFor(const QString &exifMake, const QString &exifModel, std::array<double, 9> &xyzToCamera, QString &camera);

} // namespace librawcameras
