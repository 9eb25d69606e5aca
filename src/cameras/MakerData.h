#pragma once

#include "Tiffer.h"

#include <QByteArray>
#include <QMap>
#include <QSet>
#include <QString>
#include <QVariant>

// Parses a maker note, a directory in TIFF layout that a camera writes inside its EXIF data, from
// a byte buffer the caller has already read, and keeps the values of the tags asked for. Data
// offsets in the directory are file positions; only data that lies outside the buffer is read
// from the file, which is opened by name on the first such entry and at most once per parse.
//
// Outside data: every entry is bounded by the buffer, and data read from the file by the file's
// size, before anything is allocated. An entry whose data cannot be reached is skipped with a
// debug line; a directory running past the buffer ends at its last whole entry. Nothing throws.
//
// An object is used by one thread at a time.
class MakerData
{
public:
    // The TIFF field types, as the directory reader names them; 13 and above are not kept.
    using eDataType = Tiffer::eDataType;
    using enum Tiffer::eDataType;
    // The width of one value: 1, 2, 4 or 8 for types 0 to 12, 0 for the others.
    static int typeWidth(int type);

    // One parsed entry: a single value, or the bytes of an array of values.
    class TagData
    {
    public:
        explicit TagData(unsigned char value);
        explicit TagData(signed char value);
        explicit TagData(unsigned short value);
        explicit TagData(short value);
        explicit TagData(unsigned int value);
        explicit TagData(int value);
        explicit TagData(float value);
        explicit TagData(double value);
        // Arrays: the values are copied; the type is the given one, or the one the element
        // type implies.
        TagData(const unsigned int *values, int count, eDataType type);
        TagData(const int *values, int count, eDataType type);
        TagData(const unsigned char *values, int count, eDataType type);
        TagData(const char *values, int count, eDataType type);
        TagData(const signed char *values, int count);
        TagData(const unsigned short *values, int count);
        TagData(const short *values, int count);
        TagData(const float *values, int count);
        TagData(const double *values, int count);

        eDataType type() const { return m_type; }
        // Valid for an entry held as a single value.
        const QVariant &variant() const { return m_value; }
        // The array's bytes, in host order once fixEndianness has run; empty for a single value.
        const char *data() const { return m_data.constData(); }
        const QByteArray &bytes() const { return m_data; }
        // The number of units byte swapping works on: 16-bit units for types 3 and 8, 32-bit for
        // 4, 5, 9, 10 and 11 (a rational counts twice), 64-bit for 12, bytes for the others.
        int size() const;
        // Swaps every unit of the array in place when swap is true.
        void fixEndianness(bool swap);

    private:
        eDataType m_type;
        QVariant m_value;
        QByteArray m_data;
    };

    explicit MakerData(const QSet<unsigned short> &wanted);
    ~MakerData();
    MakerData(const MakerData &) = delete;
    MakerData &operator=(const MakerData &) = delete;

    // The sentinel for a buffer whose file position is not known.
    static constexpr unsigned int kUnknownPosition = 0xFFFFFFFFu;

    // Reads the directory at buffer + directoryOffset and replaces the tag data. filePosition is
    // where the buffer lies in the file (kUnknownPosition: every entry larger than 4 bytes is read
    // from the file); swap is true when the directory's byte order differs from the host's.
    void parse(const unsigned char *buffer, unsigned int size, unsigned int filePosition, bool swap,
               const QString &fileName, unsigned int directoryOffset);

    const QMap<unsigned short, TagData *> &tagData() const { return m_tags; }

private:
    void clear();

    QSet<unsigned short> m_wanted;
    QMap<unsigned short, TagData *> m_tags;
};
