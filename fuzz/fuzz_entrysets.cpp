// The files of the manager windows' sets, in the program's XML property format: the metadata sets
// and the keyword sets as their controllers read them (every set element through the family's
// factory), and the keywords file read into a keyword tree. Whatever was read is written again
// and must read back.
#include "CIptcDataSet.h"
#include "CKeyword.h"
#include "CKeywordSet.h"
#include "FuzzSupport.h"
#include "XMLPropertyScribe.h"

#include <QBuffer>
#include <QByteArray>
#include <QList>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <memory>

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
    readSets(bytes, &CKeywordSet::createKeywordSet);
    CXMLPropertyScribe scribe;
    if (scribe.fromByteArray(bytes)) {
        const std::unique_ptr<CKeyword> root(new CKeyword(QString(), nullptr, false));
        scribe.importXML(root.get());
    }
    return 0;
}
