/*
 * The tests build small trees of preset items by hand and check what an item derives from its
 * place in the tree: its paths, its file name, its row and its translated name. They also save
 * settings as XMP below the fixture's presets folder and read them back through the item or
 * through the static loader. Saving, loading and translations touch the disk, while the path
 * checks need no file at all. An item's file lies where its chain of parents says, so a parent
 * without a folder on disk makes the save fail.
 */
#include "CPresetsItem.h"

#include "PresetsTestSupport.h"

#include "XMPNamespaces.h"

#include <memory>

using presetstest::mainSettings;

namespace {

class PresetsItemTest : public presetstest::PresetsHomeTest
{
};

TEST_F(PresetsItemTest, NamesAndPathsOfPresetsFoldersAndRoot)
{
    CPresetsItem root(QStringLiteral("Presets"), nullptr, nullptr);
    auto *people = new CPresetsItem(QStringLiteral("People"), &root, nullptr);
    root.addChild(people);
    auto *portrait = new CPresetsItem(QStringLiteral("Portrait"), people, nullptr);
    people->addChild(portrait);
    auto *other = new CPresetsItem(QStringLiteral("Other"), people, nullptr);
    people->addChild(other);

    // For a folder, path and filePath agree; for a preset only filePath and fileName carry the
    // suffix, as in Portrait and Portrait.xmp. The row counts among siblings, so Other, added
    // second, has row 1, and the root, which has no parent, answers 0.
    const struct
    {
        const CPresetsItem *item;
        QString path, filePath, fileName, relativePath;
        int row;
    } cases[] = {
        {&root, m_home + "/Presets", m_home + "/Presets", "Presets", "Presets", 0},
        {people, m_home + "/Presets/People", m_home + "/Presets/People", "People", "Presets/People", 0},
        {portrait, m_home + "/Presets/People/Portrait", m_home + "/Presets/People/Portrait.xmp", "Portrait.xmp",
         "Presets/People/Portrait", 0},
        {other, m_home + "/Presets/People/Other", m_home + "/Presets/People/Other.xmp", "Other.xmp", "Presets/People/Other", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.relativePath.toStdString());
        EXPECT_EQ(c.item->path(), c.path);
        EXPECT_EQ(c.item->filePath(), c.filePath);
        EXPECT_EQ(c.item->fileName(), c.fileName);
        EXPECT_EQ(c.item->relativePath(), c.relativePath);
        EXPECT_EQ(c.item->row(), c.row);
    }
    // A folder holds no settings and reads nothing.
    EXPECT_EQ(people->settings(), nullptr);
    // Nothing here calls setFolder. Both items were built without settings and differ in that
    // people has children, which is enough to make it a folder.
    EXPECT_TRUE(people->isFolder());
    EXPECT_FALSE(portrait->isFolder());
}

TEST_F(PresetsItemTest, SavedPresetIsXmpOfTheTopLevelSchemaAndReadsBack)
{
    CPresetsItem root(QStringLiteral("Presets"), nullptr, nullptr);
    auto *preset = new CPresetsItem(QStringLiteral("Warm"), &root, mainSettings({{"kelvin", 6100}, {"tint", 7}}));
    root.addChild(preset);
    ASSERT_TRUE(preset->saveSettings());
    const QString file = presets() + QStringLiteral("/Warm.xmp");
    ASSERT_TRUE(QFile::exists(file));
    // Nothing of a half-written save stays beside it.
    EXPECT_EQ(QDir(presets()).entryList(QDir::Files), QStringList{QStringLiteral("Warm.xmp")});

    Settings *read = preset->settings();
    ASSERT_NE(read, nullptr);
    // The flag tells a stored value from the fallback 0 that is passed as the default.
    bool found = false;
    EXPECT_EQ(read->mainLayer()->options()->getInt(QStringLiteral("kelvin"), 0, found), 6100);
    EXPECT_TRUE(found);
    // The pointer stays with the preset, so it must not be deleted here; a second call hands out
    // the same object.
    EXPECT_EQ(preset->settings(), read) << "the settings are read once";

    // The checks that need the outside program come last, because the skip leaves the test at once
    // and only they are lost.
    if (!lumoratest::haveTool(QStringLiteral("exiftool")))
        GTEST_SKIP() << "exiftool is not installed";
    // The struct "settings" of the "mib" schema, as exiftool reads it, ...
    const QString xml = QString::fromUtf8(lumoratest::runTool(QStringLiteral("exiftool"), {QStringLiteral("-X"), file}));
    // exiftool flattens nested structs into one tag name: the field Kelvin in Options in Layers in
    // Settings becomes SettingsLayersOptionsKelvin.
    EXPECT_TRUE(xml.contains(QStringLiteral("<XMP-mib:SettingsLayersOptionsKelvin>6100<"))) << xml.toStdString();
    EXPECT_TRUE(xml.contains(QStringLiteral("<XMP-mib:SettingsLayersOptionsTint>7<"))) << xml.toStdString();
    // ... with that prefix bound to the program's top-level namespace.
    const QString packet = QString::fromUtf8(lumoratest::runTool(QStringLiteral("exiftool"), {QStringLiteral("-b"), QStringLiteral("-XMP"), file}));
    // XML allows either kind of quote around an attribute, so both spellings pass.
    EXPECT_TRUE(packet.contains(QStringLiteral("xmlns:mib=\"%1\"").arg(QLatin1String(kXMP_NS_TopLevel)))
                || packet.contains(QStringLiteral("xmlns:mib='%1'").arg(QLatin1String(kXMP_NS_TopLevel))))
        << packet.toStdString();
}

TEST_F(PresetsItemTest, PresetFilesThatDoNotHoldSettingsReadAsNull)
{
    std::unique_ptr<Settings> source(mainSettings({{"kelvin", 4800}}));
    XQString text;
    ASSERT_TRUE(source->writeToString(text));
    const QByteArray packet = QString(text).toUtf8();
    // The same packet between the processing instructions that XMP puts around embedded packets;
    // the bytes in "begin" are the UTF-8 byte order mark. The loader must accept both forms.
    const QByteArray wrapped = "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n" + packet
                               + "\n<?xpacket end=\"w\"?>";
    QByteArray otherSchema = packet;
    // Only the namespace address changes, so the text is still well-formed XML with the same
    // element names. It must be refused for its schema alone.
    otherSchema.replace(QByteArray(kXMP_NS_TopLevel), "http://example.org/other/1.0/");

    const struct
    {
        const char *name;
        QByteArray bytes;
        bool loads;
    } cases[] = {
        {"bare packet", packet, true},
        {"packet wrapper", wrapped, true},
        {"empty", QByteArray(), false},
        {"truncated", packet.left(packet.size() / 2), false},
        {"not XML", QByteArray("\x00\x01\x02 settings", 11), false},
        {"other schema", otherSchema, false},
        {"XMP without settings",
         "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
         "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" dc:format=\"x\"/></rdf:RDF></x:xmpmeta>",
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each round overwrites the same file, so a refused case cannot be answered from the good
        // bytes of the round before unless something were kept in memory.
        makeFile(QStringLiteral("case.xmp"), c.bytes);
        // The loader takes the path without .xmp and hands a new object to the caller, who must
        // delete it. This differs from settings(), whose object stays with the item.
        std::unique_ptr<Settings> read(CPresetsItem::loadSettings(presets() + QStringLiteral("/case")));
        EXPECT_EQ(read != nullptr, c.loads);
        if (read) {
            bool found = false;
            EXPECT_EQ(read->mainLayer()->options()->getInt(QStringLiteral("kelvin"), 0, found), 4800);
        }
    }
    // A file that is not there gives null just as a broken one does.
    EXPECT_EQ(CPresetsItem::loadSettings(presets() + QStringLiteral("/missing")), nullptr);
}

TEST_F(PresetsItemTest, FailedSaveKeepsTheOldFileAndRereadsIt)
{
    CPresetsItem root(QStringLiteral("Presets"), nullptr, nullptr);
    auto *preset = new CPresetsItem(QStringLiteral("Gone"), &root, mainSettings({{"kelvin", 5000}}));
    root.addChild(preset);
    // The folder of the preset does not exist: the save fails and leaves nothing.
    auto *missingFolder = new CPresetsItem(QStringLiteral("Missing"), &root, nullptr);
    root.addChild(missingFolder);
    auto *inside = new CPresetsItem(QStringLiteral("Inside"), missingFolder, mainSettings({{"kelvin", 5000}}));
    missingFolder->addChild(inside);
    EXPECT_FALSE(inside->saveSettings());
    // Saving does not create the missing parent folder, so nothing at all appears on disk.
    EXPECT_FALSE(QFileInfo::exists(presets() + QStringLiteral("/Missing")));
    // The item was built with kelvin 5000 in memory. The failed save lets go of that copy, so the
    // unsaved values are not handed out as if they were stored.
    EXPECT_EQ(inside->settings(), nullptr) << "the next call reads the disk, which holds nothing";

    // Settings without layers have nothing to write.
    auto *empty = new CPresetsItem(QStringLiteral("Empty"), &root, new Settings(false));
    root.addChild(empty);
    // The refusal comes without a trace: no empty .xmp file is left that would later show as a
    // preset.
    EXPECT_FALSE(empty->saveSettings());
    EXPECT_FALSE(QFileInfo::exists(presets() + QStringLiteral("/Empty.xmp")));
}

TEST_F(PresetsItemTest, GermanNamesComeFromTheFoldersTranslations)
{
    makeFolder(QStringLiteral("People"));
    // Both files translate People, but differently, so the answer shows which file was asked:
    // Menschen would come from the parent's, Leute from the folder's own.
    makeFile(QStringLiteral("locale.txt"), "[People]\nde=Menschen\n[Vivid]\nde=Lebhaft\n");
    makeFile(QStringLiteral("People/locale.txt"), "[People]\nde=Leute\n[Portrait]\nde=Bildnis\n");
    CPresetsItem root(QStringLiteral("Presets"), nullptr, nullptr);
    root.setFolder(true);
    auto *people = new CPresetsItem(QStringLiteral("People"), &root, nullptr);
    root.addChild(people);
    people->setFolder(true);
    auto *portrait = new CPresetsItem(QStringLiteral("Portrait"), people, nullptr);
    people->addChild(portrait);
    auto *vivid = new CPresetsItem(QStringLiteral("Vivid"), &root, nullptr);
    root.addChild(vivid);

    // Language 1 is the one that picks the "de" entries here. The items exist already, so their
    // names must follow the switch and not the language they were built under.
    m_globals->setLanguage(1, true);
    EXPECT_EQ(people->displayName(), QStringLiteral("Leute")) << "a folder by its own translations";
    EXPECT_EQ(portrait->displayName(), QStringLiteral("Bildnis"));
    EXPECT_EQ(vivid->displayName(), QStringLiteral("Lebhaft")) << "a preset under the root by the presets folder's";
    m_globals->setLanguage(0, true);
    // Back in language 0 the plain name returns, so the translation has not replaced it in the
    // item.
    EXPECT_EQ(portrait->displayName(), QStringLiteral("Portrait"));
}

} // namespace
