#pragma once

#include "AssetPtr.h"

#include <QSize>

#include <memory>

class ExtraPipeSettings;
class MString;
class PipeVersion;
class PluginPipeSettingsImpl;

// How one tile stack runs its pipeline, handed to every filter question and run: mip level, crop
// flag, tile geometry, the version and its camera reader, the kind of input and the extra
// settings of the small pipelines. It is a member of its stack, written only while the stack is
// built and read by every thread afterwards.
class PipeSettings
{
public:
    // The kind of input.
    enum FileType : int {
        JpegFile = 0,   // camera text "GenericJpeg"
        TiffFile = 1,   // camera text "GenericTiff"
        RawFile = 2,    // any other camera text, the empty one included
        OtherInput = 3, // camera text "Other", or extra settings given
    };

    // The version is referred to, not copied: it is the stack's own pointer, which outlives the
    // settings. The camera reader is taken from the version once; the extra settings (may be
    // null) become the settings'. The camera text is compared exactly.
    PipeSettings(int mip, bool crop, const QSize &tileSize, int tilePad, const BaseAssetPtr &version,
                 const MString &cameraName, ExtraPipeSettings *extraSettings);
    ~PipeSettings();
    PipeSettings(const PipeSettings &) = delete;
    PipeSettings &operator=(const PipeSettings &) = delete;

    int mip() const { return m_mip; }
    bool crop() const { return m_crop; }
    QSize tileSize() const { return m_tileSize; }
    int tilePad() const { return m_tilePad; }
    int paddedWidth() const { return m_tileSize.width() + 2 * m_tilePad; }
    int paddedHeight() const { return m_tileSize.height() + 2 * m_tilePad; }
    const BaseAssetPtr &version() const { return m_version; }
    // The version's pipeline interface; null without a version.
    PipeVersion *pipeVersion() const { return m_pipeVersion; }
    const BaseAssetPtr &cameraReader() const { return m_cameraReader; }
    FileType fileType() const { return m_fileType; }
    // A filter that needs a kind casts it.
    ExtraPipeSettings *extraSettings() const { return m_extraSettings.get(); }
    // The plug-in view of these settings.
    PluginPipeSettingsImpl *proxy() const { return m_proxy.get(); }

private:
    const int m_mip;
    const bool m_crop;
    const QSize m_tileSize;
    const int m_tilePad;
    const BaseAssetPtr &m_version;
    PipeVersion *const m_pipeVersion;
    BaseAssetPtr m_cameraReader;
    FileType m_fileType;
    std::unique_ptr<ExtraPipeSettings> m_extraSettings;
    std::unique_ptr<PluginPipeSettingsImpl> m_proxy;
};
