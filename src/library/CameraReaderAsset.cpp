/*
 * Opens the camera reader for a master's file and publishes its geometry once it is set up. run()
 * waits for the master, then runInline() opens the reader; the set-up calls follow under the
 * reader lock and end in markSetUp(). Where both locks are needed, the reader lock is taken before
 * the asset mutex, and new code must keep that order to avoid a deadlock.
 */
#include "CameraReaderAsset.h"

#include "CameraReader.h"
#include "CameraReaderFactory.h"
#include "ImageMasterAsset.h"
#include "MAssert.h"
#include "MError.h"
#include "TMMangler.h"

#include <QDebug>
#include <QMutexLocker>

CameraReaderAsset::CameraReaderAsset(const AssetPtr<ImageMasterAsset> &master)
    : MasterChildAsset(master, Asset::s_allocator)
{
}

CameraReaderAsset::~CameraReaderAsset() = default;

QString CameraReaderAsset::caption()
{
    return QStringLiteral("CameraReader");
}

bool CameraReaderAsset::valid()
{
    QMutexLocker<AssetMutex> locker(assetMutex());
    return m_opened;
}

void CameraReaderAsset::adoptReader(CameraReader *reader)
{
    QMutexLocker<AssetMutex> locker(assetMutex());
    M_ASSERT(!m_opened, "The camera reader is opened once");
    m_reader.reset(reader);
    m_opened = true;
}

// A refused reader is destroyed with the parameter when the call returns.
bool CameraReaderAsset::adoptSetUpReader(std::unique_ptr<CameraReader> reader)
{
    if (!reader)
        return false;
    std::lock_guard<TMMutex> readerLock(m_readerLock);
    {
        QMutexLocker<AssetMutex> locker(assetMutex());
        if (m_opened)
            return false;
        m_reader = std::move(reader);
        m_opened = true;
    }
    // Still under the reader lock, so no set-up call can reach the new reader before it is marked.
    markSetUp(*m_reader);
    return true;
}

CameraReader *CameraReaderAsset::cameraReader() const
{
    QMutexLocker<AssetMutex> locker(const_cast<CameraReaderAsset *>(this)->assetMutex());
    return m_reader.get();
}

TMReturnStatus CameraReaderAsset::run()
{
    M_ASSERT(TMMangler::instance().isGui() == false, "(TMMangler::instance().isGui() == false)");
    if (wokeOn() && wokeError() != 0)
        return complete(wokeError());
    AutoUser user;
    TMReturnStatus status(TmTask::Complete, nullptr);
    if (endsWaitingForMaster(user, status, "CameraReaderAsset"))
        return status;
    // False only when the master or its path is missing. A file without a usable reader still
    // completes with 0.
    if (!runInline()) {
        qDebug("CameraReaderAsset::runInline() returned an error");
        return complete(1);
    }
    touch();
    return complete(0);
}

bool CameraReaderAsset::runInline()
{
    // Consumers hold the reader by its address: once opened, it stays for the asset's life.
    if (valid())
        return true;
    const AssetPtr<ImageMasterAsset> master = imageMaster();
    if (master.isNull())
        return false;
    const MString path = master->filePathName();
    if (path.isEmpty())
        return false;
    std::unique_ptr<CameraReader> reader;
    if (CameraReaderFactoryInstance *factory = CameraReaderFactory::factoryForFile(path)) {
        // A reader that throws leaves the pointer null, yet the asset counts as opened below, so
        // the failed file is not tried again.
        try {
            reader.reset(factory->factory(path));
        } catch (const MError &error) {
            qDebug() << "CameraReaderAsset: the reader could not open" << path.qstring() << error.message();
        }
    } else {
        qDebug() << "CameraReaderAsset: no reader for" << path.qstring();
    }
    // Taken only after the factory has finished, so valid() and cameraReader() do not block while
    // the file is being opened.
    std::lock_guard<TMMutex> readerLock(m_readerLock);
    QMutexLocker<AssetMutex> locker(assetMutex());
    m_reader = std::move(reader);
    m_opened = true;
    return true;
}

void CameraReaderAsset::parseMakerAndSetupFromExif(ExifList *exif)
{
    M_ASSERT(m_readerLock.isHeldByCurrentThread(), "The camera reader's lock must be held");
    if (isSetUp())
        return;
    // Without a reader nothing is marked, and isSetUp() stays false.
    if (CameraReader *reader = cameraReader()) {
        reader->parseMaker(exif);
        reader->setupFromExif(exif);
        markSetUp(*reader);
    }
}

void CameraReaderAsset::setupFromExif(ExifList *exif)
{
    M_ASSERT(m_readerLock.isHeldByCurrentThread(), "The camera reader's lock must be held");
    if (isSetUp())
        return;
    if (CameraReader *reader = cameraReader()) {
        reader->setupFromExif(exif);
        markSetUp(*reader);
    }
}

void CameraReaderAsset::markSetUp(const CameraReader &reader)
{
    // The geometry must be written before the flag: the release store pairs with the acquire load
    // in isSetUp(), so a thread that sees true also sees the finished geometry.
    m_geometry = SetUpGeometry{reader.rawClipRect(), reader.scaleX(), reader.scaleY()};
    m_setUp.store(true, std::memory_order_release);
}

bool CameraReaderAsset::setUpGeometry(SetUpGeometry &geometry) const
{
    if (!isSetUp())
        return false;
    // Needs no lock, since the geometry is not written again after the flag is set.
    geometry = m_geometry;
    return true;
}
