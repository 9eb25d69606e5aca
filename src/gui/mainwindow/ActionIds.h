#pragma once

// The numbers of the main window's user commands and of the groups they are sorted into. A
// command's number is its identity everywhere: menus, tool bars and views read it from the
// action's "Action" property, and src/gui/mainwindow/ActionTable.cpp gives each its row (name,
// default shortcut, menu text, icon). Numbers are never reused: one without a command of its own
// here (eUnused31) is never filled. A new command takes a new name just before eSeparator (the
// number separators carry) and kCount moves on by one; eWindowOnly, one past the table, adds an
// action to the window without a slot of its own.
namespace mainaction {

enum Id : int {
    eHelp = 0, eNewCatalog, eOpenCatalog, eCloseCatalog, eNewVersionFromCurrent, eNewVersionFromMaster,
    eNewVersionFromImport, eNewVersionFromDefaults, eRemoveVersion, eRenameVersion, eStack, eUnstack,
    eRollStack, eRating0, eRating1, eRating2, eRating3, eRating4, eRating5, eLabelNone, eLabelRed,
    eLabelYellow, eLabelGreen, eLabelBlue, eLabelPurple, eFlagPick, eFlagClear, eFlagReject,
    eNewLibraryFolder, eRevertToInitial, eSetToDefault, eUnused31, eFullScreen, eImageViewMode,
    eStandardViewMode, eThumbViewMode, eMagnifier, eHistory, eSlideshow, eMultiView, eLockZoom, eExit,
    ePreferences, eToggleOrientation, ePan, eClickWhite, eCrop, eStraighten, eCircleRegion, ePolygonRegion,
    eCurveRegion, eBrushRegion, eToggleLeftPanel, eToggleRightPanel, eToggleBothPanels, eImportSelected,
    eQuickImport, eImportFolder, eZoom100, eToggle100, eZoomFit, eToggleFit, eZoomIn, eZoomOut,
    eMagnifierBigger, eMagnifierSmaller, eMagnifierZoomIn, eMagnifierZoomOut, eAddHalfStop, eAddThirdStop,
    eAddTenthStop, eSubtractHalfStop, eSubtractThirdStop, eSubtractTenthStop, eResetExposure, eTintUp,
    eTintDown, eTemperatureUp, eTemperatureDown, eResetWhiteBalance, eRotate0, eRotateLeft, eRotate180,
    eRotateRight, eRotateCCW, eRotateCW, eExifViewer, eSaveRawDefault, eSaveRenderedDefault,
    eSaveCameraDefault, eWriteXmp, eWriteLumoraXmp, eNextImage, ePreviousImage, eLearningCenter,
    eClipWarning, eFilterPanel, eUnused97, eUnused98, eUnused99, eTopToolBarView, eZoomBarView,
    eCursorBarView, eUnused103, eSaveFileAs, eDownload, ePrint, eOpenFile, eRecentFiles, eWriteCatalogXmp,
    eWriteCatalogLumoraXmp, eShowMaster, eMergeMetadata, eRefreshFileSystem, eDockTools, eFloatTools,
    eShowHideFloatingTools, ePanOverride, eMaintainZoom, eBlackPoint, eGreyPoint, eWhitePoint,
    eSoftProofing, eInstallPlugin, eSeparator, eWindowOnly
};
inline constexpr int kCount = 125;
static_assert(kCount == eWindowOnly, "kCount is one past the last command's number");

// eNoGroup puts an action in none.
enum Group : int {
    eSettingsGroup = 0, eStackingGroup, eVersionGroup, eRatingGroup, eLabelGroup, eFlagGroup, eHudGroup,
    eCatalogGroup, eCursorGroup, eFileGroup, eZoomGroup, eMagnifierGroup, eExposureGroup,
    eWhiteBalanceGroup, eRotationGroup, eXmpGroup, eFilterGroup, eScreenGroup, eToolBarGroup,
    ePointToolGroup, eEmptyGroup, eNoGroup = 22
};
inline constexpr int kGroupCount = 21;
static_assert(kGroupCount == eEmptyGroup + 1, "kGroupCount covers every group with members");

} // namespace mainaction
