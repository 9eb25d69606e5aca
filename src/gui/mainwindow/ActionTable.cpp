/*
 * Holds the fixed list of the main window's commands and separators, and hands it out read-only
 * through two functions. Each row starts as a plain entry or a separator, and small constexpr
 * helpers wrapped around it fill in the less common fields, so a row spells out only what sets it
 * apart. The rows sit in one constant array private to this source, and readers get a pointer to
 * the first row and a row count, which have to be used together. Texts are stored as untranslated
 * literals, so whoever shows them has to translate them at that point. The order of the rows
 * matters, because it is the order of creation and decides where a separator falls within its
 * group.
 */
#include "ActionTable.h"

#include "ActionIds.h"

#include <QtGlobal>

#include <iterator>

namespace {

using D = ActionTableEntry::Data;
using namespace mainaction;
// Qt turns UnknownKey into an empty key sequence, so a row with this value and a null key text has
// no default shortcut at all, as "Red Label" does. Rows with a key text such as "F2" carry it too,
// since their shortcut comes from the text.
constexpr QKeySequence::StandardKey kNoKey = QKeySequence::UnknownKey;

// A separator of the group.
constexpr ActionTableEntry separator(int group)
{
    // The null name is what makes ActionTableEntry::separator() true; the number alone is not
    // tested there. Several rows share the number eSeparator (124), so a number does not identify
    // one row in the table. The group says which set of commands is divided and the row's place
    // says where: in eSettingsGroup the separator follows "Merge External Metadata" and comes
    // before the three "Save as ... default" rows, although rows of other groups lie in between.
    return {eSeparator, group, nullptr, nullptr, kNoKey, nullptr, nullptr, nullptr, D::None, 0, false};
}

// A plain entry; the extras are set by the helpers below.
constexpr ActionTableEntry entry(int id, int group, const char *name, const char *key = nullptr,
                                 const char *menuText = nullptr, const char *icon = nullptr)
{
    // The values are matched to the fields of ActionTableEntry by position, here and in
    // separator(), so a field added or moved in the struct must be followed in both lists. Key,
    // menu text and icon are all plain char pointers: a row that skips one has to pass nullptr in
    // its place, as "Full Screen" does with "F11", nullptr, "screen-full.svg". Without that
    // nullptr the icon's file name would become the menu text and still compile. The name must not
    // be null, or the row would count as a separator.
    return {id, group, name, key, kNoKey, menuText, icon, nullptr, D::None, 0, false};
}

// Gives a row one of Qt's standard shortcuts, whose real keys Qt picks for the platform, in place
// of a fixed key text. The wrapped entry has to leave its key null, because a key text takes
// precedence over the standard key. "New Catalog..." shows the pattern: entry() yields number 1, a
// null key and kNoKey, and this call then replaces kNoKey with QKeySequence::New. When choosing
// keys for new rows, compare them with these platform keys as well as with the texts in the table.
constexpr ActionTableEntry standard(ActionTableEntry e, QKeySequence::StandardKey key)
{
    // The parameter is a copy of the row, so changing it touches no other row. The remaining
    // fields, the null key text among them, pass through as entry() set them.
    e.standardKey = key;
    // Returning the whole row lets the helpers nest. Each one writes fields that no other helper
    // writes, so their order around entry() makes no difference to the result; only entry() must
    // be innermost, since it creates the row.
    return e;
}

// Adds a tool tip to a row; rows not wrapped in it keep the null that entry() stored, which stands
// for no tip. It is a separate helper because few rows need one: the three point tools and "Quick
// Import of Selected Files".
constexpr ActionTableEntry tip(ActionTableEntry e, const char *toolTip)
{
    // Only the pointer is kept, so the text must outlive the table, which a string literal does.
    // The caller wraps the literal in QT_TRANSLATE_NOOP, which yields it unchanged but lets Qt's
    // lupdate tool collect it; a later lookup finds the translation only with the same context,
    // "MarletMainWindow", and the same source text.
    e.toolTip = toolTip;
    // For "Black Point Tool" the row arrives here from data() with kind Int and value 102 already
    // set, and leaves with the tip added and those values intact.
    return e;
}

// Attaches a number to a row, so that commands differing only in an amount or a tool number can be
// told apart by their data. Whole numbers and fractions share one double field, and the kind
// records which type the number is meant to have: "-50 Temp" is stored as -50.0 with kind Int,
// "Add 1/10 Stop EV" as 0.1 with kind Float. The small whole numbers used in the table are held
// exactly by a double, so turning them back into int loses nothing.
constexpr ActionTableEntry data(ActionTableEntry e, D kind, double value)
{
    // The kind, not the value, tells whether a row has data. "Set to 0 EV" carries a real 0 with
    // kind Double, while a plain entry also holds 0 but with kind None, so a test for a non-zero
    // value would take the two for the same.
    e.dataKind = kind;
    // The sign is part of the value: "Add 1/2 Stop EV" stores 0.5 and "Subtract 1/2 Stop EV"
    // stores -0.5. When an amount changes, the name and the menu text have to change with it,
    // since they are separate literals that spell it out.
    e.data = value;
    // The four region tools pass this result on to checkable(), and the three point tools pass it
    // on to tip().
    return e;
}

// Marks a command that has an on and off state, such as the tools of eCursorGroup, "Toggle
// Multi-Image View" and "Lock Position and Zoom". The wording of a name has no effect on this:
// "Toggle Left Panel" is a plain entry and stays uncheckable.
constexpr ActionTableEntry checkable(ActionTableEntry e)
{
    // This records only that the action can be checked. The row has no field for whether it starts
    // checked, nor for whether checking it unchecks others in its group.
    e.checkable = true;
    // Like the other helpers this is constexpr, so the table is built from constant expressions
    // and is complete before any run-time initialisation. Code that runs early, such as the
    // constructor of a static object, can therefore read it. A helper that needed run-time work,
    // such as translating a text, would lose that.
    return e;
}

// "Full Screen" takes F11 and "Exit" Ctrl+Q, the keys a Linux desktop gives them: the built-in
// Ctrl+F of "Full Screen" is also "-50 Temp"'s, and a key held by two actions fires neither
// (decision 621).
const ActionTableEntry kTable[] = {
    entry(eFullScreen, eScreenGroup,
          QT_TRANSLATE_NOOP("MarletMainWindow", "Full Screen"), "F11", nullptr, "screen-full.svg"),
    entry(eMagnifier, eHudGroup, QT_TRANSLATE_NOOP("MarletMainWindow", "Magnifier"), "`", nullptr, "magnifier_big.svg"),
    entry(eHistory, eHudGroup,
          QT_TRANSLATE_NOOP("MarletMainWindow", "History"), "Ctrl+Shift+H", nullptr, "history.svg"),
    entry(eExifViewer, eHudGroup, QT_TRANSLATE_NOOP("MarletMainWindow", "EXIF Viewer"), "E"),
    entry(eNextImage, eHudGroup, QT_TRANSLATE_NOOP("MarletMainWindow", "Next Image"), "]"),
    entry(ePreviousImage, eHudGroup, QT_TRANSLATE_NOOP("MarletMainWindow", "Previous Image"), "["),
    entry(eRevertToInitial, eSettingsGroup,
          QT_TRANSLATE_NOOP("MarletMainWindow", "Revert to Initial Settings"), "Ctrl+Shift+R",
          QT_TRANSLATE_NOOP("MarletMainWindow", "Apply Initial Settings")),
    entry(eSetToDefault, eSettingsGroup, QT_TRANSLATE_NOOP("MarletMainWindow", "Set to Current Default"), "Ctrl+R",
          QT_TRANSLATE_NOOP("MarletMainWindow", "Apply Default Settings")),
    entry(eMergeMetadata, eSettingsGroup, QT_TRANSLATE_NOOP("MarletMainWindow", "Merge External Metadata"), nullptr,
          QT_TRANSLATE_NOOP("MarletMainWindow", "Merge External Metadata")),
    separator(eSettingsGroup),
    standard(entry(eHelp, eNoGroup,
                   QT_TRANSLATE_NOOP("MarletMainWindow", "Lumora Pro Help"), nullptr, nullptr, "help.svg"),
             QKeySequence::HelpContents),
    entry(eLearningCenter, eNoGroup, QT_TRANSLATE_NOOP("MarletMainWindow", "Lumora Pro Learning Center")),
    entry(eNewVersionFromCurrent, eVersionGroup,
          QT_TRANSLATE_NOOP("MarletMainWindow", "New Version from Current"), "Insert",
          QT_TRANSLATE_NOOP("MarletMainWindow", "New Version from Current"), "version_new.svg"),
    entry(eNewVersionFromMaster, eVersionGroup,
          QT_TRANSLATE_NOOP("MarletMainWindow", "New Version from Master"), nullptr,
          QT_TRANSLATE_NOOP("MarletMainWindow", "New Version from Master")),
    entry(eNewVersionFromImport, eVersionGroup,
          QT_TRANSLATE_NOOP("MarletMainWindow", "New Version from Import"), nullptr,
          QT_TRANSLATE_NOOP("MarletMainWindow", "New Version from Import")),
    entry(eNewVersionFromDefaults, eVersionGroup,
          QT_TRANSLATE_NOOP("MarletMainWindow", "New Version from Defaults"), nullptr,
          QT_TRANSLATE_NOOP("MarletMainWindow", "New Version from Defaults")),
    separator(eVersionGroup),
    standard(entry(eRemoveVersion, eVersionGroup, QT_TRANSLATE_NOOP("MarletMainWindow", "Remove Version"), nullptr,
                   QT_TRANSLATE_NOOP("MarletMainWindow", "Remove Version"), "version_remove.svg"),
             QKeySequence::Delete),
    entry(eRenameVersion, eVersionGroup, QT_TRANSLATE_NOOP("MarletMainWindow", "Rename Version"), "F2",
          QT_TRANSLATE_NOOP("MarletMainWindow", "Rename Version"), "version_rename.svg"),
    separator(eVersionGroup),
    entry(eShowMaster, eVersionGroup, QT_TRANSLATE_NOOP("MarletMainWindow", "Show Master File Location"), nullptr,
          QT_TRANSLATE_NOOP("MarletMainWindow", "Show Master File Location")),
    standard(entry(eNewCatalog, eCatalogGroup,
                   QT_TRANSLATE_NOOP("MarletMainWindow", "New Catalog..."), nullptr, nullptr, "database-new.svg"),
             QKeySequence::New),
    standard(entry(eOpenCatalog, eCatalogGroup,
                   QT_TRANSLATE_NOOP("MarletMainWindow", "Open Catalog..."), nullptr, nullptr, "database-open.svg"),
             QKeySequence::Open),
    standard(entry(eCloseCatalog, eCatalogGroup,
                   QT_TRANSLATE_NOOP("MarletMainWindow", "Close Catalog"), nullptr, nullptr, "database-close.svg"),
             QKeySequence::Close),
    separator(eCatalogGroup),
    entry(eWriteCatalogXmp, eCatalogGroup,
          QT_TRANSLATE_NOOP("MarletMainWindow", "Write standard XMP for entire catalog")),
    entry(eWriteCatalogLumoraXmp, eCatalogGroup,
          QT_TRANSLATE_NOOP("MarletMainWindow", "Write Lumora XMP for entire catalog")),
    entry(eStack, eStackingGroup,
          QT_TRANSLATE_NOOP("MarletMainWindow", "Stack"), "K", QT_TRANSLATE_NOOP("MarletMainWindow", "Stack"),
          "stack.svg"),
    entry(eUnstack, eStackingGroup, QT_TRANSLATE_NOOP("MarletMainWindow", "UnStack"), "CTRL+K",
          QT_TRANSLATE_NOOP("MarletMainWindow", "Unstack"), "unstack.svg"),
    entry(eRollStack, eStackingGroup, QT_TRANSLATE_NOOP("MarletMainWindow", "Roll/Unroll Stack"), "CTRL+SHIFT+K",
          QT_TRANSLATE_NOOP("MarletMainWindow", "Roll/Unroll Stack"), "stack_roll.svg"),
    entry(eRating0, eRatingGroup,
          QT_TRANSLATE_NOOP("MarletMainWindow", "0 Stars"), "0", QT_TRANSLATE_NOOP("MarletMainWindow", "0 Stars")),
    entry(eRating1, eRatingGroup,
          QT_TRANSLATE_NOOP("MarletMainWindow", "1 Star"), "1", QT_TRANSLATE_NOOP("MarletMainWindow", "1 Star")),
    entry(eRating2, eRatingGroup,
          QT_TRANSLATE_NOOP("MarletMainWindow", "2 Stars"), "2", QT_TRANSLATE_NOOP("MarletMainWindow", "2 Stars")),
    entry(eRating3, eRatingGroup,
          QT_TRANSLATE_NOOP("MarletMainWindow", "3 Stars"), "3", QT_TRANSLATE_NOOP("MarletMainWindow", "3 Stars")),
    entry(eRating4, eRatingGroup,
          QT_TRANSLATE_NOOP("MarletMainWindow", "4 Stars"), "4", QT_TRANSLATE_NOOP("MarletMainWindow", "4 Stars")),
    entry(eRating5, eRatingGroup,
          QT_TRANSLATE_NOOP("MarletMainWindow", "5 Stars"), "5", QT_TRANSLATE_NOOP("MarletMainWindow", "5 Stars")),
    entry(eLabelNone, eLabelGroup,
          QT_TRANSLATE_NOOP("MarletMainWindow", "No Label"), nullptr, QT_TRANSLATE_NOOP("MarletMainWindow", "No Label")),
    entry(eLabelRed, eLabelGroup,
          QT_TRANSLATE_NOOP("MarletMainWindow", "Red Label"), nullptr, QT_TRANSLATE_NOOP("MarletMainWindow", "Red Label")),
    entry(eLabelYellow, eLabelGroup, QT_TRANSLATE_NOOP("MarletMainWindow", "Yellow Label"), nullptr,
          QT_TRANSLATE_NOOP("MarletMainWindow", "Yellow Label")),
    entry(eLabelGreen, eLabelGroup, QT_TRANSLATE_NOOP("MarletMainWindow", "Green Label"), nullptr,
          QT_TRANSLATE_NOOP("MarletMainWindow", "Green Label")),
    entry(eLabelBlue, eLabelGroup,
          QT_TRANSLATE_NOOP("MarletMainWindow", "Blue Label"), nullptr, QT_TRANSLATE_NOOP("MarletMainWindow", "Blue Label")),
    entry(eLabelPurple, eLabelGroup, QT_TRANSLATE_NOOP("MarletMainWindow", "Purple Label"), nullptr,
          QT_TRANSLATE_NOOP("MarletMainWindow", "Purple Label")),
    entry(eFilterPanel, eFilterGroup, QT_TRANSLATE_NOOP("MarletMainWindow", "Filter Panel")),
    entry(eFlagPick, eFlagGroup,
          QT_TRANSLATE_NOOP("MarletMainWindow", "Flag as Pick"), ".", QT_TRANSLATE_NOOP("MarletMainWindow", "Flag as Pick")),
    entry(eFlagReject, eFlagGroup, QT_TRANSLATE_NOOP("MarletMainWindow", "Flag as Reject"), ",",
          QT_TRANSLATE_NOOP("MarletMainWindow", "Flag as Reject")),
    entry(eFlagClear, eFlagGroup,
          QT_TRANSLATE_NOOP("MarletMainWindow", "Clear Flag"), "/", QT_TRANSLATE_NOOP("MarletMainWindow", "Clear Flag")),
    checkable(entry(ePan, eCursorGroup,
                    QT_TRANSLATE_NOOP("MarletMainWindow", "Pan"), "H", QT_TRANSLATE_NOOP("MarletMainWindow", "Pan"))),
    checkable(entry(eClickWhite, eCursorGroup, QT_TRANSLATE_NOOP("MarletMainWindow", "Click White"), "I",
                    QT_TRANSLATE_NOOP("MarletMainWindow", "Click White"))),
    checkable(entry(eCrop, eCursorGroup,
                    QT_TRANSLATE_NOOP("MarletMainWindow", "Crop"), "C", QT_TRANSLATE_NOOP("MarletMainWindow", "Crop"))),
    checkable(entry(eStraighten, eCursorGroup, QT_TRANSLATE_NOOP("MarletMainWindow", "Straightening"), "S",
                    QT_TRANSLATE_NOOP("MarletMainWindow", "Straightening"))),
    checkable(data(entry(eCircleRegion, eCursorGroup, QT_TRANSLATE_NOOP("MarletMainWindow", "Circle Region"), nullptr,
                         QT_TRANSLATE_NOOP("MarletMainWindow", "Circle Region"), "region-circle.svg"),
                   D::Int, 6)),
    checkable(data(entry(ePolygonRegion, eCursorGroup, QT_TRANSLATE_NOOP("MarletMainWindow", "Polygon Region"), nullptr,
                         QT_TRANSLATE_NOOP("MarletMainWindow", "Polygon Region"), "region-polygon.svg"),
                   D::Int, 7)),
    checkable(data(entry(eCurveRegion, eCursorGroup, QT_TRANSLATE_NOOP("MarletMainWindow", "Curve Region"), nullptr,
                         QT_TRANSLATE_NOOP("MarletMainWindow", "Curve Region"), "region-curve.svg"),
                   D::Int, 8)),
    checkable(data(entry(eBrushRegion, eCursorGroup, QT_TRANSLATE_NOOP("MarletMainWindow", "Brush Region"), nullptr,
                         QT_TRANSLATE_NOOP("MarletMainWindow", "Brush Region"), "region-brush.svg"),
                   D::Int, 9)),
    tip(data(entry(eBlackPoint, ePointToolGroup, QT_TRANSLATE_NOOP("MarletMainWindow", "Black Point Tool"), nullptr,
                   QT_TRANSLATE_NOOP("MarletMainWindow", "Black Point Tool"), "clickblack.svg"),
             D::Int, 102),
        QT_TRANSLATE_NOOP("MarletMainWindow", "Black Point tool. Click the image to set the black point.")),
    tip(data(entry(eGreyPoint, ePointToolGroup, QT_TRANSLATE_NOOP("MarletMainWindow", "Grey Point Tool"), nullptr,
                   QT_TRANSLATE_NOOP("MarletMainWindow", "Grey Point Tool"), "clickgrey.svg"),
             D::Int, 101),
        QT_TRANSLATE_NOOP("MarletMainWindow", "Grey Point tool. Click the image to set the grey point.")),
    tip(data(entry(eWhitePoint, ePointToolGroup, QT_TRANSLATE_NOOP("MarletMainWindow", "White Point Tool"), nullptr,
                   QT_TRANSLATE_NOOP("MarletMainWindow", "White Point Tool"), "clickwhite.svg"),
             D::Int, 100),
        QT_TRANSLATE_NOOP("MarletMainWindow", "White Point tool. Click the image to set the White point.")),
    entry(eSlideshow, eNoGroup, QT_TRANSLATE_NOOP("MarletMainWindow", "Slideshow..."), "V"),
    checkable(entry(eMultiView, eNoGroup,
                    QT_TRANSLATE_NOOP("MarletMainWindow", "Toggle Multi-Image View"), "M", nullptr, "thumbs.svg")),
    checkable(entry(eLockZoom, eNoGroup, QT_TRANSLATE_NOOP("MarletMainWindow", "Lock Position and Zoom"), "!")),
    entry(eNewLibraryFolder, eNoGroup, QT_TRANSLATE_NOOP("MarletMainWindow", "New Library Folder...")),
    entry(eExit, eNoGroup, QT_TRANSLATE_NOOP("MarletMainWindow", "Exit"), "Ctrl+Q", nullptr, "exit.svg"),
    entry(ePreferences, eNoGroup,
          QT_TRANSLATE_NOOP("MarletMainWindow", "Preferences..."), nullptr, nullptr, "preferences.svg"),
    entry(eToggleOrientation, eScreenGroup,
          QT_TRANSLATE_NOOP("MarletMainWindow", "Toggle Orientation"), "CTRL+L", nullptr, "screen-portrait.svg"),
    entry(eToggleLeftPanel, eNoGroup, QT_TRANSLATE_NOOP("MarletMainWindow", "Toggle Left Panel"), "L"),
    entry(eToggleRightPanel, eNoGroup, QT_TRANSLATE_NOOP("MarletMainWindow", "Toggle Right Panel"), "R"),
    entry(eToggleBothPanels, eNoGroup, QT_TRANSLATE_NOOP("MarletMainWindow", "Toggle Both Left and Right Panel")),
    entry(eImageViewMode, eScreenGroup,
          QT_TRANSLATE_NOOP("MarletMainWindow", "Image View"), "F6", nullptr, "screen-image.svg"),
    entry(eStandardViewMode, eScreenGroup,
          QT_TRANSLATE_NOOP("MarletMainWindow", "Standard View"), "F7", nullptr, "screen.svg"),
    entry(eThumbViewMode, eScreenGroup,
          QT_TRANSLATE_NOOP("MarletMainWindow", "Thumbnail View"), "F8", nullptr, "screen-thumb.svg"),
    entry(eOpenFile, eFileGroup, QT_TRANSLATE_NOOP("MarletMainWindow", "Open File...")),
    standard(entry(eSaveFileAs, eFileGroup,
                   QT_TRANSLATE_NOOP("MarletMainWindow", "Save File As...")), QKeySequence::Save),
    entry(eRecentFiles, eFileGroup, QT_TRANSLATE_NOOP("MarletMainWindow", "Recent Files")),
    entry(eDownload, eFileGroup, QT_TRANSLATE_NOOP("MarletMainWindow", "Download..."), "ALT+D"),
    entry(eImportFolder, eFileGroup, QT_TRANSLATE_NOOP("MarletMainWindow", "Import Photos from Folder..."), "CTRL+I"),
    entry(eImportSelected, eFileGroup,
          QT_TRANSLATE_NOOP("MarletMainWindow", "Import Selected Files..."), "CTRL+SHIFT+I", nullptr,
          "import-selected.svg"),
    tip(entry(eQuickImport, eFileGroup, QT_TRANSLATE_NOOP("MarletMainWindow", "Quick Import of Selected Files")),
        QT_TRANSLATE_NOOP("MarletMainWindow", "Import selected files using the last import settings.")),
    entry(eInstallPlugin, eNoGroup, QT_TRANSLATE_NOOP("MarletMainWindow", "Install Plugin...")),
    entry(eSoftProofing, eNoGroup, QT_TRANSLATE_NOOP("MarletMainWindow", "Toggle Soft Proofing")),
    standard(entry(ePrint, eNoGroup, QT_TRANSLATE_NOOP("MarletMainWindow", "Print...")), QKeySequence::Print),
    entry(eRefreshFileSystem, eNoGroup, QT_TRANSLATE_NOOP("MarletMainWindow", "Refresh File System"), "F5"),
    entry(eShowHideFloatingTools, eNoGroup,
          QT_TRANSLATE_NOOP("MarletMainWindow", "Show/Hide Floating Tools Panel"), nullptr,
          QT_TRANSLATE_NOOP("MarletMainWindow", "Show/Hide Floating Tools Panel")),
    entry(ePanOverride, eNoGroup, QT_TRANSLATE_NOOP("MarletMainWindow", "Pan Override"), " "),
    entry(eMaintainZoom, eNoGroup, QT_TRANSLATE_NOOP("MarletMainWindow", "Maintain Zoom When Switching Images")),
    entry(eZoom100, eZoomGroup,
          QT_TRANSLATE_NOOP("MarletMainWindow", "Zoom 1:1"), "CTRL+ALT+0", QT_TRANSLATE_NOOP("MarletMainWindow", "Zoom 1:1")),
    entry(eToggle100, eZoomGroup,
          QT_TRANSLATE_NOOP("MarletMainWindow", "Toggle 1:1"), nullptr, QT_TRANSLATE_NOOP("MarletMainWindow", "Toggle 1:1"),
          "zoom-100.svg"),
    entry(eZoomFit, eZoomGroup,
          QT_TRANSLATE_NOOP("MarletMainWindow", "Zoom to Fit"), "CTRL+0", QT_TRANSLATE_NOOP("MarletMainWindow", "Zoom to Fit")),
    entry(eToggleFit, eZoomGroup,
          QT_TRANSLATE_NOOP("MarletMainWindow", "Toggle Fit"), nullptr, QT_TRANSLATE_NOOP("MarletMainWindow", "Toggle Fit"),
          "zoom-fit.svg"),
    entry(eZoomIn, eZoomGroup, QT_TRANSLATE_NOOP("MarletMainWindow", "Increase Zoom"), "CTRL+=",
          QT_TRANSLATE_NOOP("MarletMainWindow", "Increase Zoom"), "zoom-in.svg"),
    entry(eZoomOut, eZoomGroup, QT_TRANSLATE_NOOP("MarletMainWindow", "Decrease Zoom"), "CTRL+-",
          QT_TRANSLATE_NOOP("MarletMainWindow", "Decrease Zoom"), "zoom-out.svg"),
    entry(eMagnifierZoomIn, eMagnifierGroup,
          QT_TRANSLATE_NOOP("MarletMainWindow", "Increase Magnifier Zoom"), "CTRL+SHIFT+=",
          QT_TRANSLATE_NOOP("MarletMainWindow", "Increase Magnifier Zoom"), "magnifier_plus.svg"),
    entry(eMagnifierZoomOut, eMagnifierGroup,
          QT_TRANSLATE_NOOP("MarletMainWindow", "Decrease Magnifier Zoom"), "CTRL+SHIFT+-",
          QT_TRANSLATE_NOOP("MarletMainWindow", "Decrease Magnifier Zoom"), "magnifier_minus.svg"),
    entry(eMagnifierBigger, eMagnifierGroup,
          QT_TRANSLATE_NOOP("MarletMainWindow", "Increase Magnifier Size"), "ALT+SHIFT+=",
          QT_TRANSLATE_NOOP("MarletMainWindow", "Increase Magnifier Size"), "magnifier_big.svg"),
    entry(eMagnifierSmaller, eMagnifierGroup,
          QT_TRANSLATE_NOOP("MarletMainWindow", "Decrease Magnifier Size"), "ALT+SHIFT+-",
          QT_TRANSLATE_NOOP("MarletMainWindow", "Decrease Magnifier Size"), "magnifier_small.svg"),
    data(entry(eAddTenthStop, eExposureGroup, QT_TRANSLATE_NOOP("MarletMainWindow", "Add 1/10 Stop EV"), "ALT+X",
               QT_TRANSLATE_NOOP("MarletMainWindow", "+1/10 Stop EV")),
         D::Float, 0.1),
    data(entry(eAddHalfStop, eExposureGroup,
               QT_TRANSLATE_NOOP("MarletMainWindow", "Add 1/2 Stop EV"), "CTRL+ALT+SHIFT+X",
               QT_TRANSLATE_NOOP("MarletMainWindow", "+1/2 Stop EV")),
         D::Float, 0.5),
    data(entry(eAddThirdStop, eExposureGroup, QT_TRANSLATE_NOOP("MarletMainWindow", "Add 1/3 Stop EV"), "ALT+SHIFT+X",
               QT_TRANSLATE_NOOP("MarletMainWindow", "+1/3 Stop EV")),
         D::Float, 0.3335),
    separator(eExposureGroup),
    data(entry(eSubtractTenthStop, eExposureGroup,
               QT_TRANSLATE_NOOP("MarletMainWindow", "Subtract 1/10 Stop EV"), "ALT+Z",
               QT_TRANSLATE_NOOP("MarletMainWindow", "-1/10 Stop EV")),
         D::Float, -0.1),
    data(entry(eSubtractHalfStop, eExposureGroup,
               QT_TRANSLATE_NOOP("MarletMainWindow", "Subtract 1/2 Stop EV"), "CTRL+ALT+SHIFT+Z",
               QT_TRANSLATE_NOOP("MarletMainWindow", "-1/2 Stop EV")),
         D::Float, -0.5),
    data(entry(eSubtractThirdStop, eExposureGroup,
               QT_TRANSLATE_NOOP("MarletMainWindow", "Subtract 1/3 Stop EV"), "ALT+SHIFT+Z",
               QT_TRANSLATE_NOOP("MarletMainWindow", "-1/3 Stop EV")),
         D::Float, -0.3335),
    separator(eExposureGroup),
    data(entry(eResetExposure, eExposureGroup, QT_TRANSLATE_NOOP("MarletMainWindow", "Set to 0 EV"), "SHIFT+Z",
               QT_TRANSLATE_NOOP("MarletMainWindow", "Reset to 0 EV")),
         D::Double, 0),
    data(entry(eTintUp, eWhiteBalanceGroup,
               QT_TRANSLATE_NOOP("MarletMainWindow", "+1 Tint"), "CTRL+SHIFT+G", QT_TRANSLATE_NOOP("MarletMainWindow", "+1 Tint")),
         D::Int, 1),
    data(entry(eTintDown, eWhiteBalanceGroup,
               QT_TRANSLATE_NOOP("MarletMainWindow", "-1 Tint"), "CTRL+SHIFT+F", QT_TRANSLATE_NOOP("MarletMainWindow", "-1 Tint")),
         D::Int, -1),
    data(entry(eTemperatureUp, eWhiteBalanceGroup,
               QT_TRANSLATE_NOOP("MarletMainWindow", "+50 Temp"), "CTRL+G", QT_TRANSLATE_NOOP("MarletMainWindow", "+50 Temp")),
         D::Int, 50),
    data(entry(eTemperatureDown, eWhiteBalanceGroup,
               QT_TRANSLATE_NOOP("MarletMainWindow", "-50 Temp"), "CTRL+F", QT_TRANSLATE_NOOP("MarletMainWindow", "-50 Temp")),
         D::Int, -50),
    separator(eWhiteBalanceGroup),
    entry(eResetWhiteBalance, eWhiteBalanceGroup,
          QT_TRANSLATE_NOOP("MarletMainWindow", "Reset White Balance"), "SHIFT+F",
          QT_TRANSLATE_NOOP("MarletMainWindow", "Reset White Balance")),
    entry(eRotate0, eRotationGroup,
          QT_TRANSLATE_NOOP("MarletMainWindow", "Rotate 0"), "ALT+I", QT_TRANSLATE_NOOP("MarletMainWindow", "Rotate 0°")),
    entry(eRotateLeft, eRotationGroup, QT_TRANSLATE_NOOP("MarletMainWindow", "Rotate Left 90"), "ALT+J",
          QT_TRANSLATE_NOOP("MarletMainWindow", "Rotate Left 90°"), "rotccw.svg"),
    entry(eRotate180, eRotationGroup,
          QT_TRANSLATE_NOOP("MarletMainWindow", "Rotate 180"), "ALT+K", QT_TRANSLATE_NOOP("MarletMainWindow", "Rotate 180°")),
    entry(eRotateRight, eRotationGroup, QT_TRANSLATE_NOOP("MarletMainWindow", "Rotate Right 90"), "ALT+M",
          QT_TRANSLATE_NOOP("MarletMainWindow", "Rotate Right 90°"), "rotcw.svg"),
    entry(eRotateCCW, eRotationGroup,
          QT_TRANSLATE_NOOP("MarletMainWindow", "Rotate CCW"), "Ctrl+[", QT_TRANSLATE_NOOP("MarletMainWindow", "Rotate CCW")),
    entry(eRotateCW, eRotationGroup,
          QT_TRANSLATE_NOOP("MarletMainWindow", "Rotate CW"), "Ctrl+]", QT_TRANSLATE_NOOP("MarletMainWindow", "Rotate CW")),
    entry(eClipWarning, eNoGroup, QT_TRANSLATE_NOOP("MarletMainWindow", "Toggle Clipping Warning"), "W"),
    entry(eSaveRawDefault, eSettingsGroup,
          QT_TRANSLATE_NOOP("MarletMainWindow", "Save as RAW default settings..."), nullptr,
          QT_TRANSLATE_NOOP("MarletMainWindow", "Save as RAW default...")),
    entry(eSaveRenderedDefault, eSettingsGroup,
          QT_TRANSLATE_NOOP("MarletMainWindow", "Save as rendered default settings..."), nullptr,
          QT_TRANSLATE_NOOP("MarletMainWindow", "Save as rendered default...")),
    entry(eSaveCameraDefault, eSettingsGroup,
          QT_TRANSLATE_NOOP("MarletMainWindow", "Save as camera default settings..."), nullptr,
          QT_TRANSLATE_NOOP("MarletMainWindow", "Save as camera default...")),
    entry(eWriteXmp, eXmpGroup, QT_TRANSLATE_NOOP("MarletMainWindow", "Write standard XMP files"), nullptr,
          QT_TRANSLATE_NOOP("MarletMainWindow", "Write standard XMP files")),
    entry(eWriteLumoraXmp, eXmpGroup, QT_TRANSLATE_NOOP("MarletMainWindow", "Write Lumora XMP files"), nullptr,
          QT_TRANSLATE_NOOP("MarletMainWindow", "Write Lumora XMP files")),
};

} // namespace

// Gives access to the first row; the rows after it follow in creation order. A position in the
// table is not an action number: row 0 is "Full Screen", whose number is 32, while eHelp, number
// 0, is row 10. To find a command, go through the rows and compare their id.
const ActionTableEntry *actionTable()
{
    // The array has static storage, so the pointer stays valid for the whole run and the caller
    // must not free it. The array's length is lost in the conversion to a pointer and no end
    // marker follows the last row, so a loop has to stop at actionTableSize().
    return kTable;
}

// Counts rows, separators included, and is not interchangeable with mainaction::kCount. Some
// numbers, such as eUnused31 and eDockTools, have no row, and eSeparator has several. Use this
// count to walk the table, and kCount to size anything indexed by action number.
int actionTableSize()
{
    // The length comes from the array's type, so it follows by itself when rows are added or
    // removed. This works only where the array itself is visible: std::size does not accept the
    // plain pointer that actionTable() returns. The cast turns the unsigned size into the int that
    // callers can compare with an int index.
    return int(std::size(kTable));
}
