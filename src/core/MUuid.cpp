#include "MUuid.h"

#include <uuid/uuid.h>

QUuid MUuid::fromGeneratorBytes(const unsigned char b[16])
{
    // The first three fields are read as little-endian numbers, the last eight bytes in order.
    const uint l = uint(b[0]) | uint(b[1]) << 8 | uint(b[2]) << 16 | uint(b[3]) << 24;
    const ushort w1 = ushort(b[4] | b[5] << 8);
    const ushort w2 = ushort(b[6] | b[7] << 8);
    return QUuid(l, w1, w2, b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
}

QUuid MUuid::createUuid()
{
    uuid_t raw;
    uuid_generate_random(raw);
    return fromGeneratorBytes(raw);
}
