#pragma once

#include <QByteArray>
#include <QChar>
#include <QString>

#include <optional>

// A noise profile container (".mzp"): one noise profile stream for each mip level 0 .. 4 of an
// image, all for one camera model, ISO speed and kind of white balance. The raw reader loads
// all five levels of an image's container; the noise engine's set-up of one mip level takes the
// stream of its level only. Built-in containers are resources (":/profiles/quietrix/..."); the
// program writes containers when it profiles images or test charts.
//
// The file, big-endian as QDataStream writes it: the magic 20060209 (qint32), then five records
// in level order, each the level (quint8), the stream's size (quint32, above 0) and its bytes.
// Nothing else: no name, count or checksum. Containers come from outside, so every size is
// checked against the bytes left in the file before anything is allocated for it.
struct NoiseProfileContainer {
    static constexpr int LevelCount = 5;
    static constexpr qint32 Magic = 20060209;

    // The file name, for messages and look-ups.
    QString name;
    // The profile stream of each mip level, as the engine's profile save to memory gives it.
    QByteArray levels[LevelCount];
};

// Writes the container under exactly this path through QSaveFile, so a failed write keeps any
// old file. Throws MError: eMissingProfile when a level has no stream (nothing is written),
// eFileOpen when the file cannot be written.
void writeNoiseProfileContainer(const QString &path, const NoiseProfileContainer &container);

// Reads all five levels. Records may come in any order and a level met twice keeps its later
// record, but the file must end up with every level. Throws MError: eFileOpen when the file
// cannot be opened, eFileRead when it is no container (magic), a record has a level above 4 or
// no bytes, a level is missing, or the file ends early.
NoiseProfileContainer readNoiseProfileContainer(const QString &path);

// The stream of one level: the first record of that level among the first five, records of
// other levels and empty ones passed over. Empty when the file is no container, holds no such
// level or ends early. Throws MError eFileOpen when the file cannot be opened.
QByteArray readNoiseProfileLevel(const QString &path, int level);

// The container name for a camera's profile key, an ISO speed and the white-balance colour
// temperature as shot: "<key>_iso<iso>_wbi.mzp" when the temperature is nearer 3000 K than
// 5500 K (incandescent), "_wbs.mzp" otherwise (4250 K counts as sunlight).
QString noiseProfileContainerName(const QString &profileKey, int iso, double whiteBalanceKelvin);

// What a container's name says, for finding a near match: the ISO speed (the digits between
// the last "_iso" and the last "_wb") and the white-balance kind (the letter after the last
// "_wb": 'i' or 's'). Nothing for a name that does not have that form.
struct NoiseProfileContainerKey {
    int iso = 0;
    QChar whiteBalance;
};
std::optional<NoiseProfileContainerKey> noiseProfileContainerKey(const QString &name);
