#pragma once

#include <QUuid>

// Random identifiers for catalogs, masters, versions, import jobs and batch items.
class MUuid
{
public:
    static QUuid createUuid();
    // The byte layout createUuid reads the generator's 16 bytes with (exposed for tests).
    static QUuid fromGeneratorBytes(const unsigned char bytes[16]);
};
