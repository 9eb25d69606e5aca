#include "PipeSettings.h"

#include "ExtraPipeSettings.h"
#include "MString.h"
#include "PipeVersion.h"
#include "PluginPipeSettingsImpl.h"

ExtraPipeSettings::~ExtraPipeSettings() = default;

namespace {

// What settings without a version refer to: a caller may hand a temporary null pointer, which
// would be gone once the settings were made.
const BaseAssetPtr &noVersion()
{
    static const BaseAssetPtr none;
    return none;
}

} // namespace

PipeSettings::PipeSettings(int mip, bool crop, const QSize &tileSize, int tilePad, const BaseAssetPtr &version,
                           const MString &cameraName, ExtraPipeSettings *extraSettings)
    : m_mip(mip), m_crop(crop), m_tileSize(tileSize), m_tilePad(tilePad),
      m_version(version.isNull() ? noVersion() : version),
      m_pipeVersion(pipeVersionOf(version)), m_extraSettings(extraSettings)
{
    if (m_pipeVersion)
        m_cameraReader = m_pipeVersion->cameraReaderAsset();
    if (extraSettings || cameraName == "Other")
        m_fileType = OtherInput;
    else if (cameraName == "GenericJpeg")
        m_fileType = JpegFile;
    else if (cameraName == "GenericTiff")
        m_fileType = TiffFile;
    else
        m_fileType = RawFile;
    // Last, so that the view sees finished settings.
    m_proxy = std::make_unique<PluginPipeSettingsImpl>(this);
}

PipeSettings::~PipeSettings() = default;
