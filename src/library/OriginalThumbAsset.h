#pragma once

#include "OriginalEJpegAsset.h"

#include <functional>
#include <mutex>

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

    // After a version's own thumbnail was stored: when every live version of the master has one,
    // the master's row stops naming its catalog copy (the master's asset mutex held, so that no
    // write of the master's row puts the name back), then the copy's row is deleted. The bytes
    // in the buffer stay for whoever shows them. A crash in between leaves a row named by nobody,
    // which the catalog's next open deletes.
    void dropIfSuperseded(ImageMasterAsset &master);
    // Runs `write`, the catalog statements that store a version's own thumbnail, and then the
    // release of dropIfSuperseded, in one exclusive transaction on the master's catalog, so that
    // the catalog's writer drains its readers once for them. With the catalog held, the copy's
    // asset mutex and the master's are only tried (a thread holding either may wait for the
    // catalog); when either is taken, the transaction holds `write` alone and dropIfSuperseded
    // follows it. True when `write` answered true and its transaction committed; false rolls
    // its statements back.
    bool storeSuperseding(ImageMasterAsset &master, const std::function<bool()> &write);

    // storeSuperseding's parts, for a writer that commits the statements of several versions in
    // one exclusive transaction of its own: supersede runs `write` and then the release inside
    // that transaction, keeping the locks it could take in the state (false when `write` failed:
    // the caller rolls back); settle, on the same thread once the transaction ended, lets the
    // master's row in memory stop naming the copy when it committed, and lets the locks go. A
    // thumbnail committed without both locks then lets the copy go through dropIfSuperseded.
    struct Superseding
    {
        std::unique_lock<AssetMutex> copyLock;
        std::unique_lock<AssetMutex> masterLock;
        bool released = false;
        bool tried = false;
    };
    bool supersede(ImageMasterAsset &master, const std::function<bool()> &write, Superseding &state);
    void settle(ImageMasterAsset &master, Superseding &state, bool committed);

private:
    // The catalog's copy named by the master's row; true when it was there and filled the buffer.
    bool takeCatalogCopy(ImageMasterAsset &master);
    // The reader's thumbnail, else its preview, stored back into the catalog and the buffer;
    // false when the reader has neither.
    bool extractAndStore(ImageMasterAsset &master, CameraReaderAsset &readerAsset, bool writeMaster);
    // The write part: the bytes into the catalog and the buffer.
    bool store(ImageMasterAsset &master, const QByteArray &bytes, bool writeMaster);
};
