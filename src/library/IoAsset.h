#pragma once

#include "Asset.h"
#include "AssetPtr.h"
#include "BufferedPointer.h"
#include "MString.h"

class BaseAssetManager;
class PathAsset;

// The catalog object an IO asset stands for. The asset manager tells its named and listed assets
// apart by it; each catalog object class answers its own kind.
enum class CatalogKind {
    None,
    Path,
    Container,
    MetaData,
    ImageMaster,
    Version,
    QueryContainer,
};

// An asset whose work is file or catalog input and output. It runs on the IO resource and is tied
// to a catalog folder by that folder's path id and to a file name inside it.
//
// pathAsset(), setPath() and valid() take m_assetMutex; pathID(), fileName() and setFileName() do
// not: the asset's own code and the path-named allocators (under their find lock) use them.
class IoAsset : public Asset
{
public:
    IoAsset(const BaseAssetPtr &parent, Allocator *allocator);
    ~IoAsset() override;

    TMResource *resource() const override;
    // The base has no work: a waiter gets error 1.
    TMReturnStatus run() override;
    bool valid() override;
    // The asset manager responsible for this kind: the IO asset manager.
    virtual BaseAssetManager *manager();
    virtual CatalogKind catalogKind() const { return CatalogKind::None; }

    DbID pathID() const { return m_pathID; }
    // Stores the path id and forgets the path asset, so the next pathAsset() finds the new one.
    void setPath(const DbID &pathID);
    MString fileName() const { return m_fileName; }
    void setFileName(const MString &name) { m_fileName = name; }
    // The folder node of the path id, found through the path allocator on first use and kept;
    // empty when the catalog has no such folder node. The path id must be valid.
    AssetPtr<PathAsset> pathAsset();

protected:
    // Asserts that the caller runs on a scheduler worker, not the GUI thread.
    static void assertWorker();
    // Ends a run with the error (0 for success) on the wait list, handed to the scheduler locked.
    TMReturnStatus complete(int error);
    // Asks a prerequisite to run when it is neither valid nor running. True when this run must
    // wait for it (status then holds the wait); otherwise error is the error its run ended with,
    // 0 when it is valid.
    bool mustWaitFor(const BaseAssetPtr &prerequisite, TMReturnStatus &status, int &error);
    // The same on a scheduler worker (asserted), holding a use of the prerequisite in user. True
    // when this run must end with status: the wait for it, or the completion with its error when
    // it ended without a result.
    bool mustEndFor(const BaseAssetPtr &prerequisite, AutoUser &user, TMReturnStatus &status);

private:
    DbID m_pathID;
    MString m_fileName;
    AssetPtr<PathAsset> m_pathAsset;
};

// An IO asset that holds a file's bytes in pooled strips, shared by count with the copies handed
// to readers: the strips outlive the asset while a reader holds a copy.
class IoDataAsset : public IoAsset
{
public:
    IoDataAsset(const BaseAssetPtr &parent, Allocator *allocator);
    ~IoDataAsset() override;

    // True once the subclass filled the buffer and called setLoaded(true).
    bool valid() override;
    TBufferedPointer<unsigned char> &buffer() { return m_buffer; }

protected:
    void setLoaded(bool loaded);

private:
    bool m_loaded = false;
    TBufferedPointer<unsigned char> m_buffer;
};
