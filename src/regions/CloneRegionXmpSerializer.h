#pragma once

#include <QString>

class ICloneRegion;
class XQString;
template <class tStringObj> class TXMPMeta;

// The clone part of a heal or clone region's XMP record ("mreg:cloneVersion", "mreg:cloneOffset",
// "mreg:compositionMode"), written after the outline's record under the same property path
// prefix. A record of a later clone version is left alone: its offset may mean something else.
class CloneRegionXmpSerializer
{
public:
    static constexpr int kCloneVersion = 1;

    // False for a null region or a toolkit error (logged).
    static bool saveXMP(TXMPMeta<XQString> meta, QString itemPath, QString namespaceURI, ICloneRegion *region);
    // True when the offset was read. A record of clone version 2 or later reads nothing more and
    // answers false; without an offset the region's offset stays, the mode is still read, and
    // the answer is false.
    static bool loadXMP(TXMPMeta<XQString> meta, QString itemPath, QString namespaceURI, ICloneRegion *region);
};
