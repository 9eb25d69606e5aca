/*
 * Implements the functions that routine plug-ins call through the host's tables, and fills those
 * tables. Handles are resolved through PluginHandles, and the blocks used for registration through
 * Plugin::fromBlock(); one that resolves to nothing gets a neutral answer such as 0, -1 or null,
 * or the call does nothing. Strings made here go back as handles in the shared registry and stay
 * there until the plug-in frees them. Reading, writing and adding options first maps the plug-in
 * id to an option group with groupOf().
 */
#include "PluginHostFunctions.h"

#include "BaseOptionList.h"
#include "MImage.h"
#include "MString.h"
#include "OptionList.h"
#include "Plugin.h"
#include "PluginHandles.h"
#include "PluginLibrary.h"
#include "PluginManager.h"
#include "Prompter.h"
#include "StackTile.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDebug>
#include <QLabel>
#include <QSignalBlocker>
#include <QWidget>

#include <optional>

// Every function here is called by plug-in code through the tables: none throws, and every
// handle goes through PluginHandles before it is used.

namespace {

using namespace PluginHandles;

// The plug-ins' C strings are UTF-8 both ways, as MStringAscii answers (QString's 8-bit text on
// this platform): a name such as "Zürich" comes back as it went in.
QString text(const char *value)
{
    return value ? QString::fromUtf8(value) : QString();
}

QString translated(const char *context, const char *value)
{
    return value ? QCoreApplication::translate(context ? context : "", value) : QString();
}

// The option group a plug-in id stands for: 0 for plug-in id 0 (only when reading), none for
// an id no loaded plug-in has.
std::optional<int> groupOf(MHandle plugin, bool forWriting)
{
    if (plugin == 0)
        return forWriting ? std::nullopt : std::optional<int>(0);
    const PluginManager *manager = PluginManager::current();
    // The range is checked before the cast to int: a handle of 4294967297 would otherwise be cut
    // down to 1 and stand for another plug-in.
    if (!manager || plugin < 0 || plugin > MHandle(INT32_MAX))
        return std::nullopt;
    const PluginLibrary *library = manager->lib(int(plugin));
    if (!library)
        return std::nullopt;
    return library->groupId();
}

// --- utility ---

void messageBox(const char *title, const char *body)
{
    if (Prompter *prompter = Prompter::current())
        prompter->tellInformation(translated("QObject", title), translated("QObject", body));
}

void debugTrace(const char *line)
{
    if (line)
        qDebug().noquote() << text(line);
}

MHandle openFileName(const char *caption, const char *folder, const char *filter)
{
    // Without a prompter, or when no file is chosen, the answer is the null handle. Otherwise it
    // is a new string with the first file, which the plug-in has to free.
    Prompter *prompter = Prompter::current();
    if (!prompter)
        return 0;
    QString selected;
    const QStringList files =
            prompter->askOpenFiles(translated("QObject", caption), text(folder), text(filter), selected, nullptr);
    return files.isEmpty() || files.first().isEmpty() ? 0 : newString(files.first());
}

// --- strings ---

MHandle stringAlloc()
{
    return newString();
}

MHandle stringAllocFromAscii(const char *value)
{
    // A null value still gives a string, an empty one, so the plug-in receives a handle it can
    // write to and free.
    return value ? adoptString(new MString(text(value)), true, true) : newString();
}

MHandle stringAllocFromUnicode(unsigned short *units, int length)
{
    if (!units || length <= 0)
        return newString();
    // The length counts UTF-16 units and no terminator is needed; a character outside the basic
    // plane takes a surrogate pair and counts as 2.
    return newString(QString::fromUtf16(reinterpret_cast<const char16_t *>(units), length));
}

void stringFree(MHandle s)
{
    freeString(s);
}

int stringLength(MHandle s)
{
    const MString *found = string(s);
    return found ? found->length() : 0;
}

void stringCopy(MHandle dst, MHandle src)
{
    MString *target = writableString(dst);
    const MString *source = string(src);
    if (target && source && target != source)
        *target = source->qstring();
}

MHandle stringDup(MHandle s)
{
    const MString *found = string(s);
    return found ? newString(found->qstring()) : 0;
}

const char *stringAscii(MHandle s)
{
    const MString *found = string(s);
    return found ? found->local8Bit() : nullptr;
}

const unsigned short *stringUnicode(MHandle s)
{
    const MString *found = string(s);
    return found ? found->ucs2() : nullptr;
}

void stringFromAscii(MHandle s, const char *value)
{
    if (MString *target = writableString(s))
        *target = value ? MString(text(value)) : MString();
}

void stringFromUnicode(MHandle s, unsigned short *units, int length)
{
    MString *target = writableString(s);
    if (!target)
        return;
    *target = units && length > 0 ? QString::fromUtf16(reinterpret_cast<const char16_t *>(units), length) : QString();
}

// Tests for equality and gives no order: 0 when both handles resolve and the texts match, else 1.
// An unknown handle therefore differs even from itself.
int stringCompare(MHandle a, MHandle b)
{
    const MString *first = string(a);
    const MString *second = string(b);
    return first && second && first->qstring() == second->qstring() ? 0 : 1;
}

int stringCompareCString(MHandle s, const char *value)
{
    const MString *found = string(s);
    return found && value && found->qstring() == text(value) ? 0 : 1;
}

// The source text is taken into a QString of its own before it is appended, so both handles may
// name the same string: "ab" joined to itself becomes "abab".
void stringConcat(MHandle dst, MHandle src)
{
    MString *target = writableString(dst);
    const MString *source = string(src);
    if (target && source)
        *target += QString(source->qstring());
}

void stringConcatCString(MHandle s, const char *value)
{
    MString *target = writableString(s);
    if (target && value)
        *target += MString(text(value));
}

const unsigned short *stringUcs2(MHandle s)
{
    return stringUnicode(s);
}

void stringTranslate(MHandle s, const char *context, const char *value)
{
    if (MString *target = writableString(s))
        *target = translated(context, value);
}

// --- images ---

// Rows from -MImagePadLines to height + MImagePadLines - 1: a routine that works on what the
// image announces must reach its pad rows, or they keep the unprocessed picture and the next
// step's neighbourhood reads show it as lines along every tile edge. The pad rows lie where the
// layout puts any row, at whole rows from the first and the last image row (the ends of the
// first and the last strip).
unsigned char *imageScanline(MHandle handle, int row)
{
    const MImage *found = image(handle);
    if (!found || found->isNull() || found->height() <= 0)
        return nullptr;
    // Half of the padding lies above the image and half below. With a height of 100 and a padded
    // height of 108, pad is 4: rows -4 to 103 are answered, and row 104 gives null.
    const int pad = (found->paddedHeight() - found->height()) / 2; // MImagePadLines
    if (row < -pad || row >= found->height() + pad)
        return nullptr;
    // Row -2 starts two whole rows before row 0. The count is widened to ptrdiff_t before the
    // multiplication, so the byte offset is not formed in int.
    if (row < 0)
        return found->scanLine(0) - std::ptrdiff_t(-row) * found->rowBytes();
    // Counts on from the last image row: with a height of 100, row 101 is row 99 plus 101 - 100 +
    // 1 = 2 rows.
    if (row >= found->height())
        return found->scanLine(found->height() - 1) + std::ptrdiff_t(row - found->height() + 1) * found->rowBytes();
    return found->scanLine(row);
}

// Row numbers and limits are those of imageScanline(). The pointer's type says nothing about the
// image; MImageBytesPerChannel tells whether a sample takes 2 bytes.
unsigned short *imageScanline16(MHandle handle, int row)
{
    return reinterpret_cast<unsigned short *>(imageScanline(handle, row));
}

template<typename Value, Value (*Read)(const MImage &)>
Value imageValue(MHandle handle)
{
    // Turns one of the small readers below into a table function: an instantiation such as
    // imageValue<int, width> is a plain function that takes a handle, which a table slot can hold.
    // The handle is resolved here, with 0 for an unknown one, so the readers can take a reference
    // and need no null check.
    const MImage *found = image(handle);
    return found ? Read(*found) : Value(0);
}

int planar(const MImage &i) { return i.planer() ? 1 : 0; }
int rowBytes(const MImage &i) { return i.rowBytes(); }
int rowWords(const MImage &i) { return i.rowWords(); }
long planeBytes(const MImage &i) { return long(i.planeBytes()); }
long planeWords(const MImage &i) { return long(i.planeWords()); }
int padWidth(const MImage &i) { return i.pad(); }
// The padding on one side, the same half that sets the row limits in imageScanline().
int padLines(const MImage &i) { return (i.paddedHeight() - i.height()) / 2; }
int channels(const MImage &i) { return i.numChannels(); }
int bytesPerChannel(const MImage &i) { return i.bytesPerChannel(); }
// In bytes; the image counts it in samples.
int nextPixel(const MImage &i) { return i.nextPixel() * i.bytesPerChannel(); }
int width(const MImage &i) { return i.width(); }
int height(const MImage &i) { return i.height(); }

// --- tiles ---

MHandle tileImage(MHandle handle)
{
    // The image's handle resolves in turn because CallScope::add() enters a tile together with its
    // image.
    const StackTile *found = tile(handle);
    return found ? handleOf(found->image()) : 0;
}

int tileX(MHandle handle)
{
    const StackTile *found = tile(handle);
    return found ? found->x() : -1;
}

int tileY(MHandle handle)
{
    const StackTile *found = tile(handle);
    return found ? found->y() : -1;
}

MTileSize tileActiveSize(MHandle handle)
{
    const StackTile *found = tile(handle);
    if (!found)
        return MTileSize{0, 0};
    const QSize size = found->activeSize();
    return MTileSize{size.width(), size.height()};
}

// --- registration ---

constexpr int kHighestStage = 650;

void registerPipeRoutines(MHandle block, MPipeRoutine routine, int stage, int priority)
{
    Plugin *record = Plugin::fromBlock(block);
    // An unknown block or too high a stage is dropped without an answer, as the function returns
    // nothing: stage 650 is passed on to the record, 651 is not.
    if (record && stage <= kHighestStage)
        record->registerPipeRoutine(routine, stage, priority);
}

template<Plugin::Callback Kind>
void registerCallback(MHandle block, MOptionCallback callback)
{
    // The callback's signature does not tell which event it is for, so the kind is a template
    // argument and each of the four table slots gets an instantiation of its own.
    if (Plugin *record = Plugin::fromBlock(block))
        record->setCallback(Kind, callback);
}

void registerOptionsInit(MHandle block, MOptionsInitCallback callback)
{
    if (Plugin *record = Plugin::fromBlock(block))
        record->setOptionsInit(callback);
}

// Returns 0 once registered; an unknown block, a null name and a refusal by the record give -1.
// The -1 inside the Button takes the place where registerSettingsButton() puts its option id.
int registerButton(MHandle block, MOptionCallback callback, const char *button)
{
    Plugin *record = Plugin::fromBlock(block);
    if (!record || !button)
        return -1;
    return record->registerButton(text(button), Plugin::Button{callback, -1}) ? 0 : -1;
}

int registerSettingsButton(MHandle block, MOptionCallback callback, const char *button, int option)
{
    Plugin *record = Plugin::fromBlock(block);
    if (!record || !button)
        return -1;
    return record->registerButton(text(button), Plugin::Button{callback, option}) ? 0 : -1;
}

void registerNeedsToRun(MHandle block, MNeedsToRunRoutine routine)
{
    if (Plugin *record = Plugin::fromBlock(block))
        record->setNeedsToRun(routine);
}

// --- memory ---

MHandle memoryAlloc(int size)
{
    return newMemory(size);
}

void memoryFree(MHandle handle)
{
    freeMemory(handle);
}

void *memoryPtr(MHandle handle)
{
    return memory(handle);
}

// --- options ---

int optionListContains(MHandle list, int id, MHandle plugin)
{
    const BaseOptionList *found = options(list);
    const std::optional<int> group = groupOf(plugin, false);
    return found && group && found->contains(id, *group) ? 1 : 0;
}

template<typename Value, typename Get>
int getOption(MHandle list, int id, MHandle plugin, Value *value, Get get)
{
    // Shared body of the typed getters. The list reports through held whether it has the option,
    // but the value is written in either case, so a plug-in must go by the result to tell a held
    // option from a missing one. If the list, the plug-in id or the value pointer is no good,
    // nothing is written and the result is 0.
    const BaseOptionList *found = options(list);
    const std::optional<int> group = groupOf(plugin, false);
    if (!found || !group || !value)
        return 0;
    bool held = false;
    *value = get(*found, id, *group, held);
    return held ? 1 : 0;
}

int getOptionBool(MHandle list, int id, MHandle plugin, bool *value)
{
    return getOption(list, id, plugin, value,
                     [](const BaseOptionList &l, int i, int g, bool &held) { return l.getBool(i, g, held); });
}

int getOptionInt(MHandle list, int id, MHandle plugin, int *value)
{
    return getOption(list, id, plugin, value,
                     [](const BaseOptionList &l, int i, int g, bool &held) { return l.getInt(i, g, held); });
}

int getOptionDouble(MHandle list, int id, MHandle plugin, double *value)
{
    return getOption(list, id, plugin, value,
                     [](const BaseOptionList &l, int i, int g, bool &held) { return l.getDouble(i, g, held); });
}

// The text goes into a string the plug-in supplies, so that handle must be writable; it is checked
// before the option is looked up. The MString then plays the part that the plain pointer has in
// the other getters.
int getOptionString(MHandle list, int id, MHandle plugin, MHandle result)
{
    MString *target = writableString(result);
    if (!target)
        return 0;
    return getOption(list, id, plugin, target, [](const BaseOptionList &l, int i, int g, bool &held) {
        return l.getString(i, g, held);
    });
}

template<typename Set>
int setOption(MHandle list, int id, MHandle plugin, Set set)
{
    // Shared body of the typed setters. Plug-in id 0, which reads from group 0, gets no group for
    // writing: setOptionInt(list, 5, 0, 1) returns 0 and leaves the list alone.
    BaseOptionList *found = options(list);
    const std::optional<int> group = groupOf(plugin, true);
    if (!found || !group)
        return 0;
    return set(*found, id, *group) ? 1 : 0;
}

int setOptionBool(MHandle list, int id, MHandle plugin, bool value)
{
    return setOption(list, id, plugin,
                     [value](BaseOptionList &l, int i, int g) { return l.setBool(i, g, value, false); });
}

int setOptionInt(MHandle list, int id, MHandle plugin, int value)
{
    return setOption(list, id, plugin,
                     [value](BaseOptionList &l, int i, int g) { return l.setInt(i, g, value, false); });
}

int setOptionDouble(MHandle list, int id, MHandle plugin, double value)
{
    return setOption(list, id, plugin,
                     [value](BaseOptionList &l, int i, int g) { return l.setDouble(i, g, value, false); });
}

// This setter has no result, unlike the other three, so an unknown string handle or a refused
// write goes unreported to the plug-in.
void setOptionString(MHandle list, int id, MHandle plugin, MHandle value)
{
    const MString *source = string(value);
    if (!source)
        return;
    const QString copy = source->qstring();
    setOption(list, id, plugin, [&copy](BaseOptionList &l, int i, int g) { return l.setString(i, g, copy, false); });
}

// Here group is the number of the option group itself, not a plug-in id to be mapped by groupOf().
// The name is looked up in the zero list; an unknown name handle, a missing zero list or a group
// outside 0 to INT32_MAX gives -1.
int optionIdByName(MHandle name, MHandle group)
{
    const MString *found = string(name);
    const BaseOptionList *zero = OptionList::zeroList();
    if (!found || !zero || group < 0 || group > MHandle(INT32_MAX))
        return -1;
    return zero->idFromName(found->qstring(), int(group));
}

// --- option adding (buildDefaults) ---

template<typename Value>
int addOption(MHandle plugin, int id, const char *name, const char *label, const char *section,
              const char *description, Value defaultValue, int flags)
{
    // Shared body of the typed adders. The label and the description are translated, with the
    // group's name as context, while the name and the section go in as given. The result is 0 when
    // the option was added and -1 for plug-in id 0, an unknown plug-in, no manager, a null name or
    // a refusal by madd().
    const std::optional<int> group = groupOf(plugin, true);
    const PluginManager *manager = PluginManager::current();
    if (!group || !manager || !name)
        return -1;
    // The byte array has to outlive both translated() calls below, which use its constData().
    const QByteArray context = manager->groupName(*group).toUtf8();
    const bool added = OptionList::madd(id, *group, text(name), translated(context.constData(), label), text(section),
                                        translated(context.constData(), description), defaultValue, defaultValue, 0,
                                        unsigned(flags), QStringLiteral("Positive Vignette"));
    return added ? 0 : -1;
}

int addBoolOption(MHandle plugin, int id, const char *name, const char *label, const char *section,
                  const char *description, int defaultValue, int flags)
{
    // The default arrives as an int. The comparison makes the Value type bool, so madd() receives
    // a bool, and a default of 2 counts as true.
    return addOption(plugin, id, name, label, section, description, defaultValue != 0, flags);
}

int addIntOption(MHandle plugin, int id, const char *name, const char *label, const char *section,
                 const char *description, int defaultValue, int flags)
{
    return addOption(plugin, id, name, label, section, description, defaultValue, flags);
}

int addDoubleOption(MHandle plugin, int id, const char *name, const char *label, const char *section,
                    const char *description, double defaultValue, int flags)
{
    return addOption(plugin, id, name, label, section, description, defaultValue, flags);
}

int addStringOption(MHandle plugin, int id, const char *name, const char *label, const char *section,
                    const char *description, const char *defaultValue, int flags)
{
    return addOption(plugin, id, name, label, section, description, text(defaultValue), flags);
}

// --- combo boxes ---

QComboBox *combo(MHandle handle)
{
    // Also null when the handle names a widget of another class or the call comes from a worker
    // thread; the functions below treat these cases like an unknown handle.
    return qobject_cast<QComboBox *>(widget(handle));
}

int comboCount(MHandle box)
{
    const QComboBox *found = combo(box);
    return found ? found->count() : 0;
}

void comboClear(MHandle box)
{
    if (QComboBox *found = combo(box)) {
        // Clearing a box changes its current index, and without the blocker the slots connected to
        // it would take that for a change of the setting.
        const QSignalBlocker blocker(found);
        found->clear();
    }
}

void comboAppend(MHandle box, const char *value, int index)
{
    if (QComboBox *found = combo(box)) {
        const QSignalBlocker blocker(found);
        // An index below 0 or past the end appends: with 3 items, -1 and 7 both insert at 3. The
        // first item put into an empty, non-editable box becomes the current one, a change that
        // the blocker keeps silent.
        found->insertItem(index < 0 || index > found->count() ? found->count() : index, text(value));
    }
}

// No signal blocker here, unlike in comboSetText(): a new position is announced, and directly
// connected slots run before the call returns. An index outside the items leaves the box with no
// current item.
void comboSetPos(MHandle box, int index)
{
    if (QComboBox *found = combo(box))
        found->setCurrentIndex(index);
}

int comboGetPos(MHandle box)
{
    // The result -1 stands for an unknown box as well as for a box with no current item.
    const QComboBox *found = combo(box);
    return found ? found->currentIndex() : -1;
}

void comboGetText(MHandle box, MHandle result)
{
    const QComboBox *found = combo(box);
    MString *target = writableString(result);
    if (found && target)
        *target = found->currentText();
}

void comboGetTextItem(MHandle box, MHandle result, int index)
{
    const QComboBox *found = combo(box);
    MString *target = writableString(result);
    if (found && target)
        *target = found->itemText(index);
}

// In a box that is not editable, setCurrentText() selects the item with this text and keeps the
// present choice when none matches; an editable box takes the text into its edit field.
void comboSetText(MHandle box, MHandle value)
{
    QComboBox *found = combo(box);
    const MString *source = string(value);
    if (found && source) {
        const QSignalBlocker blocker(found);
        found->setCurrentText(source->qstring());
    }
}

// --- settings widgets ---

template<typename Kind>
Kind *element(MHandle form, const char *name)
{
    // Looks through the form's descendants at every depth, not just its direct children. Both the
    // object name and the class must match, so asking for a label as a QComboBox gives null.
    QWidget *root = widget(form);
    if (!root || !name)
        return nullptr;
    return root->findChild<Kind *>(text(name));
}

// The box is entered in the lasting widget table before its handle is returned, or later combo
// functions could not resolve the number. When no box is found, handOut() does nothing and the
// null pointer gives handle 0.
MHandle widgetGetCombo(MHandle form, const char *name)
{
    QComboBox *found = element<QComboBox>(form, name);
    handOut(found);
    return handleOf(found);
}

void widgetName(MHandle form, MHandle result)
{
    const QWidget *root = widget(form);
    MString *target = writableString(result);
    if (root && target)
        *target = root->objectName();
}

void widgetSetEnabled(MHandle form, const char *name, bool on)
{
    // Asking for a plain QWidget lets the name alone decide, whatever the kind of control;
    // widgetSetLabelText() below insists on a QLabel.
    if (QWidget *found = element<QWidget>(form, name))
        found->setEnabled(on);
}

void widgetSetVisible(MHandle form, const char *name, bool on)
{
    if (QWidget *found = element<QWidget>(form, name))
        found->setVisible(on);
}

void widgetSetLabelText(MHandle form, const char *name, const char *value)
{
    if (QLabel *found = element<QLabel>(form, name))
        found->setText(text(value));
}

} // namespace

// Sets the function pointers in the block's groups and leaves its other fields as they are. Slots
// are assigned by member name, so the order here has no effect on the layout. A new function needs
// the exact signature of its slot and, like the others, must cope with null pointers and unknown
// handles.
void fillHostFunctions(MarletPluginData &block)
{
    block.utility.MPluginMessageBoxFunction = messageBox;
    block.utility.MDebugTrace = debugTrace;
    block.utility.MPluginGetOpenFileName = openFileName;

    MStringFunctions &s = block.string;
    s.MStringAlloc = stringAlloc;
    s.MStringAllocFromAscii = stringAllocFromAscii;
    s.MStringAllocFromUnicode = stringAllocFromUnicode;
    s.MStringFree = stringFree;
    s.MStringLength = stringLength;
    s.MStringCopy = stringCopy;
    s.MStringDup = stringDup;
    s.MStringAscii = stringAscii;
    s.MStringUnicode = stringUnicode;
    s.MStringFromAscii = stringFromAscii;
    s.MStringFromUnicode = stringFromUnicode;
    s.MStringCompare = stringCompare;
    s.MStringCompareCString = stringCompareCString;
    s.MStringConcat = stringConcat;
    s.MStringConcatCString = stringConcatCString;
    s.MStringUCS2 = stringUcs2;
    s.MStringTranslate = stringTranslate;

    MImageFunctions &i = block.image;
    i.MImageScanline = imageScanline;
    i.MImageScanline16 = imageScanline16;
    // The first template argument must match the slot's return type: long for the two plane sizes,
    // int for the other readers.
    i.MImagePlaner = imageValue<int, planar>;
    i.MImageRowBytes = imageValue<int, rowBytes>;
    i.MImageRowWords = imageValue<int, rowWords>;
    i.MImagePlaneBytes = imageValue<long, planeBytes>;
    i.MImagePlaneWords = imageValue<long, planeWords>;
    i.MImagePadWidth = imageValue<int, padWidth>;
    i.MImagePadLines = imageValue<int, padLines>;
    i.MImageNumChannels = imageValue<int, channels>;
    i.MImageBytesPerChannel = imageValue<int, bytesPerChannel>;
    i.MImageNextPixel = imageValue<int, nextPixel>;
    i.MImageWidth = imageValue<int, width>;
    i.MImageHeight = imageValue<int, height>;

    block.tile.MTileImage = tileImage;
    block.tile.MTileGetX = tileX;
    block.tile.MTileGetY = tileY;
    block.tile.MTileActiveSize = tileActiveSize;

    MRegistrationFunctions &r = block.registration;
    r.MRegisterPipeRoutines = registerPipeRoutines;
    r.MRegisterSettingsWidgetOptionAboutToChange = registerCallback<Plugin::AboutToChange>;
    r.MRegisterSettingsWidgetDoDependancies = registerCallback<Plugin::DoDependencies>;
    r.MRegisterOptionsInit = registerOptionsInit;
    r.MRegisterHotnessChanged = registerCallback<Plugin::HotnessChanged>;
    r.MRegisterButtonCallBackRoutine = registerButton;
    r.MRegisterSettingsChanged = registerCallback<Plugin::SettingsChanged>;
    r.MRegisterSettingsButtonCallBackRoutine = registerSettingsButton;
    r.MRegisterNeedsToRun = registerNeedsToRun;

    block.memory.MMemoryAlloc = memoryAlloc;
    block.memory.MMemoryFree = memoryFree;
    block.memory.MMemoryPtr = memoryPtr;

    MOptionsFunctions &o = block.options;
    o.MOptionListContains = optionListContains;
    o.MSetOptionBool = setOptionBool;
    o.MGetOptionBool = getOptionBool;
    o.MSetOptionString = setOptionString;
    o.MGetOptionString = getOptionString;
    o.MSetOptionDouble = setOptionDouble;
    o.MGetOptionDouble = getOptionDouble;
    o.MSetOptionInt = setOptionInt;
    o.MGetOptionInt = getOptionInt;
    o.MGetOptionIDByName = optionIdByName;

    MComboBoxFunctions &c = block.comboBox;
    c.MComboBoxCount = comboCount;
    c.MComboBoxClear = comboClear;
    c.MComboBoxAppend = comboAppend;
    c.MComboBoxSetPos = comboSetPos;
    c.MComboBoxGetPos = comboGetPos;
    c.MComboBoxGetText = comboGetText;
    c.MComboBoxGetTextItem = comboGetTextItem;
    c.MComboBoxSetText = comboSetText;

    MSettingsWidgetFunctions &w = block.settingsWidget;
    w.MSettingsWidgetGetCombo = widgetGetCombo;
    w.MSettingsWidgetName = widgetName;
    w.MSettingsWidgetSetEnabled = widgetSetEnabled;
    w.MSettingsWidgetSetVisible = widgetSetVisible;
    w.MSettingsWidgetSetLabelText = widgetSetLabelText;
}

MAddOptionFunctions addOptionFunctions()
{
    // The braces zero the table first, so a slot that is not assigned below would be null and not
    // an arbitrary address. The caller gets a copy of its own.
    MAddOptionFunctions table{};
    table.MAddBoolOption = addBoolOption;
    table.MAddIntOption = addIntOption;
    table.MAddDoubleOption = addDoubleOption;
    table.MAddStringOption = addStringOption;
    return table;
}
