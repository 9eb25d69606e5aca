// A routine plug-in for the tests of the plug-in wrapper: a query routine and the pipe routine of
// stage 3. It reads the record at the fixed byte offsets only.

#include "TestPipePluginState.h"

#include <cstring>

namespace {

// Copies sizeof(T) bytes with memcpy, so the offset need not be aligned for T and no struct layout
// is assumed. The caller keeps offset + sizeof(T) inside the record, as nothing here checks it.
template<class T>
T field(const void *record, int offset)
{
    T value;
    std::memcpy(&value, static_cast<const unsigned char *>(record) + offset, sizeof value);
    return value;
}

// Covers bytes from to from + count - 1; a count of 0 gives true.
bool allZero(const void *record, int from, int count)
{
    const auto *bytes = static_cast<const unsigned char *>(record);
    for (int i = from; i < from + count; ++i)
        if (bytes[i] != 0)
            return false;
    return true;
}

} // namespace

extern "C" __attribute__((visibility("default"))) int lumoraTestQuery(void *data, void *record, int *wants)
{
    auto *state = static_cast<TestPipePluginState *>(data);
    // The empty record is told by its first 336 bytes all being zero. It is answered through wants
    // with a return of 0; a layer query leaves wants untouched and answers by its return value.
    if (allZero(record, 0, 336)) {
        ++state->emptyQueries;
        *wants = state->wantsMainCopy;
        return 0;
    }
    ++state->queries;
    state->layerPos = field<int32_t>(record, 48);
    state->numLayers = field<int32_t>(record, 52);
    state->mip = field<int32_t>(record, 60);
    return state->acceptsLayers;
}

extern "C" __attribute__((visibility("default"))) int lumoraTestStage3(void *data, void *record)
{
    auto *state = static_cast<TestPipePluginState *>(data);
    ++state->runs;
    state->tile = field<void *>(record, 0);
    state->alphaImage = field<void *>(record, 8);
    state->tempImage = field<void *>(record, 16);
    state->mainLayerImage = field<void *>(record, 24);
    state->mainOptions = field<void *>(record, 32);
    state->layerOptions = field<void *>(record, 40);
    state->layerPos = field<int32_t>(record, 48);
    state->numLayers = field<int32_t>(record, 52);
    state->stage = field<int32_t>(record, 56);
    state->mip = field<int32_t>(record, 60);
    state->imageWidth = field<int32_t>(record, 68);
    state->imageHeight = field<int32_t>(record, 72);
    state->crop = field<unsigned char>(record, 76);
    // Bytes 65 to 67 lie between the blend byte and the width at 68; 77 to 331 follow the crop
    // byte.
    state->reservedZero = allZero(record, 65, 3) && allZero(record, 77, 255) ? 1 : 0;
    // Narrowed to one byte first, so the write at 64 leaves bytes 65 to 67 as they were.
    unsigned char blend = static_cast<unsigned char>(state->blend);
    std::memcpy(static_cast<unsigned char *>(record) + 64, &blend, 1);
    return 1234;
}
