// XMP packets from sidecars and embedded metadata. Seeds: fuzz/seeds/fuzz_xmp (deep nesting
// around the parser's depth limit, long attributes, bare rdf:RDF, UTF-16).
#include "XMPToolkit.h"
#include "XQString.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

// Runs are at most 2 MiB long unless -max_len says otherwise, so that inputs reach the packets
// that nest 40,000 levels in about 1 MB (libFuzzer's own default is the longest seed).
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    for (int i = 1; i < *argc; ++i)
        if (std::strncmp((*argv)[i], "-max_len=", 9) == 0)
            return 0;
    static std::vector<char *> arguments(*argv, *argv + *argc);
    static char maxLength[] = "-max_len=2097152";
    arguments.insert(arguments.begin() + 1, maxLength);
    arguments.push_back(nullptr);
    *argc = int(arguments.size()) - 1;
    *argv = arguments.data();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool initialised = SXMPMeta::Initialize();
    (void)initialised;
    try {
        SXMPMeta meta;
        meta.ParseFromBuffer(reinterpret_cast<const char *>(data), XMP_StringLen(size));
        XQString out;
        meta.SerializeToBuffer(&out, 0, 0);
    } catch (const XMP_Error &) {
    }
    return 0;
}
