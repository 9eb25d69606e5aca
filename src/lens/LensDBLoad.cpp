// The reader of the lens profile folder: "profile.txt", the profile files it names (the profile
// text format of PTLens) and the per-maker lens-ID tables.

#include "LensDB.h"

#include <QFile>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Lines are read as the format's readers always read them: at most 254 bytes at a time, so the
// rest of a longer line arrives as a line of its own.
constexpr qint64 kLineBufferBytes = 255;

// Reads a profile file line by line. Reads of no more than one byte (a lone newline, a last
// line of one character) are skipped. A NUL byte ends a line's text, as in a C string.
class ProfileLineReader
{
public:
    explicit ProfileLineReader(QFile &file) : m_file(file) {}

    bool next(QByteArray &line)
    {
        char buffer[kLineBufferBytes];
        for (;;) {
            const qint64 read = m_file.readLine(buffer, kLineBufferBytes);
            if (read <= 0)
                return false;
            const size_t length = strnlen(buffer, size_t(read));
            if (length <= 1)
                continue;
            line = QByteArray(buffer, qsizetype(length));
            return true;
        }
    }

private:
    QFile &m_file;
};

// Walks the fields of a line the way strtok does: each field starts after any separators and
// ends at the next separator of the set given for it, which is consumed; the set may change from
// one field to the next.
class FieldCursor
{
public:
    explicit FieldCursor(const QByteArray &line) : m_line(line) {}

    // False when only separators (or nothing) are left.
    bool next(const char *separators, QByteArray &field)
    {
        const qsizetype size = m_line.size();
        const auto isSeparator = [&](char c) { return c != '\0' && std::strchr(separators, c) != nullptr; };
        while (m_pos < size && isSeparator(m_line[m_pos]))
            ++m_pos;
        if (m_pos >= size)
            return false;
        const qsizetype start = m_pos;
        while (m_pos < size && !isSeparator(m_line[m_pos]))
            ++m_pos;
        field = m_line.mid(start, m_pos - start);
        if (m_pos < size)
            ++m_pos;
        return true;
    }

private:
    QByteArray m_line;
    qsizetype m_pos = 0;
};

const char *const kKeySeparators = "\t\n:";
const char *const kWordSeparators = ":\t\n";
const char *const kNumberSeparators = ": \t\n";
const char *const kRestOfLine = "\n";
const char *const kUpToColon = ":";
const char *const kFileNameSeparators = " \t\n\r";
const char *const kNumberSpaces = " \t\n\r\v\f";

// A real in the C locale's syntax, with white space around it, as a finite 32-bit float. Texts
// that are no number, or whose value is no finite float, are refused: the caller takes its
// default.
bool readReal(const QByteArray &text, float &value)
{
    const QByteArray trimmed = text.trimmed();
    const char *first = trimmed.constData();
    const char *last = first + trimmed.size();
    if (first != last && *first == '+' && last - first > 1 && first[1] != '-')
        ++first;
    float parsed = 0.0f;
    const auto [end, error] = std::from_chars(first, last, parsed, std::chars_format::general);
    if (error != std::errc() || end != last || first == last || !std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}

// An integer in the C locale's syntax with the base taken from its prefix: "0x" hexadecimal, a
// leading "0" octal, else decimal.
bool readInteger(const QByteArray &text, qint32 &value)
{
    const QByteArray trimmed = text.trimmed();
    const char *first = trimmed.constData();
    const char *last = first + trimmed.size();
    bool negative = false;
    if (first != last && (*first == '+' || *first == '-')) {
        negative = *first == '-';
        ++first;
    }
    int base = 10;
    if (last - first > 2 && first[0] == '0' && (first[1] == 'x' || first[1] == 'X')) {
        base = 16;
        first += 2;
    } else if (last - first > 1 && first[0] == '0') {
        base = 8;
        ++first;
    }
    long long magnitude = 0;
    const auto [end, error] = std::from_chars(first, last, magnitude, base);
    if (error != std::errc() || end != last || first == last || magnitude < 0)
        return false;
    const long long signedValue = negative ? -magnitude : magnitude;
    if (signedValue < std::numeric_limits<qint32>::min() || signedValue > std::numeric_limits<qint32>::max())
        return false;
    value = qint32(signedValue);
    return true;
}

float realOr(const QByteArray &text, float fallback)
{
    float value = fallback;
    return readReal(text, value) ? value : fallback;
}

// A crop multiplier divides another: zero or a negative one would give infinite or mirrored
// coefficients, so it is taken as the default, as text that is no number is.
float positiveRealOr(const QByteArray &text, float fallback)
{
    const float value = realOr(text, fallback);
    return value > 0.0f ? value : fallback;
}

// One "cal_abc" row: focal length, a, b and c separated by white space; each number that is
// missing or does not read is 0.
Coefficients_tag calibrationRow(const QByteArray &text)
{
    float numbers[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    FieldCursor cursor(text);
    QByteArray token;
    for (float &number : numbers) {
        if (!cursor.next(kNumberSpaces, token))
            break;
        number = realOr(token, 0.0f);
    }
    Coefficients_tag row;
    row.focal = numbers[0];
    row.a = numbers[1];
    row.b = numbers[2];
    row.c = numbers[3];
    return row;
}

void readLensKey(const QByteArray &key, FieldCursor &cursor, LensNode_tag &lens)
{
    QByteArray value;
    if (strMatches(key, "skip")) {
        if (cursor.next(kWordSeparators, value))
            lens.skip = strMatches(value, "true");
    } else if (strMatches(key, "group")) {
        if (cursor.next(kWordSeparators, value))
            lens.group = value.trimmed();
    } else if (strMatches(key, "multiplier")) {
        if (cursor.next(kNumberSeparators, value))
            lens.multiplier = positiveRealOr(value, 1.0f);
    } else if (strMatches(key, "menu_lens")) {
        if (cursor.next(kRestOfLine, value) && !value.trimmed().isEmpty())
            lens.menuLens = value.trimmed();
    } else if (strMatches(key, "converter_factor")) {
        if (cursor.next(kNumberSeparators, value))
            lens.converterFactor = realOr(value, 1.0f);
    } else if (strMatches(key, "converter_detected")) {
        if (cursor.next(kNumberSeparators, value)) {
            qint32 detected = 0;
            lens.converterDetected = readInteger(value, detected) ? detected : 0;
        }
    } else if (strMatches(key, "cal_abc")) {
        if (cursor.next(kUpToColon, value)) {
            const Coefficients_tag row = calibrationRow(value);
            lens.calAbc.append(row);
            lens.minFocal = std::min(lens.minFocal, row.focal);
            lens.maxFocal = std::max(lens.maxFocal, row.focal);
        }
    } else if (strMatches(key, "aperture")) {
        if (cursor.next(kNumberSeparators, value))
            lens.aperture = realOr(value, 0.0f);
    } else if (strMatches(key, "calibrated")) {
        if (cursor.next(kWordSeparators, value))
            lens.calibrated = strMatches(value, "true");
    }
}

void readCameraKey(const QByteArray &key, FieldCursor &cursor, CameraNode_tag &camera)
{
    QByteArray value;
    if (strMatches(key, "skip")) {
        if (cursor.next(kWordSeparators, value))
            camera.skip = strMatches(value, "true");
    } else if (strMatches(key, "group")) {
        if (cursor.next(kUpToColon, value))
            camera.groups.append(value.trimmed());
    } else if (strMatches(key, "multiplier")) {
        if (cursor.next(kUpToColon, value))
            camera.multiplier = positiveRealOr(value, 1.0f);
    } else if (strMatches(key, "menu_make")) {
        if (cursor.next(kUpToColon, value))
            camera.menuMake = value.trimmed();
    } else if (strMatches(key, "menu_model")) {
        if (cursor.next(kRestOfLine, value))
            camera.menuModel = value.trimmed();
    }
}

// Reads the lines of a block into the record: true at its "end", false when the file ends first.
// Inside a block there is no comment rule and no nesting: a line that is no key of the block is
// skipped, "begin" lines included.
template <class Record, class ReadKey>
bool readBlock(ProfileLineReader &reader, Record &record, ReadKey readKey)
{
    QByteArray line;
    while (reader.next(line)) {
        FieldCursor cursor(line);
        QByteArray key;
        if (!cursor.next(kKeySeparators, key))
            continue;
        if (strMatches(key, "end"))
            return true;
        readKey(key, cursor, record);
    }
    return false;
}

// The working lens record at the start of a lens block. Its range starts wider than the
// record's own default, so that any row narrows it.
LensNode_tag freshLens()
{
    LensNode_tag lens;
    lens.minFocal = 1000000.0f;
    return lens;
}

struct LensIdFile
{
    const char *fileName;
    const char *duplicateLine;
};

// In the order of LensDB::LensIdTable.
const LensIdFile kLensIdFiles[] = {
    {"profile_canonlenstable.txt", "duplicate canon lens table id %s"},
    {"profile_nikonlenstable.txt", "duplicate nikon lens table id %s"},
    {"profile_pentaxlenstable.txt", "duplicate pentax lens table id %s"},
    {"profile_minoltalenstable.txt", "duplicate minolta lens table id %s"},
    {"profile_olympuslenstable.txt", "duplicate olympus lens table id %s"},
    {"profile_panasoniclenstable.txt", "duplicate panasonic lens table id %s"},
    {"profile_sonyemountlenstable.txt", "duplicate SonyEMountMap lens table id %s"},
};
static_assert(std::size(kLensIdFiles) == LensDB::kLensIdTableCount);

} // namespace

int LensDB::LoadLensProfiles(const MString &folder)
{
    const QString folderPath = folder.qstring();
    QFile index(folderPath + QStringLiteral("profile.txt"));
    if (!index.open(QIODevice::ReadOnly)) {
        qDebug("LensDB - Problems opening %s", qPrintable(index.fileName()));
        return -1;
    }
    LoadLensIDMap(folder);

    ProfileLineReader reader(index);
    QByteArray line;
    while (reader.next(line)) {
        FieldCursor cursor(line);
        QByteArray key;
        QByteArray name;
        if (!cursor.next(kKeySeparators, key) || !strMatches(key, "file") || !cursor.next(kFileNameSeparators, name))
            continue;
        readProfileFile(folderPath + QString::fromLocal8Bit(name));
    }
    return 0;
}

void LensDB::readProfileFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug("LensDB : Problems opening file %s", qPrintable(path));
        return;
    }
    ProfileLineReader reader(file);
    QByteArray line;
    while (reader.next(line)) {
        if (line.contains('#'))
            continue;
        FieldCursor cursor(line);
        QByteArray key;
        if (line.trimmed().isEmpty() || !cursor.next(kKeySeparators, key))
            continue;
        // A block the file ends in is dropped.
        if (strMatches(key, "begin lens")) {
            LensNode_tag lens = freshLens();
            if (readBlock(reader, lens, readLensKey) && !insertLens(lens))
                qDebug("LensDB - inserting lens failed");
        } else if (strMatches(key, "begin camera")) {
            CameraNode_tag camera;
            if (readBlock(reader, camera, readCameraKey) && !insertCamera(camera))
                qDebug("LensDB  inserting camera %s %s failed", camera.menuMake.constData(), camera.menuModel.constData());
        }
    }
}

bool LensDB::LoadLensIDMap(const MString &folder)
{
    for (int table = 0; table < kLensIdTableCount; ++table) {
        LensIdMap &map = lensIdMaps[table];
        map.clear();
        QFile file(folder.qstring() + QString::fromLatin1(kLensIdFiles[table].fileName));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        ProfileLineReader reader(file);
        QByteArray line;
        while (reader.next(line)) {
            // The id and the name stand as written, every '|' after the first included; the
            // line's end goes, a carriage return of a table saved with CR LF too.
            const qsizetype bar = line.indexOf('|');
            if (bar < 0)
                continue;
            QByteArray name = line.mid(bar + 1);
            if (name.endsWith('\n'))
                name.chop(1);
            if (name.endsWith('\r'))
                name.chop(1);
            const QByteArray id = line.left(bar);
            if (!map.try_emplace(id, name).second)
                qDebug(kLensIdFiles[table].duplicateLine, id.constData());
        }
    }
    return true;
}

bool LensDB::insertLens(LensNode_tag &lens)
{
    if (lens.skip)
        return false;
    if (lens.converterFactor != 1.0f && lens.converterDetected == 0) {
        if (!lens.calAbc.isEmpty()) {
            lens.minFocal = std::numeric_limits<float>::max();
            lens.maxFocal = std::numeric_limits<float>::lowest();
        }
        for (Coefficients_tag &row : lens.calAbc) {
            row.focal *= lens.converterFactor;
            lens.minFocal = std::min(lens.minFocal, row.focal);
            lens.maxFocal = std::max(lens.maxFocal, row.focal);
        }
        lens.converterDetected = 1;
    }
    if (lens.group.isEmpty())
        return false;
    LensNode_tag stored = lens;
    // The interpolation needs a row below every focal length inside the range, which rows in
    // ascending order always give; files may list them otherwise.
    std::stable_sort(stored.calAbc.begin(), stored.calAbc.end(),
                     [](const Coefficients_tag &x, const Coefficients_tag &y) { return x.focal < y.focal; });
    lenses.emplace(stored.group, std::move(stored));
    return true;
}

bool LensDB::insertCamera(const CameraNode_tag &camera)
{
    if (camera.menuModel.isEmpty() || camera.menuMake.isEmpty() || camera.skip || camera.groups.isEmpty())
        return false;
    return cameras.try_emplace(camera.menuMake + camera.menuModel, camera).second;
}
