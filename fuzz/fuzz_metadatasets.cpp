// The metadata sets file, in the program's XML property format, as its controller reads it: every
// set element through the family's factory, the other elements passed over. Whatever was read
// is written again and must read back. (The keyword sets and keywords files go through the same
// reader into classes of the keywords window, which reach the main window: fuzzing them would
// build every window layer.)
#include "CIptcDataSet.h"
#include "FuzzSupport.h"
#include "XMLPropertyScribe.h"

#include <QBuffer>
#include <QByteArray>
#include <QList>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>

namespace {

void readSets(const QByteArray &bytes, QObject *(*factory)())
{
    CXMLPropertyScribe scribe;
    if (!scribe.fromByteArray(bytes))
        return;
    QList<QObject *> sets;
    scribe.importXML(sets, factory);
    CXMLPropertyScribe writer;
    if (writer.exportXML(sets)) {
        CXMLPropertyScribe reader;
        QList<QObject *> again;
        if (!reader.fromByteArray(writer.toByteArray(4)) || !reader.importXML(again, factory))
            __builtin_trap();
        qDeleteAll(again);
    }
    qDeleteAll(sets);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    lumorafuzz::silenceMessages();
    if (size > (1u << 20))
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    readSets(bytes, &CIptcDataSet::createIptcDataSet);
    return 0;
}
