// IPTC data from files: an IIM dataset stream walked into a metadata list, the same bytes as a
// block of Photoshop image resources whose IPTC resource is walked, and the list written back.
#include "FuzzSupport.h"
#include "ExifList.h"
#include "PhotoshopResources.h"

#include <QtGlobal>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    lumorafuzz::silenceMessages();
    ExifList::buildFactoryDefaults();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    const char *bytes = reinterpret_cast<const char *>(data);
    ExifList list;
    list.parseIPTC(bytes, int(size));
    const QByteArray record = photoshopResource(bytes, qsizetype(size), kIptcResourceId);
    if (!record.isEmpty())
        list.parseIPTC(record.constData(), int(record.size()));
    const QByteArray block = list.encodeIPTC();
    if (block.size() > 26)
        list.parseIPTC(block.constData() + 26, int(block.size() - 26));
    return 0;
}
