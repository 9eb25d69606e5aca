#pragma once

#include "IoAsset.h"

#include <functional>

class ImageMasterAsset;
class Settings;
class SettingsAsset;
class VersionAsset;

// The background task that writes one master's sidecar: the program's own (every version, through
// ImageMasterAsset::justWrite) or, for other software, the standard one beside the image
// (IMG_0001.xmp for IMG_0001.CR2) with the file's EXIF and TIFF data and the principal version's
// descriptive metadata. The writer queues make one per queued master and let it go once it has
// completed; it runs once, on the IO resource, waiting for the master, its EXIF, the principal
// version and that version's settings as needed (each wait runs it again from the start, with
// the assets found so far kept).
//
// It completes with 0 when the sidecar was written, or when the principal version is gone (there
// is nothing to write); with 1 when the sidecar was not written or an asset cannot be had; with
// the error of an asset it waited for that failed.
class XmpWriterAsset : public IoAsset
{
public:
    XmpWriterAsset(const DbID &masterId, bool ownSidecar);
    ~XmpWriterAsset() override;

    DbID masterId() const { return m_masterId; }
    TMReturnStatus run() override;
    bool valid() override { return m_valid; }
    QString caption() override { return QStringLiteral("XmpWriter"); }

    // Called on the writer's thread once the sidecar is written and before the master's mark
    // comes off, with the master's id: a seam for tests that change the master in between.
    static void setWrittenHook(std::function<void(const DbID &master)> hook);
    // Called on the writer's thread just before it reads the master's mark, with its assets
    // waited for: a seam for tests that change the settings in between.
    static void setMarkHook(std::function<void(const DbID &master)> hook);

private:
    TMReturnStatus finish();
    // Reads the master's sidecar mark, before the settings the write takes are read.
    void readMark();
    TMReturnStatus runStandard(AutoUser &user);
    // The standard sidecar written with the settings' descriptive metadata; false (logged) when
    // it was not.
    bool writeStandardSidecar(const QString &imagePath, Settings &settings);

    DbID m_masterId;
    AssetPtr<ImageMasterAsset> m_masterAsset;
    AssetPtr<VersionAsset> m_versionAsset;
    AssetPtr<SettingsAsset> m_settingsAsset;
    // The master's mark as read before the write: finish takes off only that count, so a change
    // made while the sidecar was written keeps the master marked.
    qint64 m_mark = 0;
    bool m_valid = false;
    bool m_ownSidecar;
};
