#pragma once

// The catalog queries the calling thread holds open. The catalog layer counts its queries here,
// so that a thread holding one is refused before it waits for an asset: a catalog's writer waits
// for every reader to let go of the catalog, so a reader that waits for an asset whose
// computation writes to that catalog would wait for ever.
class HeldQueries
{
public:
    static void add();
    static void remove();
    static int count();
};
