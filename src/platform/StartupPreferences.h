#pragma once

#include "MString.h"

#include <QStringList>
#include <QtGlobal>

#include <functional>

class QSettings;

// The preferences the late start-up reads once into the globals object. Windows, tools and
// workers read them from there; a preference that the preferences dialog changes is written
// both here and to the settings by that dialog. Plain values: the GUI thread writes them during
// the start-up, before any worker reads them.
struct StartupPreferences
{
    // What reading needs from layers the settings store cannot see.
    struct Sources
    {
        // The batch flight when none is stored, and the most it may be.
        int defaultBatchFlight = 1;
        int maxBatchFlight = 1;
        // The name of the system's monitor profile, asked only when that profile is used.
        std::function<MString()> systemMonitorProfile;
        // The program's support files, for the default soft-proofing profile.
        MString systemHome;
    };

    QStringList browserFileTypes;
    QStringList copySelectedList;
    QStringList copyMasterList;
    int browserFileTypesMode = 0;
    int batchFlight = 1;
    int resourceUsage = 0;
    int maxIO = 0;
    int maxCPU = 0;
    bool hrON = true;

    int clickSize = 0;
    bool allowHover = false;
    int hoverTime = 500;
    bool allowBatchOverwrite = false;
    bool allowCatalogXMPCreation = true;
    bool checkForUpdatesOnStartup = true;
    MString defaultJPEGProfile = MString("srgb.icm");
    MString defaultTIFFProfile = MString("srgb.icm");

    int maxMultiviewImages = 6;
    int shadowWarn = 1;
    int highlightWarn = 254;
    bool useSystemProfile = true;
    MString monitorProfile;
    bool lockZoom = true;
    bool multiView = false;
    bool magRound = true;
    bool altRowColor = false;
    bool smallUI = false;
    bool metadataViewerUpdatesOnMouseOver = false;
    quint32 imageBackground = 0xff292929u;
    MString exifToolIptcDataSet = MString("Small");
    MString dateFormat = MString("yyyy-MM-dd h:mm:ss a");
    bool maintainZoomWhenSwitchingImages = false;
    bool doImageViewZoomAnimation = true;
    bool doOnlyShowHighQualityPreviews = false;
    MString softProofingProfile;
    bool useSoftProofing = false;
    // Set when the stored soft-proofing profile had gone and the default took its place with
    // proofing off: the caller writes both back.
    bool softProofingReset = false;

    bool makeImportPreviews = true;
    float cropOpacity = 50.0f;
    int cropGridOn = 0;
    int cropShowSize = 0;
    int cropFrameOn = 0;
    int cropGridSize = 3;

    static constexpr int kMaxClickSize = 2;

    // Reads every preference with its default; the click tool size and the batch flight are held
    // to their maxima. Writes nothing.
    void read(QSettings &settings, const Sources &sources);
};
