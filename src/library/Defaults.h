#pragma once

#include "AssetPtr.h"
#include "DbID.h"
#include "MString.h"

#include <QList>
#include <QMap>

class CameraReader;
class CameraReaderAsset;
class Settings;

// The default settings that new versions start from: one XMP file per kind of image in the
// user's defaults folder (Globals::getDefaultsPath()): "DefaultRendered.xmp" for rendered files,
// "DefaultRaw.xmp" for raw files, and "DefaultRaw" + camera name + ".xmp" for the raw files of
// one camera model. Every caller resolves one image's file in the same order: for a raw image the
// camera's file when it exists, else "DefaultRaw.xmp"; for a rendered one "DefaultRendered.xmp";
// a chosen file that is missing or does not load means the factory defaults.
//
// Failures are logged and answered; nothing is shown to the user here.

// The file name for the image of the reader asset: rendered, or raw (per camera with the flag).
// Empty when the asset has no reader. Blocks until the reader asset has run; does not look at
// the disk.
MString defaultsName(const AssetPtr<CameraReaderAsset> &reader, bool perCamera);
// The same for a reader of the image's own (set up or not: only its kind and camera name count),
// on any thread.
MString defaultsName(const CameraReader &reader, bool perCamera);

// The file names of many versions at once, in the same order as for one image, from the
// catalogues' rows: "DefaultRendered.xmp" for a master read by the JPEG or TIFF reader; for every
// other master the camera's file ("DefaultRaw" + camera name + ".xmp", the camera name built from
// the version's EXIF make and model Browse rows as the camera reader builds it) when it exists,
// else "DefaultRaw.xmp". A version without a model or make row has no camera name and gets
// "DefaultRaw.xmp". Versions without a live row get no entry. Catalogue by catalogue in ascending
// order, on the calling thread's read connection. False when a query failed (logged); the names
// found before stay in the map.
bool defaultsNames(const QList<DbID> &versions, QMap<DbID, MString> &names);

// Whether the defaults folder holds a file or folder of that name.
bool defaultsExists(const MString &name);

// Reads the file into the settings (which should hold a main layer) and completes their main
// layer with the factory defaults. 0: read (also a file without settings, which leaves the
// factory defaults); 1: its settings could not be imported (the caller discards the object);
// -1: no settings object, or the file is missing, unreadable or empty.
int loadDefaults(Settings *settings, const MString &name);

// Writes the settings' packet text (Settings::writeToString) as UTF-8 into the named file of the
// defaults folder, through a complete, synced copy that replaces the file only once whole, so a
// failed write keeps an older file as it was. The folder is made when missing. 0: written; -1: no
// settings, settings that give no text, or a folder or file that cannot be made.
int saveDefaults(Settings *settings, const MString &name);
