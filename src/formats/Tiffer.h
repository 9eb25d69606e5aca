#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QVariant>

#include <cstddef>

class QIODevice;
template <typename T>
class TBufferedPointer;

// Reads the directory structure of TIFF-based files straight from a QIODevice, without libtiff:
// the header at a base offset, the chain of image file directories, and on request the entries of
// any directory, sub-directories and maker notes laid out as directories included. It accepts any
// byte-order mark and magic number, so raw formats that use the TIFF layout with a private magic
// number (Panasonic's 85) open as well. A directory knows its entry count from the start; its
// tags are read only when a caller names the tags it wants (parse), and a directory holds the
// results of its last parse only.
//
// Outside data: every offset and count is checked against the device's size before the reader
// seeks or allocates for it. A directory chain ends at an offset it has already visited, at a
// next-directory offset outside the device and at a next-directory offset that cannot be read,
// each with a debug line; data that lies outside the device is an MError of kind 1019.
//
// Failures raise MError: 1035 for a device that cannot be opened, 1019 for reads, seeks and
// unreadable devices. A Tiffer and its directories belong to one thread at a time and share the
// device's position; every operation seeks before it reads. The device is never owned.
class Tiffer
{
public:
    // The TIFF field types. Type 13 (IFD) and above have no enumerator.
    enum eDataType : int {
        kNoType = 0,
        kUByte = 1,
        kAscii = 2,
        kUShort = 3,
        kUInt = 4,
        kURational = 5,
        kSByte = 6,
        kUndefined = 7,
        kSShort = 8,
        kSInt = 9,
        kSRational = 10,
        kFloat = 11,
        kDouble = 12,
    };
    // The width in bytes of one value of a type: 1, 2, 4 or 8 for types 0 to 12, 4 for the IFD
    // type 13, 8 for the BigTIFF types 16 to 18, 0 for the others.
    static int typeWidth(int type);
    // The type's name in debug texts ("UByte", ...), "NoType" for 0 and for types above 12.
    static QString typeName(int type);

    // One parsed entry: either a single value held here, or the type, count and data offset of
    // values that stay in the file.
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
        TagData(eDataType type, unsigned int size, unsigned int offset);

        eDataType type() const { return m_type; }
        // The value of an entry read as one value; invalid otherwise.
        QVariant value() const { return m_value; }
        // The number of values that stay in the file; 0 for an entry held in value.
        unsigned int size() const { return m_size; }
        // Where the data lies, in the data-offset space of its directory.
        unsigned int offset() const { return m_offset; }

        // Retypes an entry of a mini directory (type Undefined) or without type: the size becomes
        // the count of values of the new type. Any other change is a programming error.
        void setType(eDataType type);
        // "type: <name>\tsize: <size>\toffset: <offset>", or "...\tvalue: <value>" for a value.
        QString debugString() const;

    private:
        eDataType m_type;
        QVariant m_value;
        unsigned int m_size = 0;
        unsigned int m_offset = 0;
    };

    // What both directory kinds share: where the directory is and the tags of its last parse.
    class IfdBase
    {
    public:
        // Sets the fields and positions the device on the directory; the subclass's constructor
        // reads the entry count. dataShift is added to every data offset of the directory (the
        // maker notes whose offsets count from their own start).
        IfdBase(QIODevice &device, unsigned int directoryOffset, unsigned int baseOffset, bool littleEndian,
                unsigned int dataShift);
        virtual ~IfdBase();
        IfdBase(const IfdBase &) = delete;
        IfdBase &operator=(const IfdBase &) = delete;

        // Reads the entries of the wanted tags, or of every tag when all is true, replacing the
        // results of the last parse. An empty set without all leaves the directory without tags.
        virtual void parse(const QSet<unsigned short> &wanted, bool all) = 0;
        // Moves this object onto another directory: forgets every tag and reads the new entry
        // count, which it answers.
        int rebase(unsigned int directoryOffset, unsigned int baseOffset, bool littleEndian, unsigned int dataShift);

        int numTags() const { return m_numTags; }
        bool contains(unsigned short tag) const { return m_tags.contains(tag); }
        // The entry's single value; invalid when the tag is absent or its data stays in the file.
        QVariant value(unsigned short tag) const;
        // The entry's data offset and count; 0 when the tag is absent.
        unsigned int offset(unsigned short tag) const;
        unsigned int size(unsigned short tag) const;
        const QMap<unsigned short, TagData *> &tagData() const { return m_tags; }
        const QSet<unsigned short> &requestedTags() const { return m_requested; }
        // Retypes a present entry (TagData::setType).
        void setType(unsigned short tag, eDataType type) const;

        // Reads an entry's data (count x width bytes) into the array; with fix, multi-byte
        // values are brought into the host's byte order. Answers the bytes read, or -1 for an
        // absent tag (the array untouched). Data outside the device raises MError 1019 before
        // anything is allocated.
        qint64 read(unsigned short tag, QByteArray &data, bool fix) const;
        // The same into a strip-buffered byte array of that span.
        qint64 read(unsigned short tag, TBufferedPointer<unsigned char> &data, std::ptrdiff_t span, bool fix) const;
        // Swaps the values of a type in place when this directory's byte order is not the host's.
        void fixEndianness(int type, QByteArray &data) const;
        void fixEndianness(int type, TBufferedPointer<unsigned char> &data) const;

        // base + x, and base + data shift + x: file positions, in 32-bit arithmetic as the
        // format's offsets are.
        unsigned int fileOffset(unsigned int x) const { return m_baseOffset + x; }
        unsigned int dataOffset(unsigned int x) const { return m_baseOffset + m_dataShift + x; }
        unsigned int directoryOffset() const { return m_directoryOffset; }
        unsigned int baseOffset() const { return m_baseOffset; }
        unsigned int dataShift() const { return m_dataShift; }
        QIODevice *device() const { return m_device; }
        bool littleEndian() const { return m_littleEndian; }
        // Parses every tag (replacing earlier results) and writes them to the debug log.
        void print();

    protected:
        // Reads the entry count at the position initBase set; answers it.
        virtual int init() = 0;
        void initBase(unsigned int directoryOffset, unsigned int baseOffset, bool littleEndian, unsigned int dataShift);
        // Forgets the tags of the last parse and remembers the new request.
        void resetTags(const QSet<unsigned short> &wanted);
        // Keeps data for a tag, replacing an earlier entry of it.
        void keep(unsigned short tag, TagData *data);
        // Seeks to a file position, raising the error message (kind 1019) when it lies outside
        // the device or the seek fails.
        void seekOrThrow(qint64 position, const char *message) const;
        // Reads exactly count bytes, raising "<message>" followed by the device's error text.
        void readOrThrow(char *destination, qint64 count, const char *message) const;
        quint16 toHost16(const unsigned char *bytes) const;
        quint32 toHost32(const unsigned char *bytes) const;

        QIODevice *m_device;
        unsigned int m_directoryOffset = 0;
        unsigned int m_baseOffset = 0;
        unsigned int m_dataShift = 0;
        bool m_littleEndian = true;
        int m_numTags = 0;
        QSet<unsigned short> m_requested;
        QMap<unsigned short, TagData *> m_tags;
    };

    // A TIFF image file directory: a 16-bit entry count, 12-byte entries and the next offset.
    class Ifd : public IfdBase
    {
    public:
        Ifd(QIODevice &device, unsigned int directoryOffset, unsigned int baseOffset, bool littleEndian,
            unsigned int dataShift);
        ~Ifd() override;
        void parse(const QSet<unsigned short> &wanted, bool all) override;

    protected:
        int init() override;
    };

    // The header records of Fuji RAF files: a 32-bit count, then entries of a 16-bit tag, a 16-bit
    // size and that many bytes. The offsets it records are device positions, so it is opened
    // with base offset and data shift 0.
    class MiniIfd : public IfdBase
    {
    public:
        MiniIfd(QIODevice &device, unsigned int directoryOffset, unsigned int baseOffset, bool littleEndian,
                unsigned int dataShift);
        ~MiniIfd() override;
        void parse(const QSet<unsigned short> &wanted, bool all) override;

    protected:
        int init() override;
    };

    // Reads the header at the base offset and the directory chain; on failure the directories
    // read so far are deleted and the error passes on.
    Tiffer(QIODevice &device, unsigned int baseOffset);
    ~Tiffer();
    Tiffer(const Tiffer &) = delete;
    Tiffer &operator=(const Tiffer &) = delete;

    // Reads the structure again at another base offset.
    void rebase(unsigned int baseOffset);
    int numIfds() const { return int(m_ifds.size()); }
    // Directory n of the chain, null outside 0 .. numIfds() - 1.
    Ifd *ifd(int n) const;
    unsigned int fileOffset(unsigned int x) const { return m_baseOffset + x; }
    unsigned int baseOffset() const { return m_baseOffset; }
    unsigned int firstIfdOffset() const { return m_firstIfdOffset; }
    bool littleEndian() const { return m_littleEndian; }
    QIODevice *device() const { return m_device; }
    // Writes the whole structure, every tag of every directory, to the debug log.
    void print() const;

    // A byte array's data viewed in place as values in host order (no copy, no reordering).
    static unsigned char *data8u(QByteArray &data) { return reinterpret_cast<unsigned char *>(data.data()); }
    static unsigned short *data16u(QByteArray &data) { return reinterpret_cast<unsigned short *>(data.data()); }
    static unsigned int *data32u(QByteArray &data) { return reinterpret_cast<unsigned int *>(data.data()); }
    static int *data32(QByteArray &data) { return reinterpret_cast<int *>(data.data()); }

private:
    void init(unsigned int baseOffset);
    void dealloc();

    QIODevice *m_device;
    unsigned int m_baseOffset = 0;
    unsigned int m_firstIfdOffset = 0;
    bool m_littleEndian = true;
    QList<Ifd *> m_ifds;
};
