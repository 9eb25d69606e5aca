#pragma once

#include <tiffio.h>

// The client procedures of a libtiff handle, and whole reads and writes through them, for code
// that reads or patches a TIFF's bytes beside libtiff.
struct TiffHandleIO
{
    explicit TiffHandleIO(TIFF *tiff)
        : client(TIFFClientdata(tiff)), readProc(TIFFGetReadProc(tiff)), writeProc(TIFFGetWriteProc(tiff)),
          seekProc(TIFFGetSeekProc(tiff)), sizeProc(TIFFGetSizeProc(tiff))
    {
    }
    // The new position in *at; false when the procedure reports a failure.
    bool seek(toff_t offset, int whence, toff_t *at = nullptr) const
    {
        const toff_t position = seekProc(client, offset, whence);
        if (at)
            *at = position;
        return position != toff_t(-1);
    }
    bool read(void *destination, tmsize_t count) const { return readProc(client, destination, count) == count; }
    bool readAt(toff_t offset, void *destination, tmsize_t count) const
    {
        return seek(offset, SEEK_SET) && read(destination, count);
    }
    bool write(const void *source, tmsize_t count) const
    {
        return writeProc(client, const_cast<void *>(source), count) == count;
    }
    toff_t size() const { return sizeProc(client); }

    thandle_t client;
    TIFFReadWriteProc readProc;
    TIFFReadWriteProc writeProc;
    TIFFSeekProc seekProc;
    TIFFSizeProc sizeProc;
};
