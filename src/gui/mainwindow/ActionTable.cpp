#include "ActionTable.h"

#include <QtGlobal>

#include <iterator>

namespace {

using D = ActionTableEntry::Data;
constexpr QKeySequence::StandardKey kNoKey = QKeySequence::UnknownKey;
constexpr int kNone = 22;

// A separator of the group.
constexpr ActionTableEntry separator(int group)
{
    return {124, group, nullptr, nullptr, kNoKey, nullptr, nullptr, nullptr, D::None, 0, false};
}

// A plain entry; the extras are set by the helpers below.
constexpr ActionTableEntry entry(int id, int group, const char *name, const char *key = nullptr,
                                 const char *menuText = nullptr, const char *icon = nullptr)
{
    return {id, group, name, key, kNoKey, menuText, icon, nullptr, D::None, 0, false};
}

constexpr ActionTableEntry standard(ActionTableEntry e, QKeySequence::StandardKey key)
{
    e.standardKey = key;
    return e;
}

constexpr ActionTableEntry tip(ActionTableEntry e, const char *toolTip)
{
    e.toolTip = toolTip;
    return e;
}

constexpr ActionTableEntry data(ActionTableEntry e, D kind, double value)
{
    e.dataKind = kind;
    e.data = value;
    return e;
}

constexpr ActionTableEntry checkable(ActionTableEntry e)
{
    e.checkable = true;
    return e;
}

// "Full Screen" takes F11 and "Exit" Ctrl+Q, the keys a Linux desktop gives them: the built-in
// Ctrl+F of "Full Screen" is also "-50 Temp"'s, and a key held by two actions fires neither
// (decision 621).
const ActionTableEntry kTable[] = {
    entry(32, 17, QT_TRANSLATE_NOOP("MarletMainWindow", "Full Screen"), "F11", nullptr, "screen-full.svg"),
    entry(36, 6, QT_TRANSLATE_NOOP("MarletMainWindow", "Magnifier"), "`", nullptr, "magnifier_big.svg"),
    entry(37, 6, QT_TRANSLATE_NOOP("MarletMainWindow", "History"), "Ctrl+Shift+H", nullptr, "history.svg"),
    entry(86, 6, QT_TRANSLATE_NOOP("MarletMainWindow", "EXIF Viewer"), "E"),
    entry(92, 6, QT_TRANSLATE_NOOP("MarletMainWindow", "Next Image"), "]"),
    entry(93, 6, QT_TRANSLATE_NOOP("MarletMainWindow", "Previous Image"), "["),
    entry(29, 0, QT_TRANSLATE_NOOP("MarletMainWindow", "Revert to Initial Settings"), "Ctrl+Shift+R",
          QT_TRANSLATE_NOOP("MarletMainWindow", "Apply Initial Settings")),
    entry(30, 0, QT_TRANSLATE_NOOP("MarletMainWindow", "Set to Current Default"), "Ctrl+R",
          QT_TRANSLATE_NOOP("MarletMainWindow", "Apply Default Settings")),
    entry(112, 0, QT_TRANSLATE_NOOP("MarletMainWindow", "Merge External Metadata"), nullptr,
          QT_TRANSLATE_NOOP("MarletMainWindow", "Merge External Metadata")),
    separator(0),
    standard(entry(0, kNone, QT_TRANSLATE_NOOP("MarletMainWindow", "Lumora Pro Help"), nullptr, nullptr, "help.svg"),
             QKeySequence::HelpContents),
    entry(94, kNone, QT_TRANSLATE_NOOP("MarletMainWindow", "Lumora Pro Learning Center")),
    entry(4, 2, QT_TRANSLATE_NOOP("MarletMainWindow", "New Version from Current"), "Insert",
          QT_TRANSLATE_NOOP("MarletMainWindow", "New Version from Current"), "version_new.svg"),
    entry(5, 2, QT_TRANSLATE_NOOP("MarletMainWindow", "New Version from Master"), nullptr,
          QT_TRANSLATE_NOOP("MarletMainWindow", "New Version from Master")),
    entry(6, 2, QT_TRANSLATE_NOOP("MarletMainWindow", "New Version from Import"), nullptr,
          QT_TRANSLATE_NOOP("MarletMainWindow", "New Version from Import")),
    entry(7, 2, QT_TRANSLATE_NOOP("MarletMainWindow", "New Version from Defaults"), nullptr,
          QT_TRANSLATE_NOOP("MarletMainWindow", "New Version from Defaults")),
    separator(2),
    standard(entry(8, 2, QT_TRANSLATE_NOOP("MarletMainWindow", "Remove Version"), nullptr,
                   QT_TRANSLATE_NOOP("MarletMainWindow", "Remove Version"), "version_remove.svg"),
             QKeySequence::Delete),
    entry(9, 2, QT_TRANSLATE_NOOP("MarletMainWindow", "Rename Version"), "F2",
          QT_TRANSLATE_NOOP("MarletMainWindow", "Rename Version"), "version_rename.svg"),
    separator(2),
    entry(111, 2, QT_TRANSLATE_NOOP("MarletMainWindow", "Show Master File Location"), nullptr,
          QT_TRANSLATE_NOOP("MarletMainWindow", "Show Master File Location")),
    standard(entry(1, 7, QT_TRANSLATE_NOOP("MarletMainWindow", "New Catalog..."), nullptr, nullptr, "database-new.svg"),
             QKeySequence::New),
    standard(entry(2, 7, QT_TRANSLATE_NOOP("MarletMainWindow", "Open Catalog..."), nullptr, nullptr, "database-open.svg"),
             QKeySequence::Open),
    standard(entry(3, 7, QT_TRANSLATE_NOOP("MarletMainWindow", "Close Catalog"), nullptr, nullptr, "database-close.svg"),
             QKeySequence::Close),
    separator(7),
    entry(109, 7, QT_TRANSLATE_NOOP("MarletMainWindow", "Write standard XMP for entire catalog")),
    entry(110, 7, QT_TRANSLATE_NOOP("MarletMainWindow", "Write Lumora XMP for entire catalog")),
    entry(10, 1, QT_TRANSLATE_NOOP("MarletMainWindow", "Stack"), "K", QT_TRANSLATE_NOOP("MarletMainWindow", "Stack"),
          "stack.svg"),
    entry(11, 1, QT_TRANSLATE_NOOP("MarletMainWindow", "UnStack"), "CTRL+K",
          QT_TRANSLATE_NOOP("MarletMainWindow", "Unstack"), "unstack.svg"),
    entry(12, 1, QT_TRANSLATE_NOOP("MarletMainWindow", "Roll/Unroll Stack"), "CTRL+SHIFT+K",
          QT_TRANSLATE_NOOP("MarletMainWindow", "Roll/Unroll Stack"), "stack_roll.svg"),
    entry(13, 3, QT_TRANSLATE_NOOP("MarletMainWindow", "0 Stars"), "0", QT_TRANSLATE_NOOP("MarletMainWindow", "0 Stars")),
    entry(14, 3, QT_TRANSLATE_NOOP("MarletMainWindow", "1 Star"), "1", QT_TRANSLATE_NOOP("MarletMainWindow", "1 Star")),
    entry(15, 3, QT_TRANSLATE_NOOP("MarletMainWindow", "2 Stars"), "2", QT_TRANSLATE_NOOP("MarletMainWindow", "2 Stars")),
    entry(16, 3, QT_TRANSLATE_NOOP("MarletMainWindow", "3 Stars"), "3", QT_TRANSLATE_NOOP("MarletMainWindow", "3 Stars")),
    entry(17, 3, QT_TRANSLATE_NOOP("MarletMainWindow", "4 Stars"), "4", QT_TRANSLATE_NOOP("MarletMainWindow", "4 Stars")),
    entry(18, 3, QT_TRANSLATE_NOOP("MarletMainWindow", "5 Stars"), "5", QT_TRANSLATE_NOOP("MarletMainWindow", "5 Stars")),
    entry(19, 4, QT_TRANSLATE_NOOP("MarletMainWindow", "No Label"), nullptr, QT_TRANSLATE_NOOP("MarletMainWindow", "No Label")),
    entry(20, 4, QT_TRANSLATE_NOOP("MarletMainWindow", "Red Label"), nullptr, QT_TRANSLATE_NOOP("MarletMainWindow", "Red Label")),
    entry(21, 4, QT_TRANSLATE_NOOP("MarletMainWindow", "Yellow Label"), nullptr,
          QT_TRANSLATE_NOOP("MarletMainWindow", "Yellow Label")),
    entry(22, 4, QT_TRANSLATE_NOOP("MarletMainWindow", "Green Label"), nullptr,
          QT_TRANSLATE_NOOP("MarletMainWindow", "Green Label")),
    entry(23, 4, QT_TRANSLATE_NOOP("MarletMainWindow", "Blue Label"), nullptr, QT_TRANSLATE_NOOP("MarletMainWindow", "Blue Label")),
    entry(24, 4, QT_TRANSLATE_NOOP("MarletMainWindow", "Purple Label"), nullptr,
          QT_TRANSLATE_NOOP("MarletMainWindow", "Purple Label")),
    entry(96, 16, QT_TRANSLATE_NOOP("MarletMainWindow", "Filter Panel")),
    entry(25, 5, QT_TRANSLATE_NOOP("MarletMainWindow", "Flag as Pick"), ".", QT_TRANSLATE_NOOP("MarletMainWindow", "Flag as Pick")),
    entry(27, 5, QT_TRANSLATE_NOOP("MarletMainWindow", "Flag as Reject"), ",",
          QT_TRANSLATE_NOOP("MarletMainWindow", "Flag as Reject")),
    entry(26, 5, QT_TRANSLATE_NOOP("MarletMainWindow", "Clear Flag"), "/", QT_TRANSLATE_NOOP("MarletMainWindow", "Clear Flag")),
    checkable(entry(44, 8, QT_TRANSLATE_NOOP("MarletMainWindow", "Pan"), "H", QT_TRANSLATE_NOOP("MarletMainWindow", "Pan"))),
    checkable(entry(45, 8, QT_TRANSLATE_NOOP("MarletMainWindow", "Click White"), "I",
                    QT_TRANSLATE_NOOP("MarletMainWindow", "Click White"))),
    checkable(entry(46, 8, QT_TRANSLATE_NOOP("MarletMainWindow", "Crop"), "C", QT_TRANSLATE_NOOP("MarletMainWindow", "Crop"))),
    checkable(entry(47, 8, QT_TRANSLATE_NOOP("MarletMainWindow", "Straightening"), "S",
                    QT_TRANSLATE_NOOP("MarletMainWindow", "Straightening"))),
    checkable(data(entry(48, 8, QT_TRANSLATE_NOOP("MarletMainWindow", "Circle Region"), nullptr,
                         QT_TRANSLATE_NOOP("MarletMainWindow", "Circle Region"), "region-circle.svg"),
                   D::Int, 6)),
    checkable(data(entry(49, 8, QT_TRANSLATE_NOOP("MarletMainWindow", "Polygon Region"), nullptr,
                         QT_TRANSLATE_NOOP("MarletMainWindow", "Polygon Region"), "region-polygon.svg"),
                   D::Int, 7)),
    checkable(data(entry(50, 8, QT_TRANSLATE_NOOP("MarletMainWindow", "Curve Region"), nullptr,
                         QT_TRANSLATE_NOOP("MarletMainWindow", "Curve Region"), "region-curve.svg"),
                   D::Int, 8)),
    checkable(data(entry(51, 8, QT_TRANSLATE_NOOP("MarletMainWindow", "Brush Region"), nullptr,
                         QT_TRANSLATE_NOOP("MarletMainWindow", "Brush Region"), "region-brush.svg"),
                   D::Int, 9)),
    tip(data(entry(119, 19, QT_TRANSLATE_NOOP("MarletMainWindow", "Black Point Tool"), nullptr,
                   QT_TRANSLATE_NOOP("MarletMainWindow", "Black Point Tool"), "clickblack.svg"),
             D::Int, 102),
        QT_TRANSLATE_NOOP("MarletMainWindow", "Black Point tool. Click the image to set the black point.")),
    tip(data(entry(120, 19, QT_TRANSLATE_NOOP("MarletMainWindow", "Grey Point Tool"), nullptr,
                   QT_TRANSLATE_NOOP("MarletMainWindow", "Grey Point Tool"), "clickgrey.svg"),
             D::Int, 101),
        QT_TRANSLATE_NOOP("MarletMainWindow", "Grey Point tool. Click the image to set the grey point.")),
    tip(data(entry(121, 19, QT_TRANSLATE_NOOP("MarletMainWindow", "White Point Tool"), nullptr,
                   QT_TRANSLATE_NOOP("MarletMainWindow", "White Point Tool"), "clickwhite.svg"),
             D::Int, 100),
        QT_TRANSLATE_NOOP("MarletMainWindow", "White Point tool. Click the image to set the White point.")),
    entry(38, kNone, QT_TRANSLATE_NOOP("MarletMainWindow", "Slideshow..."), "V"),
    checkable(entry(39, kNone, QT_TRANSLATE_NOOP("MarletMainWindow", "Toggle Multi-Image View"), "M", nullptr, "thumbs.svg")),
    checkable(entry(40, kNone, QT_TRANSLATE_NOOP("MarletMainWindow", "Lock Position and Zoom"), "!")),
    entry(28, kNone, QT_TRANSLATE_NOOP("MarletMainWindow", "New Library Folder...")),
    entry(41, kNone, QT_TRANSLATE_NOOP("MarletMainWindow", "Exit"), "Ctrl+Q", nullptr, "exit.svg"),
    entry(42, kNone, QT_TRANSLATE_NOOP("MarletMainWindow", "Preferences..."), nullptr, nullptr, "preferences.svg"),
    entry(43, 17, QT_TRANSLATE_NOOP("MarletMainWindow", "Toggle Orientation"), "CTRL+L", nullptr, "screen-portrait.svg"),
    entry(52, kNone, QT_TRANSLATE_NOOP("MarletMainWindow", "Toggle Left Panel"), "L"),
    entry(53, kNone, QT_TRANSLATE_NOOP("MarletMainWindow", "Toggle Right Panel"), "R"),
    entry(54, kNone, QT_TRANSLATE_NOOP("MarletMainWindow", "Toggle Both Left and Right Panel")),
    entry(33, 17, QT_TRANSLATE_NOOP("MarletMainWindow", "Image View"), "F6", nullptr, "screen-image.svg"),
    entry(34, 17, QT_TRANSLATE_NOOP("MarletMainWindow", "Standard View"), "F7", nullptr, "screen.svg"),
    entry(35, 17, QT_TRANSLATE_NOOP("MarletMainWindow", "Thumbnail View"), "F8", nullptr, "screen-thumb.svg"),
    entry(107, 9, QT_TRANSLATE_NOOP("MarletMainWindow", "Open File...")),
    standard(entry(104, 9, QT_TRANSLATE_NOOP("MarletMainWindow", "Save File As...")), QKeySequence::Save),
    entry(108, 9, QT_TRANSLATE_NOOP("MarletMainWindow", "Recent Files")),
    entry(105, 9, QT_TRANSLATE_NOOP("MarletMainWindow", "Download..."), "ALT+D"),
    entry(57, 9, QT_TRANSLATE_NOOP("MarletMainWindow", "Import Photos from Folder..."), "CTRL+I"),
    entry(55, 9, QT_TRANSLATE_NOOP("MarletMainWindow", "Import Selected Files..."), "CTRL+SHIFT+I", nullptr,
          "import-selected.svg"),
    tip(entry(56, 9, QT_TRANSLATE_NOOP("MarletMainWindow", "Quick Import of Selected Files")),
        QT_TRANSLATE_NOOP("MarletMainWindow", "Import selected files using the last import settings.")),
    entry(123, kNone, QT_TRANSLATE_NOOP("MarletMainWindow", "Install Plugin...")),
    entry(122, kNone, QT_TRANSLATE_NOOP("MarletMainWindow", "Toggle Soft Proofing")),
    standard(entry(106, kNone, QT_TRANSLATE_NOOP("MarletMainWindow", "Print...")), QKeySequence::Print),
    entry(113, kNone, QT_TRANSLATE_NOOP("MarletMainWindow", "Refresh File System"), "F5"),
    entry(116, kNone, QT_TRANSLATE_NOOP("MarletMainWindow", "Show/Hide Floating Tools Panel"), nullptr,
          QT_TRANSLATE_NOOP("MarletMainWindow", "Show/Hide Floating Tools Panel")),
    entry(117, kNone, QT_TRANSLATE_NOOP("MarletMainWindow", "Pan Override"), " "),
    entry(118, kNone, QT_TRANSLATE_NOOP("MarletMainWindow", "Maintain Zoom When Switching Images")),
    entry(58, 10, QT_TRANSLATE_NOOP("MarletMainWindow", "Zoom 1:1"), "CTRL+ALT+0", QT_TRANSLATE_NOOP("MarletMainWindow", "Zoom 1:1")),
    entry(59, 10, QT_TRANSLATE_NOOP("MarletMainWindow", "Toggle 1:1"), nullptr, QT_TRANSLATE_NOOP("MarletMainWindow", "Toggle 1:1"),
          "zoom-100.svg"),
    entry(60, 10, QT_TRANSLATE_NOOP("MarletMainWindow", "Zoom to Fit"), "CTRL+0", QT_TRANSLATE_NOOP("MarletMainWindow", "Zoom to Fit")),
    entry(61, 10, QT_TRANSLATE_NOOP("MarletMainWindow", "Toggle Fit"), nullptr, QT_TRANSLATE_NOOP("MarletMainWindow", "Toggle Fit"),
          "zoom-fit.svg"),
    entry(62, 10, QT_TRANSLATE_NOOP("MarletMainWindow", "Increase Zoom"), "CTRL+=",
          QT_TRANSLATE_NOOP("MarletMainWindow", "Increase Zoom"), "zoom-in.svg"),
    entry(63, 10, QT_TRANSLATE_NOOP("MarletMainWindow", "Decrease Zoom"), "CTRL+-",
          QT_TRANSLATE_NOOP("MarletMainWindow", "Decrease Zoom"), "zoom-out.svg"),
    entry(66, 11, QT_TRANSLATE_NOOP("MarletMainWindow", "Increase Magnifier Zoom"), "CTRL+SHIFT+=",
          QT_TRANSLATE_NOOP("MarletMainWindow", "Increase Magnifier Zoom"), "magnifier_plus.svg"),
    entry(67, 11, QT_TRANSLATE_NOOP("MarletMainWindow", "Decrease Magnifier Zoom"), "CTRL+SHIFT+-",
          QT_TRANSLATE_NOOP("MarletMainWindow", "Decrease Magnifier Zoom"), "magnifier_minus.svg"),
    entry(64, 11, QT_TRANSLATE_NOOP("MarletMainWindow", "Increase Magnifier Size"), "ALT+SHIFT+=",
          QT_TRANSLATE_NOOP("MarletMainWindow", "Increase Magnifier Size"), "magnifier_big.svg"),
    entry(65, 11, QT_TRANSLATE_NOOP("MarletMainWindow", "Decrease Magnifier Size"), "ALT+SHIFT+-",
          QT_TRANSLATE_NOOP("MarletMainWindow", "Decrease Magnifier Size"), "magnifier_small.svg"),
    data(entry(70, 12, QT_TRANSLATE_NOOP("MarletMainWindow", "Add 1/10 Stop EV"), "ALT+X",
               QT_TRANSLATE_NOOP("MarletMainWindow", "+1/10 Stop EV")),
         D::Float, 0.1),
    data(entry(68, 12, QT_TRANSLATE_NOOP("MarletMainWindow", "Add 1/2 Stop EV"), "CTRL+ALT+SHIFT+X",
               QT_TRANSLATE_NOOP("MarletMainWindow", "+1/2 Stop EV")),
         D::Float, 0.5),
    data(entry(69, 12, QT_TRANSLATE_NOOP("MarletMainWindow", "Add 1/3 Stop EV"), "ALT+SHIFT+X",
               QT_TRANSLATE_NOOP("MarletMainWindow", "+1/3 Stop EV")),
         D::Float, 0.3335),
    separator(12),
    data(entry(73, 12, QT_TRANSLATE_NOOP("MarletMainWindow", "Subtract 1/10 Stop EV"), "ALT+Z",
               QT_TRANSLATE_NOOP("MarletMainWindow", "-1/10 Stop EV")),
         D::Float, -0.1),
    data(entry(71, 12, QT_TRANSLATE_NOOP("MarletMainWindow", "Subtract 1/2 Stop EV"), "CTRL+ALT+SHIFT+Z",
               QT_TRANSLATE_NOOP("MarletMainWindow", "-1/2 Stop EV")),
         D::Float, -0.5),
    data(entry(72, 12, QT_TRANSLATE_NOOP("MarletMainWindow", "Subtract 1/3 Stop EV"), "ALT+SHIFT+Z",
               QT_TRANSLATE_NOOP("MarletMainWindow", "-1/3 Stop EV")),
         D::Float, -0.3335),
    separator(12),
    data(entry(74, 12, QT_TRANSLATE_NOOP("MarletMainWindow", "Set to 0 EV"), "SHIFT+Z",
               QT_TRANSLATE_NOOP("MarletMainWindow", "Reset to 0 EV")),
         D::Double, 0),
    data(entry(75, 13, QT_TRANSLATE_NOOP("MarletMainWindow", "+1 Tint"), "CTRL+SHIFT+G", QT_TRANSLATE_NOOP("MarletMainWindow", "+1 Tint")),
         D::Int, 1),
    data(entry(76, 13, QT_TRANSLATE_NOOP("MarletMainWindow", "-1 Tint"), "CTRL+SHIFT+F", QT_TRANSLATE_NOOP("MarletMainWindow", "-1 Tint")),
         D::Int, -1),
    data(entry(77, 13, QT_TRANSLATE_NOOP("MarletMainWindow", "+50 Temp"), "CTRL+G", QT_TRANSLATE_NOOP("MarletMainWindow", "+50 Temp")),
         D::Int, 50),
    data(entry(78, 13, QT_TRANSLATE_NOOP("MarletMainWindow", "-50 Temp"), "CTRL+F", QT_TRANSLATE_NOOP("MarletMainWindow", "-50 Temp")),
         D::Int, -50),
    separator(13),
    entry(79, 13, QT_TRANSLATE_NOOP("MarletMainWindow", "Reset White Balance"), "SHIFT+F",
          QT_TRANSLATE_NOOP("MarletMainWindow", "Reset White Balance")),
    entry(80, 14, QT_TRANSLATE_NOOP("MarletMainWindow", "Rotate 0"), "ALT+I", QT_TRANSLATE_NOOP("MarletMainWindow", "Rotate 0°")),
    entry(81, 14, QT_TRANSLATE_NOOP("MarletMainWindow", "Rotate Left 90"), "ALT+J",
          QT_TRANSLATE_NOOP("MarletMainWindow", "Rotate Left 90°"), "rotccw.svg"),
    entry(82, 14, QT_TRANSLATE_NOOP("MarletMainWindow", "Rotate 180"), "ALT+K", QT_TRANSLATE_NOOP("MarletMainWindow", "Rotate 180°")),
    entry(83, 14, QT_TRANSLATE_NOOP("MarletMainWindow", "Rotate Right 90"), "ALT+M",
          QT_TRANSLATE_NOOP("MarletMainWindow", "Rotate Right 90°"), "rotcw.svg"),
    entry(84, 14, QT_TRANSLATE_NOOP("MarletMainWindow", "Rotate CCW"), "Ctrl+[", QT_TRANSLATE_NOOP("MarletMainWindow", "Rotate CCW")),
    entry(85, 14, QT_TRANSLATE_NOOP("MarletMainWindow", "Rotate CW"), "Ctrl+]", QT_TRANSLATE_NOOP("MarletMainWindow", "Rotate CW")),
    entry(95, kNone, QT_TRANSLATE_NOOP("MarletMainWindow", "Toggle Clipping Warning"), "W"),
    entry(87, 0, QT_TRANSLATE_NOOP("MarletMainWindow", "Save as RAW default settings..."), nullptr,
          QT_TRANSLATE_NOOP("MarletMainWindow", "Save as RAW default...")),
    entry(88, 0, QT_TRANSLATE_NOOP("MarletMainWindow", "Save as rendered default settings..."), nullptr,
          QT_TRANSLATE_NOOP("MarletMainWindow", "Save as rendered default...")),
    entry(89, 0, QT_TRANSLATE_NOOP("MarletMainWindow", "Save as camera default settings..."), nullptr,
          QT_TRANSLATE_NOOP("MarletMainWindow", "Save as camera default...")),
    entry(90, 15, QT_TRANSLATE_NOOP("MarletMainWindow", "Write standard XMP files"), nullptr,
          QT_TRANSLATE_NOOP("MarletMainWindow", "Write standard XMP files")),
    entry(91, 15, QT_TRANSLATE_NOOP("MarletMainWindow", "Write Lumora XMP files"), nullptr,
          QT_TRANSLATE_NOOP("MarletMainWindow", "Write Lumora XMP files")),
};

} // namespace

const ActionTableEntry *actionTable()
{
    return kTable;
}

int actionTableSize()
{
    return int(std::size(kTable));
}
