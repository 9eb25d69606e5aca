// The host functions as a routine plug-in calls them: through the tables of a loaded plug-in's
// data block, with handles the host made, handles of the call's records and forged ones.

#include "RoutineWorld.h"

#include "MImage.h"
#include "MString.h"
#include "OptionList.h"
#include "OptionTable.h"
#include "Plugin.h"
#include "PluginHandles.h"
#include "ScriptedPrompter.h"

#include <QComboBox>
#include <QSignalSpy>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

using routinetest::world;

// The name must be one the world has loaded, since the pointer is dereferenced whatever the
// expectation reports. The result is a reference to the live block because its address identifies
// the plug-in: the registration functions refuse a copy.
MarletPluginData &blockOf(const char *name)
{
    PluginLibrary *library = world().library(name);
    EXPECT_NE(library, nullptr) << name;
    return *library->plugin()->block();
}

// Converts any address to a handle without making the object known to the host. The tests can
// therefore forge handles to real objects, and an image or option list passed here is answered
// only once a CallScope holds it.
MHandle handleOf(const void *object)
{
    return PluginHandles::handleOf(object);
}

// An int option of the program's own group and its id.
int programIntOption()
{
    // Finds the first int entry of group 0 by scanning the table's slots, so no id is fixed here.
    // The result is -1 when there is none, which the caller has to check before using it as an id.
    const OptionTable *table = OptionList::s_table;
    for (int index = 0; index < OptionTable::kCapacity; ++index) {
        int id = -1;
        int group = -1;
        // The order of the conditions matters: getIdGroup fills id and group, so group may be
        // compared only after that call has succeeded.
        if (table->otype(index) == OptionTable::eInt && table->getIdGroup(index, id, group) && group == 0)
            return id;
    }
    return -1;
}

// Only the address is used, cast to the button and pipe callback types and compared with what a
// record holds. It must not be called through the pipe type, whose signature is not this one.
int markerCallback(void *, OptionData *)
{
    return 0;
}

} // namespace

TEST(PluginHostFunctionsTest, StringsCompareByTextAndANullOrForgedHandleIsNeverEqual)
{
    world();
    const MStringFunctions &s = blockOf("CRoutineA").string;
    const MHandle one = s.MStringAllocFromAscii("Gamma");
    const MHandle same = s.MStringAllocFromAscii("Gamma");
    const MHandle other = s.MStringAllocFromAscii("gamma");
    // Holds the same text as the first handle on purpose: a result of 1 can then only mean that
    // the handle was refused, not that the texts differ.
    MString unregistered("Gamma");
    // The result is 0 for equal and 1 for everything else, not a signed ordering: "Gamma" against
    // "gamma" gives 1, so case counts too.
    const struct {
        const char *what;
        MHandle a, b;
        int expected;
    } kCases[] = {
            {"same text", one, same, 0},
            {"another text", one, other, 1},
            {"null first", 0, one, 1},
            {"null second", one, 0, 1},
            {"a string the host never made", one, handleOf(&unregistered), 1},
            {"a made-up number", one, 0x1234, 1},
    };
    // Has to run before the concatenation below, which changes the first string in place and would
    // break the "same text" row.
    for (const auto &c : kCases)
        EXPECT_EQ(s.MStringCompare(c.a, c.b), c.expected) << c.what;
    EXPECT_EQ(s.MStringCompareCString(one, "Gamma"), 0);
    EXPECT_EQ(s.MStringCompareCString(one, nullptr), 1);
    EXPECT_EQ(s.MStringCompareCString(0, "Gamma"), 1);

    s.MStringConcatCString(one, " ray");
    EXPECT_STREQ(s.MStringAscii(one), "Gamma ray");
    EXPECT_EQ(s.MStringLength(one), 9);
    // Five characters of "Gamma" and four of " ray" fill indexes 0 to 8, so index 9 is the
    // terminator.
    EXPECT_EQ(s.MStringUCS2(one)[9], 0) << "zero-terminated";
    // A freed handle is answered as null from then on; freeing it again does nothing.
    s.MStringFree(same);
    EXPECT_EQ(s.MStringLength(same), 0);
    EXPECT_EQ(s.MStringAscii(same), nullptr);
    s.MStringFree(same);
    // Writes through a handle the host did not make leave that string alone.
    s.MStringCopy(handleOf(&unregistered), one);
    s.MStringFromAscii(handleOf(&unregistered), "changed");
    // This string is a local whose destructor still runs at the end of the test, so a free that
    // took effect here would destroy it twice.
    s.MStringFree(handleOf(&unregistered));
    EXPECT_EQ(unregistered.qstring(), QStringLiteral("Gamma"));
    // The home folders are read only.
    const MarletPluginData &block = blockOf("CRoutineA");
    // Unlike the forged handles above, this one can be read, so knowing a handle is not enough to
    // write through it. The single read after both calls shows that neither the write nor the free
    // took effect.
    s.MStringFromAscii(block.userHome, "/tmp/elsewhere");
    s.MStringFree(block.userHome);
    EXPECT_EQ(QString::fromLocal8Bit(s.MStringAscii(block.userHome)), world().home.path());
    s.MStringFree(one);
    s.MStringFree(other);
}

// A C string goes in and comes out as UTF-8, whichever call takes it: the text is the one the
// bytes spell (U+00FC and U+6771 here), and MStringAscii gives the same bytes back.
TEST(PluginHostFunctionsTest, CStringsAreUtf8BothWays)
{
    world();
    const MStringFunctions &s = blockOf("CRoutineA").string;
    // A hex escape takes in every hex digit that follows it. This one ends correctly because "r"
    // is not a hex digit; a letter from a to f there would need the literal split.
    const char *const zurich = "Z\xc3\xbcrich";
    const char *const east = "\xe6\x9d\xb1";
    const MHandle allocated = s.MStringAllocFromAscii(zurich);
    const MHandle set = s.MStringAlloc();
    s.MStringFromAscii(set, zurich);
    // Covers both ways in, allocation from text and filling an empty string. Length counts UTF-16
    // units, not bytes: the seven bytes of this text are six units, with U+00FC at index 1.
    for (const MHandle handle : {allocated, set}) {
        EXPECT_STREQ(s.MStringAscii(handle), zurich);
        EXPECT_EQ(s.MStringLength(handle), 6);
        EXPECT_EQ(s.MStringUCS2(handle)[1], 0x00FC);
        EXPECT_EQ(s.MStringCompareCString(handle, zurich), 0);
    }
    // Three more bytes add a single unit, so the length goes from 6 to 7 and the new character
    // sits at index 6.
    s.MStringConcatCString(set, east);
    EXPECT_EQ(s.MStringLength(set), 7);
    EXPECT_EQ(s.MStringUCS2(set)[6], 0x6771);
    EXPECT_STREQ(s.MStringAscii(set), "Z\xc3\xbcrich\xe6\x9d\xb1");
    s.MStringFree(allocated);
    s.MStringFree(set);
}

TEST(PluginHostFunctionsTest, PipeRoutinesUpToStage650AreKeptAndASecondButtonOfTheNameIsRefused)
{
    world();
    // The fixture asked for 650 and 651: only 650 is kept.
    EXPECT_EQ(world().library("CEndStage")->plugin()->stagePriorities(), (QMap<int, int>{{650, 1}}));

    MarletPluginData &block = blockOf("CRoutineA");
    const MRegistrationFunctions &r = block.registration;
    Plugin *record = world().library("CRoutineA")->plugin();
    // Taken before the refused attempts, so that the comparison after them can tell whether either
    // one replaced the callback.
    const MOptionCallback first = record->button(QStringLiteral("fixtureAction"))->callback;
    const auto other = reinterpret_cast<MOptionCallback>(&markerCallback);
    EXPECT_EQ(r.MRegisterButtonCallBackRoutine(handleOf(&block), other, "fixtureAction"), -1);
    // Plain and settings buttons share one set of names, so this is refused as well. Had it got
    // through, the button's option would be 2 instead of the -1 of a plain button.
    EXPECT_EQ(r.MRegisterSettingsButtonCallBackRoutine(handleOf(&block), other, "fixtureAction", 2), -1);
    EXPECT_EQ(record->button(QStringLiteral("fixtureAction"))->callback, first) << "the first registration stays";
    EXPECT_EQ(record->button(QStringLiteral("fixtureAction"))->option, -1);
    // Registrations with a block the host does not know change nothing.
    MarletPluginData copy = block;
    // The copy has the same contents at another address, which shows that a block is recognised by
    // where it is and not by what it holds.
    EXPECT_EQ(r.MRegisterButtonCallBackRoutine(handleOf(&copy), other, "elsewhere"), -1);
    EXPECT_EQ(r.MRegisterButtonCallBackRoutine(0, other, "elsewhere"), -1);
    // Stage 100 is well under the 650 limit and no result is checked here, so the record's missing
    // entry for 100 is what shows that the unknown block was refused.
    r.MRegisterPipeRoutines(handleOf(&copy), reinterpret_cast<MPipeRoutine>(&markerCallback), 100, 1);
    EXPECT_FALSE(record->button(QStringLiteral("elsewhere")));
    EXPECT_FALSE(record->stagePriorities().contains(100));
    // A settings button names its option.
    ASSERT_EQ(r.MRegisterSettingsButtonCallBackRoutine(handleOf(&block), other, "fixtureSetting", 2), 0);
    EXPECT_EQ(record->button(QStringLiteral("fixtureSetting"))->option, 2);
}

TEST(PluginHostFunctionsTest, OptionFunctionsReadTheProgramsOwnGroupThroughIdZeroButNeverWriteIt)
{
    world();
    const MarletPluginData &block = blockOf("CRoutineA");
    const MOptionsFunctions &o = block.options;
    const int programOption = programIntOption();
    ASSERT_GE(programOption, 0);
    // One plug-in goes by two numbers here: direct OptionList calls take its option group, while
    // the host's get, set and contains functions take its id handle.
    const int groupA = world().group("CRoutineA");
    OptionList list;
    list.setInt(programOption, 0, 41, false);
    list.setInt(1, groupA, 8, false);
    OptionList bare;
    // Declared after both lists, so it is destroyed first and does not outlive the objects it
    // refers to.
    PluginHandles::CallScope scope;
    scope.add(&list);
    scope.add(&bare);
    const MHandle handle = handleOf(&list);
    const MHandle idA = block.id;
    ASSERT_EQ(idA, world().library("CRoutineA")->id());

    const struct {
        const char *what;
        MHandle list;
        int id;
        MHandle plugin;
        int result;
        int value; // -7: nothing written
    } kReads[] = {
            {"program option through id 0", handle, programOption, 0, 1, 41},
            {"own option", handle, 1, idA, 1, 8},
            {"own option missing: the default", handleOf(&bare), 1, idA, 0, 5},
            {"unknown plug-in id", handle, 1, 9999, 0, -7},
            {"null list", 0, 1, idA, 0, -7},
            {"a list outside the call", handleOf(OptionList::zeroList()), 1, idA, 0, -7},
    };
    for (const auto &c : kReads) {
        int value = -7;
        EXPECT_EQ(o.MGetOptionInt(c.list, c.id, c.plugin, &value), c.result) << c.what;
        EXPECT_EQ(value, c.value) << c.what;
    }
    // Starts as the opposite of the default, so that true can only have come from the call.
    bool enabled = false;
    EXPECT_EQ(o.MGetOptionBool(handleOf(&bare), 2, idA, &enabled), 0);
    EXPECT_TRUE(enabled) << "the bool option's default";
    EXPECT_EQ(o.MGetOptionInt(handle, 1, idA, nullptr), 0);

    EXPECT_EQ(o.MSetOptionInt(handle, programOption, 0, 5), 0);
    EXPECT_EQ(o.MSetOptionInt(handle, 1, 9999, 5), 0);
    bool found = false;
    // Read from the list itself, not through the host, to show that the refused write left 41 in
    // place.
    EXPECT_EQ(list.getInt(programOption, 0, found), 41);
    EXPECT_EQ(o.MSetOptionInt(handle, 1, idA, 12), 1);
    EXPECT_EQ(list.getInt(1, groupA, found), 12);
    EXPECT_EQ(o.MOptionListContains(handle, 1, idA), 1);
    // Option 2 has a default that a read delivers, but a default does not count as being in the
    // list.
    EXPECT_EQ(o.MOptionListContains(handle, 2, idA), 0);

    const MHandle name = block.string.MStringAllocFromAscii("fixtureStrength");
    // This lookup takes the option group, not the id handle. The id it finds, 1, is the one the
    // reads above use by number.
    EXPECT_EQ(o.MGetOptionIDByName(name, groupA), 1);
    EXPECT_EQ(o.MGetOptionIDByName(name, 0), -1);
    block.string.MStringFree(name);
}

TEST(PluginHostFunctionsTest, MemoryAndTilesAnswerNullForSizesAndHandlesTheyCannotServe)
{
    world();
    const MarletPluginData &block = blockOf("CRoutineA");
    for (int size : {0, -1, -4096})
        EXPECT_EQ(block.memory.MMemoryAlloc(size), 0) << size;
    const MHandle memory = block.memory.MMemoryAlloc(64);
    ASSERT_NE(memory, 0);
    auto *bytes = static_cast<unsigned char *>(block.memory.MMemoryPtr(memory));
    // The handle's number is the address of the memory itself.
    ASSERT_EQ(static_cast<void *>(bytes), reinterpret_cast<void *>(memory));
    EXPECT_EQ(bytes[0] | bytes[63], 0) << "zero-filled";
    block.memory.MMemoryFree(memory);
    EXPECT_EQ(block.memory.MMemoryPtr(memory), nullptr);
    block.memory.MMemoryFree(memory);
    block.memory.MMemoryFree(0x4242);

    MImage image(1, 8, 4, 3, 2, true, 2);
    // Three kinds of bad handle: null, a made-up number, and the address of a real object of the
    // wrong type. Positions fail as -1, sizes and the image as 0.
    for (MHandle tile : {MHandle(0), MHandle(0x1234), handleOf(&image)}) {
        EXPECT_EQ(block.tile.MTileGetX(tile), -1);
        EXPECT_EQ(block.tile.MTileGetY(tile), -1);
        const MTileSize size = block.tile.MTileActiveSize(tile);
        EXPECT_EQ(size.width, 0);
        EXPECT_EQ(size.height, 0);
        EXPECT_EQ(block.tile.MTileImage(tile), 0);
    }
}

TEST(PluginHostFunctionsTest, ImagesAreReadOnlyWhenTheCallHandedThemOver)
{
    world();
    const MImageFunctions &i = blockOf("CRoutineA").image;
    MImage image(1, 8, 4, 3, 2, true, 2);
    const MHandle handle = handleOf(&image);
    EXPECT_EQ(i.MImageWidth(handle), 0) << "not part of any call";
    EXPECT_EQ(i.MImageScanline16(handle, 0), nullptr);
    PluginHandles::CallScope scope;
    scope.add(&image);
    EXPECT_EQ(i.MImageWidth(handle), 8);
    EXPECT_EQ(i.MImageHeight(handle), 4);
    EXPECT_EQ(i.MImageNumChannels(handle), 3);
    EXPECT_EQ(i.MImageBytesPerChannel(handle), 2);
    EXPECT_EQ(i.MImagePlaner(handle), 1);
    EXPECT_EQ(i.MImagePadWidth(handle), 2);
    EXPECT_EQ(i.MImageNextPixel(handle), 2) << "bytes between neighbouring samples of a plane";
    EXPECT_EQ(i.MImageScanline16(handle, 1), image.scanLine16(1));
    EXPECT_EQ(i.MImagePlaneWords(handle), long(image.planeWords()));
    // The pad rows the image announces are reachable, where the layout puts row y: the origin
    // plus y rows. Past them nothing is.
    ASSERT_EQ(i.MImagePadLines(handle), 2);
    for (int row = -2; row < 6; ++row)
        EXPECT_EQ(i.MImageScanline(handle, row), image.data8() + image.originOffset() + std::ptrdiff_t(row) * image.rowBytes())
                << row;
    // The two huge values check that the row is tested before an offset is computed: 1 << 30 rows
    // of at least 16 bytes (8 samples of 2) would overflow a 32-bit product.
    for (int row : {-3, 6, 1 << 30, -(1 << 30)})
        EXPECT_EQ(i.MImageScanline(handle, row), nullptr) << row;
    // A pointwise routine writes every sample it was announced, pads included, inside the buffer
    // (a write past it would damage the guard the image checks when it goes).
    const int pad = i.MImagePadWidth(handle);
    // Each row takes x from -2 to 9, which is 12 samples in each of three planes. The plane step
    // is counted in 16-bit words, matching the pointer it is added to.
    for (int row = -2; row < 6; ++row)
        for (int c = 0; c < 3; ++c)
            for (int x = -pad; x < 8 + pad; ++x)
                i.MImageScanline16(handle, row)[c * i.MImagePlaneWords(handle) + x] = 7;
    EXPECT_EQ(image.scanLine16(0)[-std::ptrdiff_t(2) * image.rowWords() - pad], 7) << "the first sample of the top pad";
}

TEST(PluginHostFunctionsTest, TheFileChooserAsksThePrompterAndACancelGivesNoString)
{
    world();
    const MarletPluginData &block = blockOf("CRoutineA");
    lumoratest::ScriptedPrompter prompter;
    // The prompter is a local installed by pointer, so the previous one has to be put back before
    // this test's scope ends.
    Prompter *previous = Prompter::install(&prompter);
    prompter.scriptFiles({}, QString());
    EXPECT_EQ(block.utility.MPluginGetOpenFileName("Choose", "/tmp", "Images (*.tif)"), 0);
    prompter.scriptFiles({QStringLiteral("/tmp/chosen.tif")}, QString());
    const MHandle chosen = block.utility.MPluginGetOpenFileName("Choose", "/tmp", "Images (*.tif)");
    ASSERT_NE(chosen, 0);
    EXPECT_STREQ(block.string.MStringAscii(chosen), "/tmp/chosen.tif");
    // The caller owns the returned string and has to free it.
    block.string.MStringFree(chosen);
    EXPECT_EQ(block.string.MStringLength(chosen), 0);
    block.utility.MPluginMessageBoxFunction("Fixture", "Done");
    Prompter::install(previous);
    EXPECT_EQ(prompter.informations().size(), 1);
}

TEST(PluginHostFunctionsTest, CombosAndWidgetsAnswerOnlyForWhatTheHostHandedOut)
{
    world();
    const MarletPluginData &block = blockOf("CRoutineA");
    QWidget form;
    form.setObjectName(QStringLiteral("fixtureForm"));
    auto *combo = new QComboBox(&form);
    combo->setObjectName(QStringLiteral("fixtureMode_combo"));
    // One entry is enough to expose either change: an append would make the count 2, a clear would
    // make it 0.
    combo->addItem(QStringLiteral("kept"));
    const MComboBoxFunctions &c = block.comboBox;
    // Never handed out: nothing is read or changed.
    const MHandle forged = handleOf(combo);
    c.MComboBoxAppend(forged, "forged", 0);
    c.MComboBoxClear(forged);
    c.MComboBoxSetPos(forged, 0);
    EXPECT_EQ(c.MComboBoxCount(forged), 0);
    EXPECT_EQ(c.MComboBoxGetPos(forged), -1);
    EXPECT_EQ(combo->count(), 1);
    c.MComboBoxSetPos(0, 3);
    EXPECT_EQ(c.MComboBoxGetPos(0), -1);
    // The combo does exist under this name; the answer is 0 because the form has not been handed
    // out. The same call after options-init returns the box.
    EXPECT_EQ(block.settingsWidget.MSettingsWidgetGetCombo(handleOf(&form), "fixtureMode_combo"), 0);

    // Handed out through options-init: the fixture fills the box with its signals blocked, then
    // chooses an entry as the user would.
    QSignalSpy changes(combo, &QComboBox::currentIndexChanged);
    world().library("CRoutineA")->plugin()->callOptionsInit(&form);
    QStringList items;
    for (int index = 0; index < combo->count(); ++index)
        items << combo->itemText(index);
    EXPECT_EQ(items, (QStringList{QStringLiteral("Gentle"), QStringLiteral("Balanced"), QStringLiteral("Strong")}));
    EXPECT_EQ(combo->currentIndex(), 1);
    EXPECT_EQ(changes.count(), 1) << "only the choice is signalled";
    const MHandle box = block.settingsWidget.MSettingsWidgetGetCombo(handleOf(&form), "fixtureMode_combo");
    EXPECT_EQ(box, handleOf(combo)) << "the form stays known after the call";
    const MHandle text = block.string.MStringAlloc();
    c.MComboBoxGetTextItem(box, text, 2);
    EXPECT_STREQ(block.string.MStringAscii(text), "Strong");
    block.settingsWidget.MSettingsWidgetName(handleOf(&form), text);
    EXPECT_STREQ(block.string.MStringAscii(text), "fixtureForm");
    block.string.MStringFree(text);
    // Once the widget is gone its handle is answered as null.
    delete combo;
    EXPECT_EQ(c.MComboBoxCount(box), 0);
    EXPECT_EQ(c.MComboBoxGetPos(box), -1);
}
