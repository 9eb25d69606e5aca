/*
 * Writes and reads the five-level noise profile files and builds and parses their names. The
 * whole-file reader and the single-level reader share the helpers for the magic, a record's head
 * and its bytes, which must be called in that order because each continues where the stream
 * stands. They differ in how they fail: the whole-file reader throws on bad content, while the
 * single-level reader answers with an empty array and throws only when the file cannot be opened.
 */
#include "NoiseProfileContainer.h"

#include "CheckedSave.h"
#include "MError.h"

#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

void openForReading(QFile &file)
{
    if (!file.open(QIODevice::ReadOnly))
        THROW_MERROR(QStringLiteral("Cannot open the noise profile container %1: %2").arg(file.fileName(), file.errorString()),
                     MError::eFileOpen);
}

struct ContainerRecord {
    quint8 level = 0;
    quint32 size = 0;
};

// Reads a record's level and size; false when the file ends first.
bool readRecordHead(QDataStream &stream, ContainerRecord &record)
{
    // A stream that has run out stays in its error state, so one status test covers both fields.
    stream >> record.level >> record.size;
    return stream.status() == QDataStream::Ok;
}

// The record's bytes, once its size is known to fit in what is left of the file.
bool readRecordBytes(QFile &file, QDataStream &stream, quint32 size, QByteArray &bytes)
{
    // The stream reads straight from the file, so bytesAvailable() counts what follows the
    // record's head. The INT_MAX test comes first because readRawData takes its length as an int.
    if (size > quint32(INT_MAX) || qint64(size) > file.bytesAvailable())
        return false;
    bytes = QByteArray(qsizetype(size), Qt::Uninitialized);
    return stream.readRawData(bytes.data(), int(size)) == int(size);
}

bool hasMagic(QDataStream &stream)
{
    qint32 magic = 0;
    stream >> magic;
    return stream.status() == QDataStream::Ok && magic == NoiseProfileContainer::Magic;
}

} // namespace

void writeNoiseProfileContainer(const QString &path, const NoiseProfileContainer &container)
{
    // Tested before the file is opened. The whole-file reader refuses records of size 0, so a
    // container with an empty level could not be read back.
    for (int level = 0; level < NoiseProfileContainer::LevelCount; ++level)
        if (container.levels[level].isEmpty())
            THROW_MERROR(QStringLiteral("The noise profile container %1 has no profile for level %2").arg(path).arg(level),
                         MError::eMissingProfile);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        THROW_MERROR(QStringLiteral("Cannot write the noise profile container %1: %2").arg(path, file.errorString()),
                     MError::eFileOpen);
    QDataStream stream(&file);
    stream << NoiseProfileContainer::Magic;
    for (int level = 0; level < NoiseProfileContainer::LevelCount; ++level) {
        const QByteArray &bytes = container.levels[level];
        stream << quint8(level);
        // writeBytes puts the size in front of the bytes as a quint32, which is the size
        // readRecordHead expects. Five streams of 100 bytes make a file of 4 + 5 x (1 + 4 + 100) =
        // 529 bytes.
        stream.writeBytes(bytes.constData(), uint(bytes.size()));
    }
    QString error;
    if (stream.status() != QDataStream::Ok) {
        // The message is fetched before the write is cancelled, so it still describes the failed
        // write.
        error = file.errorString();
        file.cancelWriting();
    } else if (checkedsave::commit(file, error)) {
        return;
    }
    THROW_MERROR(QStringLiteral("Cannot write the noise profile container %1: %2").arg(path, error), MError::eFileOpen);
}

NoiseProfileContainer readNoiseProfileContainer(const QString &path)
{
    QFile file(path);
    openForReading(file);
    const auto reject = [&](const QString &why) {
        THROW_MERROR(QStringLiteral("Not a valid noise profile container %1: %2").arg(path, why), MError::eFileRead);
    };
    QDataStream stream(&file);
    if (!hasMagic(stream))
        reject(QStringLiteral("unknown version"));
    NoiseProfileContainer container;
    container.name = QFileInfo(path).fileName();
    for (int i = 0; i < NoiseProfileContainer::LevelCount; ++i) {
        ContainerRecord record;
        if (!readRecordHead(stream, record))
            reject(QStringLiteral("the file ends early"));
        // The level is checked before it serves as an index into levels below.
        if (record.level >= NoiseProfileContainer::LevelCount || record.size == 0)
            reject(QStringLiteral("record %1 has level %2 and %3 bytes").arg(i).arg(record.level).arg(record.size));
        if (!readRecordBytes(file, stream, record.size, container.levels[record.level]))
            reject(QStringLiteral("the file ends early"));
    }
    // Exactly five records are read for five levels, so a level met twice leaves another one empty
    // and the file is rejected here.
    for (int level = 0; level < NoiseProfileContainer::LevelCount; ++level)
        if (container.levels[level].isEmpty())
            reject(QStringLiteral("no profile for level %1").arg(level));
    return container;
}

QByteArray readNoiseProfileLevel(const QString &path, int level)
{
    QFile file(path);
    openForReading(file);
    QDataStream stream(&file);
    if (!hasMagic(stream))
        return {};
    for (int i = 0; i < NoiseProfileContainer::LevelCount; ++i) {
        ContainerRecord record;
        if (!readRecordHead(stream, record))
            return {};
        if (record.size == 0)
            continue;
        if (record.level == level) {
            QByteArray bytes;
            return readRecordBytes(file, stream, record.size, bytes) ? bytes : QByteArray();
        }
        // A size above INT_MAX is cut to INT_MAX for the call, so the count skipped can never
        // equal it and the search ends, just as it does when the file is too short.
        if (stream.skipRawData(int(std::min<quint32>(record.size, INT_MAX))) != qint64(record.size))
            return {};
    }
    return {};
}

QString noiseProfileContainerName(const QString &profileKey, int iso, double whiteBalanceKelvin)
{
    // 4000 K lies 1000 from 3000 and 1500 from 5500, so it gives 'i'. The comparison is strict, so
    // a tie gives 's'.
    const bool incandescent = std::abs(whiteBalanceKelvin - 3000.0) < std::abs(whiteBalanceKelvin - 5500.0);
    return QStringLiteral("%1_iso%2_wb%3.mzp").arg(profileKey).arg(iso).arg(incandescent ? QLatin1Char('i') : QLatin1Char('s'));
}

std::optional<NoiseProfileContainerKey> noiseProfileContainerKey(const QString &name)
{
    const qsizetype isoAt = name.lastIndexOf(QLatin1String("_iso"));
    const qsizetype wbAt = name.lastIndexOf(QLatin1String("_wb"));
    // The 4 and the 3 are the lengths of "_iso" and "_wb". In "k_iso400_wbi.mzp" isoAt is 1 and
    // wbAt is 8, so the digits are the three characters from 5 and the letter is at 11. The last
    // test makes sure that a letter follows "_wb".
    if (isoAt < 0 || wbAt < isoAt + 4 || wbAt + 3 >= name.size())
        return std::nullopt;
    const QString digits = name.mid(isoAt + 4, wbAt - isoAt - 4);
    bool ok = false;
    const int iso = digits.toInt(&ok);
    // toInt also accepts a sign and surrounding spaces, so the digits are checked one by one;
    // "+400" is refused. A number too large for int leaves ok false.
    if (!ok || digits.isEmpty() || !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c.isDigit(); }))
        return std::nullopt;
    return NoiseProfileContainerKey{iso, name.at(wbAt + 3)};
}
