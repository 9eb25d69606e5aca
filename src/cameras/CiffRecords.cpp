#include "CiffRecords.h"

#include <QByteArray>
#include <QList>

#include <cstdlib>

double canonEv(int code)
{
    const int sign = code < 0 ? -1 : 1;
    const int magnitude = std::abs(code);
    const int fraction = magnitude & 0x1F;
    const double third = fraction == 0x0C ? 32.0 / 3 : fraction == 0x14 ? 64.0 / 3 : fraction;
    return sign * ((magnitude - fraction) + third) / 32.0;
}

namespace {

class CiffWalk
{
public:
    explicit CiffWalk(const QByteArray &file) : m_file(file) {}

    // False once the file listed more entries than the budget allows.
    bool walk(qint64 start, qint64 end, int depth)
    {
        if (depth > 4 || end - start < 6 || end > m_file.size())
            return true;
        const qint64 table = start + qint64(dword(end - 4));
        if (table < start || table + 2 > end)
            return true;
        const qint64 count = word(table);
        if (table + 2 + count * 10 > end)
            return true;
        // Counted before any entry is read, so that a heap listing many sub-heaps stops the walk
        // at once rather than after its first descent.
        m_entries += count;
        if (m_entries > kCiffEntryBudget)
            return false;
        for (qint64 i = 0; i < count; ++i) {
            const qint64 entry = table + 2 + i * 10;
            const quint32 tag = word(entry), size = dword(entry + 2), offset = dword(entry + 6);
            const qint64 at = start + qint64(offset);
            if (at < start || at + qint64(size) > end)
                continue;
            const quint32 type = tag & 0x3800;
            if (type == 0x2800 || type == 0x3000) {
                // A heap's data lies before its entry table: a sub-heap reaching into the table
                // (its parent's whole range, say) would let a heap hold itself.
                if (at + qint64(size) <= table && !walk(at, at + size, depth + 1))
                    return false;
            } else if ((tag & 0x3FFF) == 0x080A) {
                const QList<QByteArray> parts = m_file.mid(at, size).split('\0');
                if (parts.size() >= 2 && !parts[0].isEmpty() && !parts[1].isEmpty()) {
                    m_records.make = QString::fromLatin1(parts[0]).simplified();
                    m_records.model = QString::fromLatin1(parts[1]).simplified();
                }
            } else if ((tag & 0x3FFF) == 0x102A && size >= 46) {
                const int av = qint16(word(at + 42)), tv = qint16(word(at + 44));
                // 0 is "not recorded"; a code outside the cameras' range is no exposure.
                m_records.haveExposure = av > 0 && av < 32 * 16 && std::abs(tv) < 32 * 30;
                m_records.av = canonEv(av);
                m_records.tv = canonEv(tv);
            }
        }
        return true;
    }

    const CiffRecords &records() const { return m_records; }

private:
    quint32 word(qint64 at) const { return quint32(quint8(m_file[at]) | quint8(m_file[at + 1]) << 8); }
    quint32 dword(qint64 at) const { return word(at) | word(at + 2) << 16; }

    const QByteArray &m_file;
    CiffRecords m_records;
    qint64 m_entries = 0;
};

} // namespace

CiffRecords ciffRecords(const QByteArray &file)
{
    if (file.size() < 26 || !file.startsWith("II") || file.mid(6, 8) != "HEAPCCDR")
        return {};
    CiffWalk walk(file);
    const quint32 headerLength = quint32(quint8(file[2])) | quint32(quint8(file[3])) << 8 |
                                 quint32(quint8(file[4])) << 16 | quint32(quint8(file[5])) << 24;
    if (!walk.walk(qint64(headerLength), file.size(), 0))
        return {};
    return walk.records();
}
