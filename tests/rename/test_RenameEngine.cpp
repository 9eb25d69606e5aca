// The template engine: the scan of a template, the width, tail and case marks of a token, the
// version-name fall-back and the cleaning of a name for files and folders.

#include "RenameImagesSupport.h"

#include "MessageCapture.h"

#include <QDir>

using RenameEngineTest = renametest::RenameTest;

// The modifiers: zero padding only for counters, file numbers and SUBSEC as written; longer values
// cut to their head, tail or both; a count of zero, an empty token or a token of marks alone
// insert nothing.
TEST_F(RenameEngineTest, WidthsTailsAndCaseMarks)
{
    setCounter(QStringLiteral("seq"), 7);
    const auto dated = renametest::settingsWith({{126, renametest::kCaptureDate}});
    RenameInputs inputs = example();
    inputs.settings = dated.get();
    expectCases({{"[4seq]", "0007"},
                 {"[seq4]", "7000"},
                 {"[1seq]", "7"},
                 {"[4seq4]", "0007000"},
                 {"[1>2seq]", "000000000007"},
                 {"[4SEQ]", "7"},
                 {"[3oname]", "IMG"},
                 {"[oname4]", "0012"},
                 {"[3oname4]", "IMG0012"},
                 {"[20oname]", "IMG_0012"},
                 {"[oname20]", "IMG_0012"},
                 {"[>oext]", ".CR2"},
                 {"[<>oname]", "img_0012"},
                 {"[>oname]", "IMG_0012"},
                 {"[6onum]", "000012"},
                 {"[onum2]", "12"},
                 {"[4SUBSEC]", "0120"},
                 {"[4subsec]", "120"},
                 {"[0seq]", ""},
                 {"[seq0]", ""},
                 {"[00seq]", ""},
                 {"[]", ""},
                 {"[4]", ""},
                 {"[<>]", ""},
                 {"x[<]y", "xy"},
                 {"[seq]_[seq]", "7_7"}},
                inputs);

    setCounter(QStringLiteral("seq"), 12345);
    expectCases({{"[4seq]", "1234"}, {"[seq2]", "45"}, {"[2seq2]", "1245"}}, inputs);
    // A count past any name's length is read at its limit rather than asking for gigabytes; one
    // that does not read as a number counts as zero.
    EXPECT_EQ(expand(QStringLiteral("[4000000000seq]")), QString(4096 - 5, u'0') + QStringLiteral("12345"));
    EXPECT_EQ(expand(QStringLiteral("[99999999999999999999seq]")), QString());
}

// Literal text, brackets that do not pair, backslashes and the version-name fall-back.
TEST_F(RenameEngineTest, TemplateSyntax)
{
    const auto dated = renametest::settingsWith({{126, renametest::kCaptureDate}});
    RenameInputs withDate = example();
    withDate.settings = dated.get();
    expectCases({{"a]b", "ab"},
                 {"[oname", "IMG_0012"},
                 {"x_[oname", "x_IMG_0012"},
                 {"[a[b]", "a[b"},
                 {"2024 [oname] 7", "2024 IMG_0012 7"},
                 {"[year]\\[month]", "2011/06"},
                 {"vname_[vname]", "oname_IMG_0012"},
                 {"[opath-2]", "2011"}},
                withDate);
    // Without a capture date the unknown name shows in brackets.
    EXPECT_EQ(expand(QStringLiteral("[a[b]")), QStringLiteral("[a[b]"));

    RenameInputs named = example();
    named.versionName = QStringLiteral("Trip edit");
    EXPECT_EQ(expand(QStringLiteral("vname_[vname]"), named), QStringLiteral("vname_Trip edit"));
    named.versionName = QStringLiteral(" \t ");
    EXPECT_EQ(expand(QStringLiteral("vname_[vname]"), named), QStringLiteral("oname_IMG_0012"));
}

// A template of blanks makes no name and says so.
TEST_F(RenameEngineTest, BlankTemplateGivesAnEmptyNameAndALogLine)
{
    for (const QString &blank : {QString(), QStringLiteral("   \t")}) {
        lumoratest::MessageCapture log;
        EXPECT_EQ(expand(blank), QString());
        EXPECT_TRUE(log.hasLine(QStringLiteral("Empty rename format in the renamer")));
    }
}

// A file name turns the folder separator of [year]\[month] into "_"; a sub-folder keeps it, so
// one template names nested folders.
TEST_F(RenameEngineTest, CleaningForFilesAndFolders)
{
    const auto dated = renametest::settingsWith({{126, renametest::kCaptureDate}});
    RenameInputs inputs = example();
    inputs.settings = dated.get();
    const QString name = expand(QStringLiteral("[year]\\[month]"), inputs);
    EXPECT_EQ(MModulator::quoteForFileName(name).qstring(), QStringLiteral("2011_06"));
    EXPECT_EQ(MModulator::quoteForDirectoryName(name).qstring(), QStringLiteral("2011/06"));
    // The folder of [opath] keeps its slashes in the token; a file name then flattens it.
    const QString path = expand(QStringLiteral("[opath]"));
    EXPECT_EQ(path, QStringLiteral("/Photos/2011/Trip"));
    EXPECT_EQ(MModulator::quoteForFileName(path).qstring(), QStringLiteral("_Photos_2011_Trip"));
}

// With a batch item the template is its output's: the rename template, or the sub-folder template
// in folder mode; an explicit template wins over both.
TEST_F(RenameEngineTest, BatchItemOutputChoosesTheTemplate)
{
    BatchItem item;
    auto *output = new FileOutputFormat;
    output->m_rename = MString(QStringLiteral("[oname]_out"));
    output->m_subDir = MString(QStringLiteral("sub/[oname]"));
    item.m_outputs.append(output);
    RenameInputs inputs = example();
    inputs.batchItem = &item;
    RenameSession session(*m_renamer, false);
    EXPECT_EQ(m_renamer->tokenize(inputs), QStringLiteral("IMG_0012_out"));
    inputs.folderMode = true;
    EXPECT_EQ(m_renamer->tokenize(inputs), QStringLiteral("sub/IMG_0012"));
    inputs.pattern = QStringLiteral("[ofullname]");
    EXPECT_EQ(m_renamer->tokenize(inputs), QStringLiteral("IMG_0012.CR2"));
}

using RenameEngineOnImagesTest = renametest::RenameOnImagesTest;

// The forms callers use, over a catalogued master: the principal version's name loses its suffix
// in a file name, any other version keeps it; file names are cleaned, sub-folders nest, and the
// template form cleans only when asked.
TEST_F(RenameEngineOnImagesTest, FileAndFolderNamesOfAVersion)
{
    const QString name = QStringLiteral("IMG_7946.JPG");
    const AssetPtr<VersionAsset> version = loadedVersion(QStringLiteral("jpeg/camera/Canon_EOS5D-MIII__K6A7946.JPG"), name);
    ASSERT_FALSE(version.isNull());
    const AssetPtr<ImageMasterAsset> master = masterOf(name);
    const QString folderName = QDir(folder()).dirName();

    BatchItem item;
    auto *output = new FileOutputFormat;
    output->m_rename = MString(QStringLiteral("[vname]_[make]: [oext]"));
    output->m_subDir = MString(QStringLiteral("[opath-1]\\[oname]"));
    item.m_outputs.append(output);

    RenameSession session(*m_renamer, true);
    EXPECT_EQ(m_renamer->generateFilename(master, version, &item, 0, std::nullopt), QStringLiteral("IMG_7946.JPG_Canon_ .JPG"));
    EXPECT_EQ(m_renamer->generateDirname(master, version, &item, 0, std::nullopt), folderName + QStringLiteral("/IMG_7946"));
    EXPECT_EQ(m_renamer->generateFilename(master, version, QStringLiteral("[opath]/[vname]"), std::nullopt, false),
              folder() + QStringLiteral("/IMG_7946.JPG"));
    EXPECT_EQ(m_renamer->generateFilename(master, version, QStringLiteral("a/[vname]"), std::nullopt, true),
              QStringLiteral("a_IMG_7946.JPG"));
    EXPECT_EQ(m_renamer->tokenize(master, version, false, nullptr, 0, std::nullopt, QStringLiteral("[vname]")), name);
    EXPECT_EQ(m_renamer->tokenize(master, AssetPtr<VersionAsset>(), false, nullptr, 0, std::nullopt, QStringLiteral("[vname]")),
              QStringLiteral("IMG_7946"));

    makePrincipal(*master.get(), version->getID());
    EXPECT_EQ(m_renamer->generateFilename(master, version, &item, 0, std::nullopt), QStringLiteral("IMG_7946_Canon_ .JPG"));
    // The second form of tokenize passes the name as it stands.
    EXPECT_EQ(m_renamer->tokenize(master, version, false, nullptr, 0, std::nullopt, QStringLiteral("[vname]")), name);
}
