// IPTC-IIM records: reading the datasets of a stream into the list's IPTC fields, and writing
// the fields as a record inside a Photoshop image resource block.
#include "ExifList.h"

#include "Globals.h"
#include "MModulator.h"
#include "MString.h"

#include <QDebug>
#include <QSet>
#include <QStringConverter>
#include <QtEndian>

#include <cstring>

namespace {

constexpr unsigned char kTagMarker = 0x1C;
constexpr int kMaxDatasetLength = 0x7FFF;
constexpr int kSupplementalCategoryId = 58;
constexpr int kSubjectId = 73;

// Record-2 datasets read into text fields; keywords (25), supplemental categories (20) and the
// urgency (10) are read on their own.
struct TextDataset
{
    unsigned char dataset;
    const char *key;
};

constexpr TextDataset kTextDatasets[] = {
    {4, "IntellectualGenre"},      {5, "title"},        {15, "Category"},          {40, "Instructions"},
    {55, "Date"},                  {60, "Time"},        {62, "DigitizedDate"},     {63, "DigitizedTime"},
    {80, "creator"},               {85, "AuthorsPosition"}, {90, "City"},           {92, "Location"},
    {95, "State"},                 {100, "CountryCode"}, {101, "Country"},          {103, "TransmissionReference"},
    {105, "Headline"},             {110, "Credit"},     {115, "Source"},           {116, "rights"},
    {120, "description"},          {122, "CaptionWriter"},
};

const char *textFieldKey(unsigned char dataset)
{
    for (const TextDataset &row : kTextDatasets)
        if (row.dataset == dataset)
            return row.key;
    return nullptr;
}

// The fields written after the keyword lists, in the order they are written, with their byte
// limits.
struct WrittenDataset
{
    const char *key;
    unsigned char dataset;
    int limit;
};

constexpr WrittenDataset kWrittenDatasets[] = {
    {"Date", 55, 10},          {"Time", 60, 11},
    {"DigitizedDate", 62, 10}, {"DigitizedTime", 63, 11},
    {"IntellectualGenre", 4, 68}, {"title", 5, 64},
    {"Category", 15, 3},       {"creator", 80, 32},
    {"AuthorsPosition", 85, 32}, {"rights", 116, 128},
    {"Credit", 110, 32},       {"description", 120, 2000},
    {"CaptionWriter", 122, 32}, {"City", 90, 32},
    {"State", 95, 32},         {"Country", 101, 64},
    {"CountryCode", 100, 3},   {"Location", 92, 32},
    {"Headline", 105, 256},    {"Instructions", 40, 256},
    {"TransmissionReference", 103, 32}, {"Source", 115, 32},
};

// A dataset's data decoded up to its first NUL; empty for a dataset of no or too many bytes.
QString decodeDataset(const idataset *dataset, QStringConverter::Encoding encoding)
{
    const int length = dataset->dataLength();
    if (length == 0)
        return {};
    if (length > kMaxDatasetLength) {
        qDebug().noquote() << QStringLiteral("trying to load too large an IPTC field");
        return {};
    }
    const char *data = dataset->data();
    const void *nul = std::memchr(data, 0, std::size_t(length));
    const qsizetype bytes = nul ? static_cast<const char *>(nul) - data : length;
    QStringDecoder decoder(encoding);
    return decoder.decode(QByteArrayView(data, bytes));
}

// The words of a keyword list for writing: its entries split at "," and their levels at "|" or
// ";", each word once, in ascending order of UTF-16 code units.
QStringList keywordWords(const QString &list)
{
    QStringList words;
    for (QString part : list.split(u',', Qt::SkipEmptyParts)) {
        part.replace(u';', u'|');
        words << part.split(u'|', Qt::SkipEmptyParts);
    }
    words.sort(Qt::CaseSensitive);
    words.removeDuplicates();
    return words;
}

// The longest beginning of the text, in whole characters, whose UTF-8 form is at most limit
// bytes.
QByteArray utf8Within(const QString &text, int limit)
{
    QByteArray utf8 = text.toUtf8();
    if (utf8.size() <= limit)
        return utf8;
    qsizetype cut = limit;
    // Back to the first byte of a character: continuation bytes are 10xxxxxx.
    while (cut > 0 && (static_cast<unsigned char>(utf8[cut]) & 0xC0) == 0x80)
        --cut;
    utf8.truncate(cut);
    return utf8;
}

void appendDatasetHeader(QByteArray &block, unsigned char record, unsigned char dataset, int length)
{
    block.append(char(kTagMarker));
    block.append(char(record));
    block.append(char(dataset));
    block.append(char(length >> 8));
    block.append(char(length & 0xFF));
}

} // namespace

bool ExifList::parseIPTC(const char *data, int length)
{
    if (!data || length <= 0)
        return false;
    QStringConverter::Encoding encoding = QStringConverter::Latin1;
    QSet<int> listsStarted;
    bool stored = false;
    const MModulator *modulator = globals ? globals->modulator() : nullptr;
    int position = 0;
    while (position < length && static_cast<unsigned char>(data[position]) == kTagMarker) {
        if (length - position < int(sizeof(idataset)))
            break;
        const auto *dataset = reinterpret_cast<const idataset *>(data + position);
        const int dataLength = dataset->dataLength();
        if (dataLength > length - position - int(sizeof(idataset)))
            break;
        if (dataset->record == 1 && dataset->dataset == 90 && dataLength < 32) {
            const QString name =
                modulator ? modulator->IPTCCodeToCodecName(dataset->data(), static_cast<unsigned short>(dataLength))
                          : QString();
            const auto named = name.isEmpty() ? std::nullopt : QStringConverter::encodingForName(name.toLatin1().constData());
            if (named) {
                encoding = *named;
            } else {
                qDebug().noquote() << QStringLiteral("Codec escape code not recognized ") +
                                          QString::fromLatin1(QByteArray(dataset->data(), dataLength).toHex(' ')) +
                                          QStringLiteral(" defaulting to ") +
                                          QString::fromLatin1(QStringConverter::nameForEncoding(encoding));
            }
        } else if (dataset->record == 2) {
            const unsigned char number = dataset->dataset;
            if (const char *key = textFieldKey(number)) {
                stored = addIPTCString(dataset, key, encoding) || stored;
            } else if (number == 20 || number == 25) {
                const int id = number == 20 ? kSupplementalCategoryId : kSubjectId;
                if (addIPTCStringList(dataset, id, encoding, !listsStarted.contains(id))) {
                    listsStarted.insert(id);
                    stored = true;
                }
            } else if (number == 10) {
                const QString text = decodeDataset(dataset, encoding);
                if (!text.isEmpty()) {
                    setInt(QStringLiteral("Priority"), 0, text.toInt());
                    stored = true;
                }
            }
        }
        position += int(sizeof(idataset)) + dataLength;
    }
    return stored;
}

bool ExifList::addIPTCString(const idataset *dataset, const char *key, QStringConverter::Encoding encoding)
{
    const QString text = decodeDataset(dataset, encoding);
    return !text.isEmpty() && setString(QLatin1String(key), 0, text);
}

bool ExifList::addIPTCStringList(const idataset *dataset, int id, QStringConverter::Encoding encoding, bool replace)
{
    const QString text = decodeDataset(dataset, encoding);
    if (text.isEmpty())
        return false;
    bool found = false;
    const QString current = replace ? QString() : getString(id, 0, found).qstring();
    return setString(id, 0, current.isEmpty() ? text : current + u',' + text, false);
}

bool ExifList::iptcAddString(unsigned char dataset, const char *key, int limit, QByteArray &block,
                             const QString *text) const
{
    QString value;
    if (text) {
        value = *text;
    } else {
        bool found = false;
        value = getString(QLatin1String(key), 0, found).qstring();
        if (!found)
            return false;
    }
    const QByteArray utf8 = utf8Within(value, limit);
    if (utf8.isEmpty())
        return false;
    appendDatasetHeader(block, 2, dataset, int(utf8.size()));
    block.append(utf8);
    return true;
}

QByteArray ExifList::encodeIPTC() const
{
    constexpr int kHeaderBytes = 26;
    QByteArray block;
    block.append("Photoshop 3.0", 14); // and its NUL
    block.append("8BIM", 4);
    block.append("\x04\x04", 2);        // resource 0x0404, the IPTC-NAA record
    block.append("\0\0", 2);            // an empty name, padded to an even size
    block.append("\0\0\0\0", 4);        // the size, filled in below
    bool written = false;
    auto writeList = [&](int id, unsigned char dataset) {
        bool found = false;
        const QString list = getString(id, 0, found).qstring();
        for (const QString &word : keywordWords(list))
            written = iptcAddString(dataset, nullptr, 64, block, &word) || written;
    };
    writeList(kSubjectId, 25);
    writeList(kSupplementalCategoryId, 20);
    for (const WrittenDataset &row : kWrittenDatasets)
        written = iptcAddString(row.dataset, row.key, row.limit, block, nullptr) || written;
    if (!written)
        return {};
    // The character set (ESC % G, UTF-8) and the record version 4 lead the record.
    block.insert(kHeaderBytes, QByteArray("\x1C\x01\x5A\x00\x03\x1B\x25\x47"
                                          "\x1C\x02\x00\x00\x02\x00\x04",
                                          15));
    if (block.size() % 2)
        block.append('\0');
    qToBigEndian<quint32>(quint32(block.size() - kHeaderBytes), block.data() + 22);
    return block;
}
