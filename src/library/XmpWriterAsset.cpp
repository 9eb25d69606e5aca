#include "XmpWriterAsset.h"

#include "AssetManager.h"
#include "CatalogTables.h"
#include "ContainerChildItem.h"
#include "ContainerTable.h"
#include "ExifAsset.h"
#include "ExifList.h"
#include "ImageMasterAsset.h"
#include "MAssert.h"
#include "MasterTable.h"
#include "OptionList.h"
#include "PathAsset.h"
#include "PathLock.h"
#include "Settings.h"
#include "SettingsAsset.h"
#include "SidecarFiles.h"
#include "TMMangler.h"
#include "VersionAsset.h"
#include "XMPNamespaces.h"
#include "XMPSidecarSplice.h"

#include <QDebug>
#include <QFileInfo>
#include <QMutexLocker>

namespace {

std::function<void(const DbID &)> &writtenHook()
{
    static std::function<void(const DbID &)> s_hook;
    return s_hook;
}

std::function<void(const DbID &)> &markHook()
{
    static std::function<void(const DbID &)> s_hook;
    return s_hook;
}

} // namespace

void XmpWriterAsset::setWrittenHook(std::function<void(const DbID &master)> hook)
{
    writtenHook() = std::move(hook);
}

void XmpWriterAsset::setMarkHook(std::function<void(const DbID &master)> hook)
{
    markHook() = std::move(hook);
}

XmpWriterAsset::XmpWriterAsset(const DbID &masterId, bool ownSidecar)
    : IoAsset(BaseAssetPtr(), Asset::s_heavyAllocator), m_masterId(masterId), m_ownSidecar(ownSidecar)
{
}

XmpWriterAsset::~XmpWriterAsset()
{
    m_settingsAsset.clear();
    m_versionAsset.clear();
    m_masterAsset.clear();
}

void XmpWriterAsset::readMark()
{
    if (markHook())
        markHook()(m_masterId);
    // A mark that cannot be read is left on: the write may be done again, never lost.
    m_mark = qMax<qint64>(CatalogTables::instance().masterTable()->sidecarMark(m_masterId), 0);
}

TMReturnStatus XmpWriterAsset::finish()
{
    if (writtenHook())
        writtenHook()(m_masterId);
    // The master's mark comes off only now that its sidecar is written: a "write XMP for the
    // whole catalog" leaves it on, so a write that failed is tried again. It comes off only with
    // the count read before the settings were: a change counted since (a rating given while the
    // file was written) keeps it, so a run that ends before that change's own write is queued
    // still owes the write at the next open.
    if (!CatalogTables::instance().masterTable()->clearSidecarMark(m_masterId, m_mark))
        qDebug() << "XmpWriterAsset: the written master" << m_masterId.id() << "stays marked dirty";
    m_valid = true;
    touch();
    return complete(0);
}

TMReturnStatus XmpWriterAsset::run()
{
    M_ASSERT(TMMangler::instance().isGui() == false, "(TMMangler::instance().isGui() == false)");
    // Woken by an asset this writer waited for, whose run failed.
    if (wokeOn() && wokeError() != 0)
        return complete(wokeError());
    if (!m_masterId.isValid()) {
        qDebug("XmpWriterAsset::run() - no masterID set");
        return complete(1);
    }
    if (m_masterAsset.isNull()) {
        const BaseAssetPtr found = AssetManager::instance().getAsset(m_masterId, "", false);
        m_masterAsset = AssetPtr<ImageMasterAsset>(dynamic_cast<ImageMasterAsset *>(found.asset()));
        if (m_masterAsset.isNull()) {
            qDebug("XmpWriterAsset::run() - unable to get image master asset");
            return complete(1);
        }
    }
    AutoUser user;
    user.use(BaseAssetPtr(m_masterAsset.get()));
    TMReturnStatus waiting(TmTask::Complete, nullptr);
    int error = 0;
    if (mustWaitFor(BaseAssetPtr(m_masterAsset.get()), waiting, error))
        return waiting;
    if (error != 0)
        return complete(error);
    if (!m_ownSidecar)
        return runStandard(user);
    readMark();
    if (!m_masterAsset->justWrite()) {
        qDebug("XmpWriterAsset::run() - XMP not written");
        return complete(1);
    }
    return finish();
}

TMReturnStatus XmpWriterAsset::runStandard(AutoUser &user)
{
    TMReturnStatus waiting(TmTask::Complete, nullptr);
    int error = 0;
    const AssetPtr<ExifAsset> exif = m_masterAsset->exifAsset();
    user.use(BaseAssetPtr(exif.get()));
    if (mustWaitFor(BaseAssetPtr(exif.get()), waiting, error))
        return waiting;
    if (error != 0)
        return complete(error);

    if (m_versionAsset.isNull()) {
        ContainerChildItem principal;
        principal.setHid(m_masterAsset->masterVersionHID());
        if (principal.hid().isValid())
            CatalogTables::instance().containerTable()->getItemByHid(principal);
        if (!principal.id().isValid()) {
            qDebug() << "XmpWriterAsset::run() - unable to get item with HID " << principal.hid().id()
                     << " It might have been removed.";
            touch();
            return complete(0);
        }
        const BaseAssetPtr found = AssetManager::instance().getAsset(principal.id(), "", false);
        m_versionAsset = AssetPtr<VersionAsset>(dynamic_cast<VersionAsset *>(found.asset()));
        if (m_versionAsset.isNull()) {
            qDebug() << "XmpWriterAsset::run() - Unable to get version " << principal.id();
            return complete(1);
        }
    }
    user.use(BaseAssetPtr(m_versionAsset.get()));
    if (mustWaitFor(BaseAssetPtr(m_versionAsset.get()), waiting, error))
        return waiting;
    if (error != 0 || !m_versionAsset->valid()) {
        qDebug() << "XmpWriterAsset::run() - Unable to validate version " << m_versionAsset->getID();
        return complete(error != 0 ? error : 1);
    }
    if (m_settingsAsset.isNull()) {
        m_settingsAsset = m_versionAsset->settingsAsset();
        if (m_settingsAsset.isNull()) {
            qDebug("XmpWriterAsset::run() - no settings");
            return complete(1);
        }
    }
    user.use(BaseAssetPtr(m_settingsAsset.get()));
    // The mark first, then the settings, taken only while they are valid under their lock: a
    // settings change's command makes them load again before it commits the rows and the count,
    // so settings found valid after a count was read hold at least what it counts. Found not
    // valid (a change committed since the wait above), they are waited for again.
    Settings settings(false);
    for (;;) {
        if (mustWaitFor(BaseAssetPtr(m_settingsAsset.get()), waiting, error))
            return waiting;
        if (error != 0)
            return complete(error);
        readMark();
        QMutexLocker<AssetMutex> settingsLock(m_settingsAsset->assetMutex());
        if (m_settingsAsset->valid()) {
            settings = *m_settingsAsset->settings();
            break;
        }
    }

    QString imagePath;
    {
        PathReadLocker pathRead(PathAsset::rwLock());
        imagePath = m_masterAsset->filePathName().qstring();
    }
    if (imagePath.isEmpty() || !writeStandardSidecar(imagePath, settings))
        return complete(1);
    return finish();
}

bool XmpWriterAsset::writeStandardSidecar(const QString &imagePath, Settings &settings)
{
    // The own sidecar's writer may be changing the same file (a rendered file beside its raw).
    std::lock_guard<std::mutex> sidecarLock(m_masterAsset->sidecarMutex());
    const QString sidecar = sidecars::standardSidecarPath(imagePath);
    QByteArray bytes;
    QString error;
    if (QFileInfo::exists(sidecar) && !sidecars::readSidecar(sidecar, bytes, error)) {
        qDebug().noquote() << "XmpWriterAsset::run() - cannot read" << sidecar << error;
        return false;
    }
    std::string text;
    try {
        const std::string old =
            xmpsplice::normalisedDocument(std::string_view(bytes.constData(), size_t(bytes.size())));
        SXMPMeta merged;
        registerXMP(merged);
        if (!old.empty())
            merged.ParseFromBuffer(old.data(), XMP_StringLen(old.size()));
        SXMPMeta original;
        registerXMP(original);
        if (!old.empty())
            original.ParseFromBuffer(old.data(), XMP_StringLen(old.size()));
        if (ExifList *exif = m_masterAsset->exifAsset()->exifList())
            exif->encodeStandardXMP(merged);
        const SettingsLayer *main = settings.layerByID(0);
        if (main && main->options())
            main->options()->encodeStandardXMP(merged);
        // The properties replaced in the old text are those the writer changed, set or took out
        // (an emptied field, a version without keywords). The others keep their old text byte
        // for byte: the toolkit's reading of it may have lost part of them (a language of an
        // alternative), which writing them back would make final.
        const xmpsplice::PropertyNames names = xmpsplice::changedProperties(original, merged);
        text = xmpsplice::sidecarText(old, merged, [&names](std::string_view uri, std::string_view local) {
            return names.count({std::string(uri), std::string(local)}) != 0;
        });
    } catch (const XMP_Error &xmpError) {
        sidecars::tellRefusedOnce(sidecar, QString::fromUtf8(xmpError.GetErrMsg()));
        return false;
    }
    QString packet = QString::fromUtf8(text.data(), qsizetype(text.size()));
    // The standard sidecar is always written with an even number of characters.
    if (packet.size() % 2 != 0)
        packet += u' ';
    if (!sidecars::commitSidecar(sidecar, packet.toUtf8(), error)) {
        qDebug().noquote() << "XmpWriterAsset::run() - cannot write" << sidecar << error;
        return false;
    }
    // The file is the program's own now; only a later change comes from outside.
    if (!m_masterAsset->recordSidecarWrite(sidecar))
        qDebug().noquote() << "XmpWriterAsset::run() - the date of" << sidecar << "was not recorded";
    return true;
}
