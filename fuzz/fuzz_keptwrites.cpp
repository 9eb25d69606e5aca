// The file of catalog-list writes a run kept while another program held the list, read at the
// next start: JSON that a crash, a full disk or a person's editor may have left damaged. Only the
// named statements come back, each with its rows; a crash, a statement outside the set, a write
// without rows, or one that does not read back as itself is a finding.
#include "FuzzSupport.h"
#include "ListWrite.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)));
    const QJsonArray writes = document.object().value(QStringLiteral("writes")).toArray();
    for (const QJsonValue &value : writes) {
        const QJsonObject object = value.toObject();
        (void)ListWrite::wholeNumber(object.value(QStringLiteral("number")));
        ListWrite write;
        if (!ListWrite::fromJson(object, write))
            continue;
        if (write.rows.isEmpty() || write.sql().isEmpty())
            __builtin_trap();
        ListWrite again;
        if (!ListWrite::fromJson(write.toJson(), again) || again.statement != write.statement
            || again.rows.size() != write.rows.size())
            __builtin_trap();
    }
    return 0;
}
