#include "JNoiseProfileStream.h"

#include "JByteStream.h"
#include "JEx.h"
#include "JMemDevice.h"
#include "JNoiseFilterSettings.h"
#include "JNoiseProfile.h"
#include "JPixel.h"
#include "QtlessDataStream.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <fcntl.h>

using qtless::QDataStream;
using qtless::QObject;
using qtless::QString;

namespace {

// The type tags of the header records.
enum FieldTag : std::int32_t { StringTag = 0, IntTag = 1, FloatTag = 2 };

constexpr std::int32_t kFieldCount = 17;
// The smallest header record (id, tag, flag and a four-byte value) and a stored sample.
constexpr unsigned kSmallestRecordBytes = 12;
constexpr unsigned kSampleBytes = 18 * 4;

constexpr std::uint32_t kV1Magic = 0x00CA149A;
constexpr int kV1GridSize = 512;

// Calls visit(id, element name, field, type tag, name table or null) for the seventeen header
// fields in id order. megapixels is an integer field whose record carries the float tag.
template <typename Header, typename Visit>
void visitFields(Header &h, Visit &&visit)
{
    visit(0, "maker", h.maker, StringTag, nullptr);
    visit(1, "model", h.model, StringTag, nullptr);
    visit(2, "film", h.film, StringTag, nullptr);
    visit(3, "iso", h.iso, IntTag, nullptr);
    visit(4, "multisampling", h.multisampling, IntTag, nullptr);
    visit(5, "shutterspeed", h.shutterspeed, FloatTag, nullptr);
    visit(6, "exposurecomp", h.exposurecomp, FloatTag, nullptr);
    visit(7, "megapixels", h.megapixels, FloatTag, nullptr);
    visit(8, "quality", h.quality, IntTag, &JNoiseProfileHdr::qualityNames);
    visit(9, "sharpness", h.sharpness, IntTag, &JNoiseProfileHdr::hiLoNames);
    visit(10, "illuminant", h.illuminant, IntTag, &JNoiseProfileHdr::illumNames);
    visit(11, "contrast", h.contrast, IntTag, &JNoiseProfileHdr::hiLoNames);
    visit(12, "saturation", h.saturation, IntTag, &JNoiseProfileHdr::hiLoNames);
    visit(13, "temperature", h.temperature, FloatTag, nullptr);
    visit(14, "colorspace", h.colorspace, StringTag, nullptr);
    visit(15, "author", h.author, StringTag, nullptr);
    visit(16, "comment", h.comment, StringTag, nullptr);
}

QString fieldText(const QString &value, const JEnumNameList *)
{
    return escape(value);
}

QString fieldText(int value, const JEnumNameList *names)
{
    return names ? escape(JEnumNames::lookupName(value, *names, "???")) : QString::number(value);
}

QString fieldText(float value, const JEnumNameList *)
{
    return QString::number(double(value));
}

// The values of a field's own type, as stored.
void writeValue(QDataStream &stream, const QString &value)
{
    stream << value;
}
void writeValue(QDataStream &stream, int value)
{
    stream << std::int32_t(value);
}
void writeValue(QDataStream &stream, float value)
{
    stream << value;
}
void writeAbsentValue(QDataStream &stream, const JMetaField<QString> &)
{
    // One NUL, as a C string "" is stored.
    stream << "";
}
template <typename T>
void writeAbsentValue(QDataStream &stream, const JMetaField<T> &)
{
    writeValue(stream, T{});
}

void readValue(QDataStream &stream, QString &value)
{
    stream >> value;
}
void readValue(QDataStream &stream, int &value)
{
    std::int32_t v;
    stream >> v;
    value = v;
}
void readValue(QDataStream &stream, float &value)
{
    stream >> value;
}

// Reads a field's value and, when flag is non-zero, sets the field; otherwise the field becomes
// absent and keeps its value.
template <typename T>
void readFlaggedField(QDataStream &stream, JMetaField<T> &field, std::int32_t flag)
{
    T value{};
    readValue(stream, value);
    if (flag != 0)
        field.set(value);
    else
        field.present = false;
}

template <typename T>
void readBareField(QDataStream &stream, JMetaField<T> &field)
{
    T value{};
    readValue(stream, value);
    field.set(value);
}

void skipValue(QDataStream &stream, std::int32_t tag)
{
    if (tag == IntTag || tag == FloatTag) {
        std::int32_t ignored;
        stream >> ignored;
    } else if (tag == StringTag) {
        QString ignored;
        stream >> ignored;
    }
}

} // namespace

QString escape(const QString &text)
{
    QString out;
    out.reserve(unsigned(text.length()));
    for (int i = 0; i < text.length(); ++i) {
        switch (const char c = text.at(i)) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += c; break;
        }
    }
    return out;
}

void writeTextHeader(QDataStream &stream, const JNoiseProfileHdr &header)
{
    QString text;
    text.reserve(2048);
    text += "\n\n<!-- Automatically generated. DO NOT EDIT. -->\n";
    text += "<profilehdr version=\"";
    text += TxtVersion;
    text += "\">\n";
    visitFields(header, [&](int id, const char *name, const auto &field, FieldTag, const JEnumNameList *names) {
        if (!field.present)
            return;
        text += "  <";
        text += name;
        text += ">";
        text += fieldText(field.value, names);
        text += "</";
        text += name;
        text += ">";
        // The last element runs straight into the closing lines.
        if (id != kFieldCount - 1)
            text += "\n";
    });
    text += "\n</profilehdr>\n";
    stream.writeBytes(text.utf8(), unsigned(text.length()));
}

QDataStream &operator<<(QDataStream &stream, const JNoiseProfileHdr &header)
{
    stream << kFieldCount;
    visitFields(header, [&](int id, const char *, const auto &field, FieldTag tag, const JEnumNameList *) {
        stream << std::int32_t(id) << std::int32_t(tag) << std::int32_t(field.present ? 1 : 0);
        if (field.present)
            writeValue(stream, field.value);
        else
            writeAbsentValue(stream, field);
    });
    return stream;
}

void readBinHeader3(QDataStream &stream, JNoiseProfileHdr &header)
{
    std::int32_t count;
    stream >> count;
    if (count > 0)
        stream.requireBytes(std::uint64_t(count) * kSmallestRecordBytes);
    for (std::int32_t i = 0; i < count; ++i) {
        std::int32_t id, tag, flag;
        stream >> id >> tag >> flag;
        if (id < 0 || id >= kFieldCount) {
            skipValue(stream, tag);
            continue;
        }
        // The field's own type decides what is read, whatever the tag says.
        visitFields(header, [&](int fieldId, const char *, auto &field, FieldTag, const JEnumNameList *) {
            if (fieldId == id)
                readFlaggedField(stream, field, flag);
        });
    }
}

void readBinHeader2(QDataStream &stream, JNoiseProfileHdr &header)
{
    visitFields(header, [&](int id, const char *, auto &field, FieldTag, const JEnumNameList *) {
        if (id == 6)
            return;
        std::int32_t flag;
        stream >> flag;
        readFlaggedField(stream, field, flag);
    });
    header.exposurecomp.set(0.0f);
}

void readBinHeader1(QDataStream &stream, JNoiseProfileHdr &header)
{
    readBareField(stream, header.maker);
    readBareField(stream, header.model);
    readBareField(stream, header.film);
    readBareField(stream, header.iso);
    readBareField(stream, header.multisampling);
    std::int32_t ignoredNumber;
    stream >> ignoredNumber;
    readBareField(stream, header.megapixels);
    readBareField(stream, header.quality);
    readBareField(stream, header.sharpness);
    readBareField(stream, header.illuminant);
    readBareField(stream, header.contrast);
    readBareField(stream, header.saturation);
    readBareField(stream, header.colorspace);
    readBareField(stream, header.author);
    QString ignoredText;
    stream >> ignoredText;
    readBareField(stream, header.comment);
    header.exposurecomp.set(0.0f);
}

QDataStream &operator<<(QDataStream &stream, const JNoiseSample &sample)
{
    stream << sample.lab.L << sample.lab.a << sample.lab.b;
    for (int c = 0; c < 3; ++c)
        for (int level = 0; level < 5; ++level)
            stream << sample.noise[c][level];
    return stream;
}

QDataStream &operator>>(QDataStream &stream, JNoiseSample &sample)
{
    stream >> sample.lab.L >> sample.lab.a >> sample.lab.b;
    sample.lab.toRGB(sample.rgb[0], sample.rgb[1], sample.rgb[2]);
    sample.lab.toYCrCb(sample.ycrcb[0], sample.ycrcb[1], sample.ycrcb[2]);
    for (int c = 0; c < 3; ++c)
        for (int level = 0; level < 5; ++level)
            stream >> sample.noise[c][level];
    return stream;
}

QDataStream &operator<<(QDataStream &stream, const JNoiseProfile &profile)
{
    stream << std::uint32_t(kProfileVersion4) << std::uint32_t(kProfileRevision);
    writeTextHeader(stream, profile.header());
    stream << profile.header();
    stream << std::uint32_t(profile.sampleCount());
    for (int i = 0; i < profile.sampleCount(); ++i)
        stream << profile.getSample(i);
    stream << *profile.settings();
    return stream;
}

QDataStream &operator>>(QDataStream &stream, JNoiseProfile &profile)
{
    profile.reset();
    std::uint32_t version, revision;
    stream >> version >> revision;
    if (version != kProfileVersion2 && version != kProfileVersion3 && version != kProfileVersion4)
        throw JEx(QObject::tr("Invalid version or corrupted noise profile"));
    if (version != kProfileVersion2) {
        // The text header is for people: read past it.
        char *text = nullptr;
        unsigned length = 0;
        stream.readBytes(text, length);
        delete[] text;
    }
    JNoiseProfileHdr header;
    if (version == kProfileVersion2)
        readBinHeader1(stream, header);
    else if (version == kProfileVersion3)
        readBinHeader2(stream, header);
    else
        readBinHeader3(stream, header);
    profile.header() = header;

    std::uint32_t count;
    stream >> count;
    stream.requireBytes(std::uint64_t(count) * kSampleBytes);
    for (std::uint32_t i = 0; i < count; ++i) {
        JNoiseSample sample;
        stream >> sample;
        profile.addSample(sample);
    }
    stream >> *profile.settings();
    profile.buildProfile();
    return stream;
}

void setCMapColor(JNoiseSample &sample, int i)
{
    sample.ycrcb[0] = float((i >> 6) & 7) * 0.125f + 0.0625f;
    sample.ycrcb[1] = float((i >> 3) & 7) * 0.125f + 0.0625f;
    sample.ycrcb[2] = float(i & 7) * 0.125f + 0.0625f;
    JPixel pixel;
    pixel.fromYCrCb(sample.ycrcb[0], sample.ycrcb[1], sample.ycrcb[2]);
    sample.lab.fromPixel(pixel);
    sample.lab.toRGB(sample.rgb[0], sample.rgb[1], sample.rgb[2]);
}

void loadV1Channel(JByteStream &stream, JNoiseSample *grid, JImageLib::YCrCbIndex channel)
{
    const auto notVersion1 = [] { return JEx("Not a valid Version 1 profile"); };
    if (stream.getu32() != kV1Magic)
        throw notVersion1();
    float reference[3];
    for (float &value : reference)
        value = stream.getf32();
    // A channel has five levels: fewer decay values extend the last, none or more than five
    // make no sense.
    const std::int32_t n = stream.get32();
    if (n < 1 || n > 5)
        throw notVersion1();
    float decay[5];
    for (int k = 0; k < n; ++k)
        decay[k] = stream.getf32();
    for (int k = n; k < 5; ++k)
        decay[k] = decay[n - 1] * 0.5f;
    const std::int32_t pairs = stream.get32();
    if (pairs > 0) {
        if (std::uint64_t(pairs) * 8 > stream.bytesLeft())
            throw JEx(QObject::tr("Unexpected end of file"));
        for (std::int64_t k = 0; k < std::int64_t(pairs) * 2; ++k)
            stream.getf32();
    }
    for (int i = 0; i < kV1GridSize; ++i)
        grid[i].noise[channel][0] = stream.getf32();

    // The cell nearest to the reference colour; the first of equally near cells.
    int nearest = 0;
    float nearestDistance = 1e38f;
    for (int i = 0; i < kV1GridSize; ++i) {
        const float dy = grid[i].ycrcb[0] - reference[0];
        const float dcr = grid[i].ycrcb[1] - reference[1];
        const float dcb = grid[i].ycrcb[2] - reference[2];
        const float distance = dy * dy + dcr * dcr + dcb * dcb;
        if (distance < nearestDistance) {
            nearest = i;
            nearestDistance = distance;
        }
    }
    // The decay values are the reference cell's noise per level; every cell scales them by its
    // level-0 noise relative to that cell's.
    const float referenceNoise = grid[nearest].noise[channel][0];
    for (int i = 0; i < kV1GridSize; ++i) {
        const float ratio = grid[i].noise[channel][0] / referenceNoise;
        for (int level = 0; level < 5; ++level)
            grid[i].noise[channel][level] = ratio * decay[level];
    }
}

void JNoiseProfile::loadV1(JByteStream &stream)
{
    // The grid's colours are the same every time: made once, since every load from memory or
    // file tries this form first.
    static const std::vector<JNoiseSample> colours = [] {
        std::vector<JNoiseSample> samples(kV1GridSize);
        for (int i = 0; i < kV1GridSize; ++i)
            setCMapColor(samples[std::size_t(i)], i);
        return samples;
    }();
    std::vector<JNoiseSample> grid = colours;
    loadV1Channel(stream, grid.data(), JImageLib::Y);
    loadV1Channel(stream, grid.data(), JImageLib::Cr);
    loadV1Channel(stream, grid.data(), JImageLib::Cb);
    reset();
    for (const JNoiseSample &sample : grid)
        addSample(sample);
    buildProfile();
}

void JNoiseProfile::loadV1(const QString &path)
{
    m_header = JNoiseProfileHdr();
    JFileStream stream;
    stream.open(path, O_RDONLY);
    stream.setByteOrder(JByteStream::LittleEndian);
    loadV1(stream);
}

void JNoiseProfile::loadV1(const unsigned char *data, int size)
{
    m_header = JNoiseProfileHdr();
    JMemDevice device(data, size, JMemDevice::Borrow);
    JByteStream stream(&device);
    stream.setByteOrder(JByteStream::LittleEndian);
    loadV1(stream);
}

void JNoiseProfile::load(const QString &path)
{
    try {
        loadV1(path);
        setPath(path);
        return;
    } catch (...) {
        // Not a version 1 profile: only the profile stream's error is reported.
    }
    {
        qtless::QFile file(path);
        QDataStream stream(&file, qtless::IO_ReadOnly);
        stream >> *this;
    }
    setPath(path);
}

void JNoiseProfile::load(const unsigned char *data, int size)
{
    // No bytes read as none, never as a null pointer.
    if (!data || size < 0)
        size = 0;
    try {
        loadV1(data, size);
        return;
    } catch (...) {
        // As for files: the profile stream's error is the one reported.
    }
    QDataStream stream(data, size);
    stream >> *this;
}

void JNoiseProfile::save(const QString &path)
{
    {
        qtless::QFile file(path);
        QDataStream stream(&file, qtless::IO_WriteOnly);
        stream << *this;
        stream.commit();
    }
    setPath(path);
}

void JNoiseProfile::save(unsigned char **data, int *size)
{
    QDataStream stream(qtless::QByteArray(), qtless::IO_WriteOnly);
    stream << *this;
    const qtless::QByteArray *bytes = stream.device();
    auto copy = std::make_unique_for_overwrite<unsigned char[]>(std::size_t(bytes->size()));
    std::memcpy(copy.get(), bytes->data(), std::size_t(bytes->size()));
    *size = bytes->size();
    *data = copy.release();
}
