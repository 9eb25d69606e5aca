// The metadata field display: the fields it lists, their names, groups and editor kinds, the
// writing of edited values, completion from a catalogue, and the values of a camera JPEG beside
// exiftool.

#include "IptcDataDisplay.h"

#include "ImageMasterAsset.h"
#include "MSqlQuery.h"
#include "MetadataSetsTestSupport.h"
#include "VersionAsset.h"
#include "VersionTestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Checks the field display at two levels. The first fixture builds the option and field tables,
// the globals and a modulator, which is enough for field names, editor kinds and values held in an
// OptionList. The second works on versions in a test catalogue: a test stores settings rows for
// completion, or changes a version's main options, and then reads the values back through the
// display. Values read from camera files are compared with what exiftool finds in the same file.
class FieldDisplay : public ::testing::Test
{
protected:
    void SetUp() override
    {
        metadatatest::buildTables();
        ASSERT_TRUE(m_dir.isValid());
        // The settings file lies in the temporary folder, so that folder must be valid first and
        // the user's own settings stay out of the test.
        m_globals.emplace(m_dir.filePath(QStringLiteral("settings.ini")));
        // Needs the globals from the line before. The first star opens the optional, the second is
        // ScopedGlobals' own.
        MModulator::createForGlobals(**m_globals);
    }

    // Declared before the globals and so destroyed after them: the folder outlives the object that
    // uses the settings file in it.
    QTemporaryDir m_dir;
    std::optional<lumoratest::ScopedGlobals> m_globals;
};

TEST_F(FieldDisplay, ListsTheOptionFieldsThenTheExifFieldsThenTheFileNames)
{
    QStringList expected;
    // The name tables end with a null pointer and carry no count.
    for (const char *const *name = OptionList::metadataNames; *name; ++name)
        expected << QString::fromLatin1(*name);
    for (const char *const *name = ExifList::metadataNames; *name; ++name)
        expected << QString::fromLatin1(*name);
    expected << QStringLiteral("filename") << QStringLiteral("fullfilename");
    EXPECT_EQ(IptcDataDisplay().properties(), expected);
    // The list above is built from the same tables as the display, so it cannot notice a field
    // added or lost there; the fixed numbers can. Their sum, 86, is also the number of rows in the
    // field tree.
    EXPECT_EQ(expected.size(), 52 + 32 + 2);
}

TEST_F(FieldDisplay, NamesGroupsAndEditorsByField)
{
    using CT = IptcDataDisplay::ControlType;
    // Names are compared with case: "tiftag_make" is as unknown as "nosuchfield". Unknown fields
    // still get a defined answer, namely empty texts and a read-only label. Being an EXIF or GPS
    // field does not decide the editor: GPSTimeStamp can be edited, GPSLatitude cannot.
    const struct
    {
        const char *name;
        const char *group;
        const char *displayName;
        CT type;
        bool readOnly;
        bool known;
    } cases[] = {
            {"title", "IPTC", "Title", CT::SingleLine, false, true},
            {"description", "IPTC", "Caption", CT::MultiLine, false, true},
            {"keywordlist", "Metadata", "Keyword List", CT::KeywordList, false, true},
            {"Date", "IPTC", "Date", CT::DateTime, false, true},
            {"rating", "Metadata", "Rating", CT::Rating, false, true},
            {"GPSTimeStamp", "GPS", "GPS Timestamp", CT::DateTime, false, true},
            {"GPSLatitude", "GPS", "GPS Latitude", CT::TextLabel, true, true},
            {"TIFFTAG_MAKE", "EXIF", "Make", CT::TextLabel, true, true},
            {"filename", "Misc", "Filename", CT::TextLabel, true, true},
            {"fullfilename", "Misc", "Full Filename", CT::TextLabel, true, true},
            {"tiftag_make", "", "", CT::TextLabel, true, false},
            {"nosuchfield", "", "", CT::TextLabel, true, false},
    };
    const IptcDataDisplay display;
    for (const auto &c : cases) {
        const QString name = QLatin1String(c.name);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(display.getGroupName(name), QLatin1String(c.group));
        EXPECT_EQ(display.getDisplayName(name), QLatin1String(c.displayName));
        // For an unknown field the function returns false but must still set both outputs. The
        // start values are the opposite of what is expected then, so outputs left untouched would
        // show.
        CT type = CT::KeywordList;
        bool readOnly = false;
        EXPECT_EQ(display.getControlType(name, type, readOnly), c.known);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(readOnly, c.readOnly);
    }
}

TEST_F(FieldDisplay, WritesLanguageAlternativesAsTheirDefaultEntryOnce)
{
    // A bar alone does not make a language tag: "en-US|" is kept as one, but "Ann|Bob" is plain
    // text and gets the default tag in front. Text that already has a tag gets no second one.
    // Headline is no language alternative and stays as it is, and the rating's text "4" is stored
    // as a number.
    const struct
    {
        const char *name;
        QVariant value;
        QVariant stored;
    } cases[] = {
            {"title", QStringLiteral("Sunset"), QStringLiteral("x-default|Sunset")},
            {"title", QStringLiteral("x-default|Sunset"), QStringLiteral("x-default|Sunset")},
            {"UsageTerms", QStringLiteral("CC BY"), QStringLiteral("x-default|CC BY")},
            {"rights", QStringLiteral("en-US|(c) 2026"), QStringLiteral("en-US|(c) 2026")},
            {"rights", QStringLiteral("Ann|Bob"), QStringLiteral("x-default|Ann|Bob")},
            {"Headline", QStringLiteral("Sunset"), QStringLiteral("Sunset")},
            {"rating", QStringLiteral("4"), 4},
    };
    for (const auto &c : cases) {
        // A new list for each case, so that no value of an earlier row can answer for a later one.
        OptionList list(true);
        const QString name = QLatin1String(c.name);
        IptcDataDisplay::setOptionListValue(&list, name, c.value);
        EXPECT_EQ(IptcDataDisplay::variantValue(&list, name), c.stored) << c.name;
    }
    // A null list is accepted and nothing happens; the test passes by getting past this call.
    IptcDataDisplay::setOptionListValue(nullptr, QStringLiteral("title"), QStringLiteral("Sunset"));
}

TEST_F(FieldDisplay, ReadsOnlyWhatTheListHolds)
{
    OptionList list(true);
    // The option has a default, but the list does not hold it.
    EXPECT_FALSE(IptcDataDisplay::variantValue(&list, QStringLiteral("rating")).isValid());
    EXPECT_FALSE(IptcDataDisplay::variantValue(nullptr, QStringLiteral("rating")).isValid());
    // A stored zero is a value: the result must be valid and 0, not the invalid variant given for
    // an option the list lacks.
    list.setInt(QStringLiteral("rating"), 0, 0);
    EXPECT_EQ(IptcDataDisplay::variantValue(&list, QStringLiteral("rating")), QVariant(0));
}

// Versions of a test catalog, with the option and field tables of the display.
class FieldValues : public librarytest::VersionTest
{
protected:
    void SetUp() override
    {
        VersionTest::SetUp();
        // A skip or a fatal failure in the base class returns only from its own SetUp(), so it has
        // to be asked about here before going on.
        if (IsSkipped() || HasFatalFailure())
            return;
        metadatatest::buildTables();
    }

    // Stored settings rows of a field, as many as the count.
    void storeRows(const char *table, const QString &name, const QString &value, int count)
    {
        MSqlQuery query(db(), true);
        // Each row gets a settings ID of its own, so the count stands for that many separate uses.
        // The table name is put in as text because a placeholder cannot stand for it; name and
        // value are bound.
        for (int i = 0; i < count; ++i)
            ASSERT_TRUE(query.run(QStringLiteral("INSERT INTO %1 (settingsID, layer, name, value) VALUES (?, 0, ?, ?)")
                                          .arg(QLatin1String(table)),
                                  {m_nextSettings++, name, value}));
    }

    // Runs on over all calls of a test, so no ID comes twice: 9 rows take 1000 to 1008, and the
    // next 10 take 1009 to 1018.
    int m_nextSettings = 1000;
};

TEST_F(FieldValues, CompletionListsTheMostUsedFirstEachTextOnce)
{
    // The counts 9, 10 and 100 tell numbers from text: in falling order as text they would come
    // out as 9, 100, 10.
    storeRows("NewSettings", QStringLiteral("City"), QStringLiteral("Nine"), 9);
    storeRows("NewSettings", QStringLiteral("City"), QStringLiteral("Ten"), 10);
    storeRows("NewSettings", QStringLiteral("City"), QStringLiteral("Hundred"), 100);
    // The most frequent value of all is the empty one, and it must not be offered.
    storeRows("NewSettings", QStringLiteral("City"), QString(), 200);
    // Another field's values must stay out of City's list, although 50 uses would put this one
    // second.
    storeRows("NewSettings", QStringLiteral("Country"), QStringLiteral("Elsewhere"), 50);
    // Two forms of one text count together: 3 + 8 uses come after the 100 and before the 10.
    storeRows("NewSettings", QStringLiteral("City"), QStringLiteral("x-default|Both"), 3);
    storeRows("NewSettings", QStringLiteral("City"), QStringLiteral("Both"), 8);
    // Equal counts by text.
    storeRows("NewSettings", QStringLiteral("City"), QStringLiteral("Beta"), 9);
    // Keywords have their rows in a table of their own, so completion must read that one for this
    // field. The less used word is stored first, so the order of storing cannot pass for the right
    // one.
    storeRows("NewSettingsMulti", QStringLiteral("keywordlist"), QStringLiteral("Harbour"), 2);
    storeRows("NewSettingsMulti", QStringLiteral("keywordlist"), QStringLiteral("Boats"), 5);

    const IptcDataDisplay display;
    // The counts behind this order are 100, 11, 10, 9 and 9; Beta comes before Nine by its text.
    EXPECT_EQ(display.autoCompleteList(QStringLiteral("City"), db()),
              QStringList({"Hundred", "Both", "Ten", "Beta", "Nine"}));
    EXPECT_EQ(display.autoCompleteList(QStringLiteral("keywordlist"), db()), QStringList({"Boats", "Harbour"}));
    EXPECT_EQ(display.autoCompleteList(QStringLiteral("Headline"), db()), QStringList());
}

TEST_F(FieldValues, TheFileNamesAreDisplayedButHaveNoRawValue)
{
    const AssetPtr<VersionAsset> version = madeVersion(QStringLiteral("harbour.jpg"));
    ASSERT_FALSE(version.isNull());
    const IptcDataDisplay display;
    // The shown file name is the version's own name, while the full one is the path of the file on
    // disk.
    EXPECT_EQ(display.getDisplayValue(QStringLiteral("filename"), version), version->getName().qstring());
    EXPECT_EQ(display.getDisplayValue(QStringLiteral("fullfilename"), version), pathOf(QStringLiteral("harbour.jpg")));
    // The raw value stays empty even though the field has something to show, so callers cannot use
    // one in place of the other.
    EXPECT_EQ(display.getUnModulatedDisplayValue(QStringLiteral("filename"), version), QString());
    EXPECT_EQ(display.getDisplayValue(QStringLiteral("nosuchfield"), version), QString());
}

TEST_F(FieldValues, OptionFieldsComeFromTheMainLayer)
{
    const AssetPtr<VersionAsset> version = madeVersion(QStringLiteral("harbour.jpg"));
    ASSERT_FALSE(version.isNull());
    // The title goes through setOptionListValue() and so gets its default tag; Headline is set
    // directly and has none.
    librarytest::changeMainOptions(version, [](OptionList &options) {
        IptcDataDisplay::setOptionListValue(&options, QStringLiteral("title"), QStringLiteral("Harbour at dusk"));
        options.setString(QStringLiteral("Headline"), 0, QStringLiteral("Boats"));
    });
    const IptcDataDisplay display;
    EXPECT_EQ(display.getDisplayValue(QStringLiteral("title"), version), QStringLiteral("Harbour at dusk"));
    // The raw value keeps the language tag that the displayed one leaves out.
    EXPECT_EQ(display.getUnModulatedDisplayValue(QStringLiteral("title"), version), QStringLiteral("x-default|Harbour at dusk"));
    EXPECT_EQ(display.getDisplayValue(QStringLiteral("Headline"), version), QStringLiteral("Boats"));
}

// The copyright and the other language alternatives show their text, never their stored form: a
// notice stored with its tag twice (copied from a file that carried the stored form) or with a
// language of its own shows the notice alone; a "|" of the text itself stays.
TEST_F(FieldValues, LanguageAlternativesShowTheirTextNotTheStoredForm)
{
    const AssetPtr<VersionAsset> version = madeVersion(QStringLiteral("harbour.jpg"));
    ASSERT_FALSE(version.isNull());
    const QString notice = QString::fromUtf8("\u00A9 2026 Anna Berg");
    // Only tags at the front are taken off, and more than one if need be. In the title row the
    // first bar goes with its tag, while the second follows "Self-portrait ", which is no
    // language, and stays.
    const struct
    {
        const char *name;
        QString stored;
        QString shown;
    } cases[] = {
            {"rights", QStringLiteral("x-default|") + notice, notice},
            {"rights", QStringLiteral("x-default|x-default|") + notice, notice},
            {"rights", QStringLiteral("en-US|") + notice, notice},
            {"rights", notice, notice},
            {"title", QStringLiteral("x-default|Self-portrait | Ann"), QStringLiteral("Self-portrait | Ann")},
            {"UsageTerms", QStringLiteral("x-default|x-default|CC BY"), QStringLiteral("CC BY")},
    };
    const IptcDataDisplay display;
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.stored.toStdString());
        const QString name = QLatin1String(c.name);
        // Set directly because setOptionListValue() would add a tag to the untagged notice. All
        // cases use the same version, each writing its option before it is read.
        librarytest::changeMainOptions(version, [&](OptionList &options) { options.setString(name, 0, c.stored); });
        EXPECT_EQ(display.getDisplayValue(name, version), c.shown);
        // Reading for display must not rewrite the option: the stored form, doubled tag included,
        // is still there.
        EXPECT_EQ(display.getUnModulatedDisplayValue(name, version), c.stored);
    }
}

TEST_F(FieldValues, ExifFieldsOfACameraJpegAreExiftoolsValuesAsDisplayed)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    const QString source = lumoratest::testImagesDir() + QStringLiteral("/jpeg/camera/Canon_EOS_RP__MG_0635.JPG");
    const AssetPtr<VersionAsset> version = versionOf(QStringLiteral("camera.jpg"), source);
    ASSERT_FALSE(version.isNull());
    // With -n exiftool gives plain numbers, such as 0.005 and not 1/200 for an exposure time, so
    // the formatting is left to the modulator. -j answers with an array of one object per file,
    // hence first().
    const QJsonObject exiftool = QJsonDocument::fromJson(lumoratest::runTool(
            QStringLiteral("exiftool"), {QStringLiteral("-j"), QStringLiteral("-n"), QStringLiteral("-Make"),
                                         QStringLiteral("-Model"), QStringLiteral("-FNumber"), QStringLiteral("-ISO"),
                                         QStringLiteral("-FocalLength"), QStringLiteral("-ExposureTime"), source}))
                                         .array()
                                         .first()
                                         .toObject();
    ASSERT_FALSE(exiftool.isEmpty());
    const struct
    {
        const char *field;
        const char *tag;
    } cases[] = {{"TIFFTAG_MAKE", "Make"},        {"TIFFTAG_MODEL", "Model"},
                 {"TIFFTAG_FNUMBER", "FNumber"},  {"TIFFTAG_ISO", "ISO"},
                 {"TIFFTAG_FOCALLENGTH", "FocalLength"}, {"TIFFTAG_EXPOSEURETIME", "ExposureTime"}};
    const IptcDataDisplay display;
    for (const auto &c : cases) {
        const QString field = QLatin1String(c.field);
        const QVariant value = exiftool.value(QLatin1String(c.tag)).toVariant();
        // A tag exiftool did not report gives an invalid variant; stopping here keeps an empty
        // value from being compared with an empty field.
        ASSERT_TRUE(value.isValid()) << c.tag;
        // The expected text is made by the modulator too, so this checks the value read from the
        // file and not how it is formatted.
        const QString expected = globals->modulator()->displayString(value, field);
        EXPECT_EQ(display.getDisplayValue(field, version), expected) << c.field;
        // Without this, two empty texts would pass as equal.
        EXPECT_FALSE(expected.isEmpty()) << c.field;
    }
}

// The lens field shows the lens the user chose; while it holds the table's placeholder ("Lens",
// what every version holds) it shows the lens the EXIF names (exiftool's LensModel), and nothing
// for a picture whose EXIF names none.
TEST_F(FieldValues, TheLensIsTheChosenOneElseTheExifsNeverThePlaceholder)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    const QString source = lumoratest::testImagesDir() + QStringLiteral("/raw/Canon_EOS_30D_IMG_5952.CR2");
    const QJsonArray read = QJsonDocument::fromJson(lumoratest::runTool(QStringLiteral("exiftool"),
                                                                         {QStringLiteral("-j"), QStringLiteral("-LensModel"), source}))
                                .array();
    ASSERT_FALSE(read.isEmpty());
    const QString recorded = read.first().toObject().value(QStringLiteral("LensModel")).toString();
    // The picture must really name a lens, or the result for it could not be told from the one for
    // the plain picture.
    ASSERT_FALSE(recorded.isEmpty());
    const AssetPtr<VersionAsset> camera = versionOf(QStringLiteral("camera.CR2"), source);
    const AssetPtr<VersionAsset> plain = madeVersion(QStringLiteral("harbour.jpg"));
    ASSERT_FALSE(camera.isNull() || plain.isNull());
    // Both versions get the placeholder written explicitly, so the test does not depend on what a
    // new version starts with. They then differ only in their files.
    for (const AssetPtr<VersionAsset> &version : {camera, plain})
        librarytest::changeMainOptions(version, [](OptionList &options) {
            options.setString(QStringLiteral("lens"), 0, QStringLiteral("Lens"));
        });
    const IptcDataDisplay display;
    EXPECT_EQ(display.getDisplayValue(QStringLiteral("lens"), camera), recorded);
    // With no lens in the EXIF to fall back on, the field is empty and does not show the word
    // "Lens".
    EXPECT_EQ(display.getDisplayValue(QStringLiteral("lens"), plain), QString());
    // The file still names its own lens, so this shows that a chosen one takes precedence over the
    // EXIF.
    librarytest::changeMainOptions(camera, [](OptionList &options) {
        options.setString(QStringLiteral("lens"), 0, QStringLiteral("Canon EF-S 18-55mm f/3.5-5.6"));
    });
    EXPECT_EQ(display.getDisplayValue(QStringLiteral("lens"), camera), QStringLiteral("Canon EF-S 18-55mm f/3.5-5.6"));
}

} // namespace
