// The copy-set store over files in the user home's "CopySets": what loads with which key and
// layer mode, the file as exiftool reads it, commits that lose nothing, and the key questions of
// the registered and the working sets.

#include "CopySetTestSupport.h"

#include "LockedFolder.h"
#include "ScriptedPrompter.h"
#include "Settings.h"
#include "TestSupport.h"

#include <QFile>
#include <QShortcut>

using copysettest::CopySetTest;

namespace {

QString keyOf(const CopySetData *data)
{
    return data ? data->hotkey().toString(QKeySequence::PortableText) : QStringLiteral("(absent)");
}

class CopySetStoreTest : public CopySetTest
{
protected:
    QString file(const char *name) const { return folder() + u'/' + QString::fromUtf8(name) + QStringLiteral(".xmp"); }
    // A file the store wrote, with its text changed.
    void rewrite(const char *name, const QByteArray &from, const QByteArray &to)
    {
        QByteArray bytes = lumoratest::readBytes(file(name));
        ASSERT_TRUE(bytes.contains(from)) << bytes.toStdString();
        bytes.replace(from, to);
        lumoratest::writeBytes(file(name), bytes);
    }
    int registered(const QKeySequence &key) const
    {
        int count = 0;
        for (QShortcut *shortcut : m_window.findChildren<QShortcut *>())
            count += shortcut->key() == key ? 1 : 0;
        return count;
    }
    lumoratest::ScriptedPrompter m_prompter;
};

} // namespace

// The folder's files, loaded in name order without regard to case: of two with one key the first
// keeps it, a menu action's key is nobody's, a layer mode out of range or not a number is None,
// a file without settings is no copy set.
TEST_F(CopySetStoreTest, WhatTheFolderLoads)
{
    writeFiles({record("b", "Ctrl+7", {{"kelvin", 5000}}), record("A", "Ctrl+7", {{"kelvin", 4000}}, CopySetData::CopyLayersAll),
                record("seven", "", {{"tint", 3}}), record("ex", "Alt+X", {{"tint", 4}}), record("nokey", "Alt+N", {{"tint", 5}}),
                record("menu", "Ctrl+Q", {{"tint", 6}}), record("bare", "Alt+B", {{"tint", 7}})});
    rewrite("seven", "CopyLayers=\"0\"", "CopyLayers=\"7\"");
    rewrite("ex", "CopyLayers=\"0\"", "CopyLayers=\"x\"");
    rewrite("nokey", "copyset:Hotkey=\"Alt+N\"", "");
    QByteArray bare = lumoratest::readBytes(file("bare"));
    bare.replace("mib:settings", "mib:other");
    lumoratest::writeBytes(file("bare"), bare);
    lumoratest::writeBytes(file("empty"), "");
    lumoratest::writeBytes(folder() + QStringLiteral("/notes.txt"), "not a copy set");

    CopySetDataController &store = start();
    struct Case
    {
        const char *name;
        const char *key;
        int layers;
        int id;  // -1 none registered, 0 empty or refused, 1 and up registered
    };
    const Case cases[] = {
            {"A", "Ctrl+7", CopySetData::CopyLayersAll, 1}, {"b", "", 0, 0}, {"ex", "Alt+X", 0, 2},
            {"menu", "", 0, 0}, {"nokey", "", 0, 0}, {"seven", "", 0, 0},
    };
    ASSERT_EQ(store.count(), int(std::size(cases)));
    for (int i = 0; i < store.count(); ++i) {
        const Case &test = cases[i];
        SCOPED_TRACE(test.name);
        const CopySetData *data = store.getData(i);
        EXPECT_EQ(data->name(), QString::fromLatin1(test.name));
        EXPECT_EQ(keyOf(data), QString::fromLatin1(test.key));
        EXPECT_EQ(int(data->copyLayers()), test.layers);
        EXPECT_EQ(data->hotkeyID() > 0 ? 1 : data->hotkeyID(), test.id > 0 ? 1 : test.id);
        ASSERT_NE(data->settings(), nullptr);
    }
    EXPECT_EQ(named("bare"), nullptr);
    EXPECT_EQ(registered(QKeySequence(QStringLiteral("Ctrl+7"))), 1);
    EXPECT_EQ(registered(QKeySequence(QStringLiteral("Ctrl+Q"))), 0);
    QString holder;
    EXPECT_TRUE(store.hotkeyInUse(QKeySequence(QStringLiteral("Ctrl+7")), holder));
    EXPECT_EQ(holder, QStringLiteral("CopySet|A"));
    EXPECT_EQ(store.getData(-1), nullptr);
    EXPECT_EQ(store.getData(store.count()), nullptr);
}

// The file as exiftool reads it: the settings in the program's namespace, the key and the layer
// mode in the copy sets' own; a name with a "/" stays in the folder, and text beyond ASCII comes
// back unchanged.
TEST_F(CopySetStoreTest, TheFileRoundTrips)
{
    CopySetData *data = record("a/b", "Ctrl+Alt+K", {{"kelvin", 6100}}, CopySetData::CopyLayersCurrent);
    SettingsLayer *sky = settingsselectiontest::layer(1, 1, {{"tint", 9}});
    sky->setName(MString(QStringLiteral("Ciel d\u00e9gag\u00e9")));
    data->settings()->addLayer(sky);
    writeFiles({data});
    const QString written = folder() + QStringLiteral("/a%2Fb.xmp");
    ASSERT_TRUE(QFile::exists(written));
    if (lumoratest::haveTool(QStringLiteral("exiftool"))) {
        const QString xml = QString::fromUtf8(lumoratest::runTool(QStringLiteral("exiftool"), {QStringLiteral("-X"), written}));
        EXPECT_TRUE(xml.contains(QStringLiteral("<XMP-copyset:Hotkey>Ctrl+Alt+K</XMP-copyset:Hotkey>"))) << xml.toStdString();
        EXPECT_TRUE(xml.contains(QStringLiteral("<XMP-copyset:CopyLayers>2</XMP-copyset:CopyLayers>"))) << xml.toStdString();
        EXPECT_TRUE(xml.contains(QStringLiteral("<XMP-mib:SettingsLayersOptionsKelvin>6100<"))) << xml.toStdString();
        const QString packet = QString::fromUtf8(lumoratest::runTool(QStringLiteral("exiftool"), {QStringLiteral("-b"), QStringLiteral("-XMP"), written}));
        EXPECT_TRUE(packet.contains(QStringLiteral("xmlns:copyset='marletcopyset'")) || packet.contains(QStringLiteral("xmlns:copyset=\"marletcopyset\"")))
            << packet.toStdString();
    } else {
        std::cout << "exiftool is not installed: the file was read by the store alone\n";
    }
    CopySetDataController &store = start();
    const CopySetData *read = named("a/b");
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(keyOf(read), QStringLiteral("Ctrl+Alt+K"));
    EXPECT_EQ(read->copyLayers(), CopySetData::CopyLayersCurrent);
    ASSERT_EQ(read->settings()->numLayers(), 2);
    EXPECT_EQ(read->settings()->layerByPos(1)->name().qstring(), QStringLiteral("Ciel d\u00e9gag\u00e9"));
    bool found = false;
    EXPECT_EQ(read->settings()->mainLayer()->options()->getInt(QStringLiteral("kelvin"), 0, found), 6100);
    EXPECT_EQ(store.count(), 1);
}

// A commit writes every new file before it deletes the old ones: a set renamed leaves no file
// under its former name; one committed again is written the same; where nothing can be written,
// every old file stays and the user is told.
TEST_F(CopySetStoreTest, ACommitLosesNothing)
{
    writeFiles({record("Warm", "Ctrl+1", {{"kelvin", 6000}}), record("Cool", "Ctrl+2", {{"kelvin", 3000}})});
    CopySetDataController &store = start();
    const QByteArray warm = lumoratest::readBytes(file("Warm"));
    auto copies = [&] {
        auto *list = new QList<CopySetData *>();
        for (int i = 0; i < store.count(); ++i) {
            auto *copy = new CopySetData();
            store.getData(i)->copy(copy);
            *list << copy;
        }
        return std::unique_ptr<QList<CopySetData *>>(list);
    };

    auto same = copies();
    store.addList(same.get());
    EXPECT_EQ(lumoratest::readBytes(file("Warm")), warm);
    EXPECT_EQ(registered(QKeySequence(QStringLiteral("Ctrl+1"))), 1);
    EXPECT_EQ(registered(QKeySequence(QStringLiteral("Ctrl+2"))), 1);

    auto renamed = copies();
    (*renamed)[0]->setName(QStringLiteral("Chilly"));  // "Cool", first by name
    {
        lumoratest::LockedFolder locked(folder());
        if (!locked.locked())
            GTEST_SKIP() << "the copy-set folder cannot be made read-only here";
        store.addList(renamed.get());
    }
    EXPECT_EQ(lumoratest::readBytes(file("Warm")), warm);
    EXPECT_TRUE(QFile::exists(file("Cool")));
    EXPECT_FALSE(QFile::exists(file("Chilly")));
    ASSERT_EQ(m_prompter.warnings().size(), 1);
    EXPECT_TRUE(m_prompter.warnings().first().contains(QStringLiteral("Chilly, Warm"))) << m_prompter.warnings().first().toStdString();
    // In this run the sets are the new ones, with their keys.
    EXPECT_NE(named("Chilly"), nullptr);
    EXPECT_EQ(registered(QKeySequence(QStringLiteral("Ctrl+2"))), 1);

    auto again = copies();
    store.addList(again.get());
    EXPECT_TRUE(QFile::exists(file("Chilly")));
    EXPECT_FALSE(QFile::exists(file("Cool")));
    EXPECT_EQ(m_prompter.warnings().size(), 1);
}

// The key questions: the registered sets' shortcuts, or while the page is open its working list,
// where a set that gave its key up no longer holds it.
TEST_F(CopySetStoreTest, TheWorkingListAnswersWhileItIsInUse)
{
    writeFiles({record("Warm", "Ctrl+1", {{"kelvin", 6000}})});
    CopySetDataController &store = start();
    QList<CopySetData *> working;
    auto *copy = new CopySetData();
    store.getData(0)->copy(copy);
    EXPECT_EQ(copy->hotkeyID(), -1);
    copy->hotkey(QKeySequence(QStringLiteral("Ctrl+3")));
    working << copy;
    store.temporaryCopySetList(&working);
    store.doUseTemporaryCopySetList(true);
    QString holder;
    EXPECT_FALSE(store.hotkeyInUse(QKeySequence(QStringLiteral("Ctrl+1")), holder));
    EXPECT_TRUE(store.hotkeyInUse(QKeySequence(QStringLiteral("Ctrl+3")), holder));
    EXPECT_EQ(holder, QStringLiteral("CopySet|Warm"));
    store.setHotkeyForCopySet(QStringLiteral("Warm"), QKeySequence());
    EXPECT_TRUE(copy->hotkey().isEmpty());
    EXPECT_EQ(keyOf(store.getData(0)), QStringLiteral("Ctrl+1"));
    store.doUseTemporaryCopySetList(false);
    EXPECT_TRUE(store.hotkeyInUse(QKeySequence(QStringLiteral("Ctrl+1")), holder));
    store.temporaryCopySetList(nullptr);
    qDeleteAll(working);
}
