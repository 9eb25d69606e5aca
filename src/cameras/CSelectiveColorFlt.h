#pragma once

class PipeData;

// The selective-colour adjustment as a development stage of the camera reader: the pipeline
// step's per-pixel work on a PipeData holder's tile. Its lightness shift is linear and twice as
// strong per unit (0.01 instead of the step's cubed 0.005).
class CSelectiveColorFlt
{
public:
    CSelectiveColorFlt() = default;
    virtual ~CSelectiveColorFlt();

    // False when the holder has no tile; true otherwise, also when nothing needed doing. The
    // main layer is adjusted in place; a further layer is written to the holder's destination,
    // with its blend flag set.
    virtual bool runFilter(PipeData &pipe);
};
