#pragma once

#include "OriginalEJpegAsset.h"

#include <functional>

class CameraReader;

// The thumbnail JPEG embedded in an image master's file. The first time it takes the bytes from
// the file (the reader's thumbnail, else its whole preview) it stores a copy in the catalog's
// Thumb table and names that row in the master's row; every later run, also after the program
// restarts, takes the catalog's copy and asks the reader nothing. The copy serves the versions
// without a thumbnail of their own: once every live version has one it goes (dropIfSuperseded,
// and at the catalog's open), and none is stored while that holds; a run after that takes the
// bytes from the file again.
//
// The asset mutex is held across the catalog insert, the master's update and the buffer fill of
// a store-back; the camera reader is used under its reader lock.
class OriginalThumbAsset : public OriginalEJpegAsset
{
public:
    explicit OriginalThumbAsset(const AssetPtr<ImageMasterAsset> &master);

    TMReturnStatus run() override;
    QString caption() override;
    // Fills the asset on the calling thread, for a caller that has set up the master and its
    // camera reader: 1 when the master has no camera reader (nothing is done), else 0 whether or
    // not bytes were found. It neither waits nor writes the master's row (the caller stores it).
    int runInline();
    // The same with the bytes taken from the file already (by another reader of the same file,
    // through readFile); empty bytes: the master's reader is asked, as runInline asks it.
    int runInlineWith(const QByteArray &extracted);

    // The read part: the reader's thumbnail, else its preview; empty when it has neither. The
    // reader must be set up from the file's EXIF (which places the thumbnail) and the caller holds
    // whatever lock guards it.
    static QByteArray readFile(CameraReader &reader);

    // Runs `write`, the catalog statements that store a version's own thumbnail, and then, when
    // every live version of the master has one, lets the master's row stop naming its catalog
    // copy and deletes the copy's row: all in one exclusive transaction on the master's catalog,
    // so that the catalog's writer drains its readers once for them and a crash keeps all or
    // none. The copy's asset mutex and then the master's are held throughout (the master's, so
    // that no write of the master's row puts the name back), before the catalog is taken, as
    // every path that writes the master's thumbnail takes them. True when `write` answered true
    // and the transaction committed; false rolls everything back. The bytes in the buffer stay
    // for whoever shows them.
    bool storeSuperseding(ImageMasterAsset &master, const std::function<bool()> &write);

private:
    // The catalog's copy named by the master's row; true when it was there and filled the buffer.
    bool takeCatalogCopy(ImageMasterAsset &master);
    // The reader's thumbnail, else its preview, stored back into the catalog and the buffer;
    // false when the reader has neither.
    bool extractAndStore(ImageMasterAsset &master, CameraReaderAsset &readerAsset, bool writeMaster);
    // The write part: the bytes into the catalog and the buffer.
    bool store(ImageMasterAsset &master, const QByteArray &bytes, bool writeMaster);
};
