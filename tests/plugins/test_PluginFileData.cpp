// The bundle manifest: what reads, what is refused, how entries resolve, the checks and their
// messages, deleting a bundle's files, and a built bundle read back as xmllint and the reader see it.
#include "PluginFileData.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

namespace {

// Builds a whole manifest around one element. Attributes and children are pasted in as they are,
// so a caller must quote and escape them itself. The other defaults give the element and root
// version that load() accepts, so a case overrides only what it is about.
QByteArray manifest(const QByteArray &attributes, const QByteArray &root = "PluginFileData",
                    const QByteArray &version = "1", const QByteArray &children = {})
{
    return "<!DOCTYPE PropertyScribe>\n<PropertyScribe version=\"" + version + "\">\n<" + root + " " + attributes
           + ">" + children + "</" + root + ">\n</PropertyScribe>\n";
}

// Each test gets a fresh temporary folder, which is removed with its contents when the fixture
// object goes. Files made through write() therefore never meet those of another test.
class ManifestTest : public ::testing::Test
{
protected:
    // A fatal failure here keeps the test body from running, so no test works with an unusable
    // folder.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString path(const QString &name) const { return m_dir.filePath(name); }
    // Creates the parent folders first, so a test can name a nested file such as
    // "x/Foo.lmplugin/Info.lmpxml" straight away. The full path is returned so that the call can
    // stand as the argument of load().
    QString write(const QString &name, const QByteArray &bytes)
    {
        QDir().mkpath(QFileInfo(path(name)).absolutePath());
        lumoratest::writeBytes(path(name), bytes);
        return path(name);
    }
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(ManifestTest, ReadsWhatTheLayoutAllowsAndRefusesTheRest)
{
    struct Case {
        const char *label;
        QByteArray document;
        bool reads;
    };
    const Case cases[] = {
            {"minimal", manifest("name=\"Foo\" identifier=\"org.foo\" linuxLibFile=\"lib/foo.so\""), true},
            {"newer data version", manifest("name=\"Foo\" identifier=\"org.foo\" dataVersion=\"2\""), false},
            {"other first element", manifest("name=\"Foo\"", "SomethingElse"), false},
            {"root version 2", manifest("name=\"Foo\"", "PluginFileData", "2"), false},
            {"not a number", manifest("name=\"Foo\" majorVersion=\"one\""), false},
            {"not XML", "PropertyScribe", false},
    };
    for (const Case &c : cases) {
        PluginFileData data;
        // Values the documents do not contain are set before the read. They show both outcomes: a
        // refused read must leave them, a successful one must replace them.
        data.setName(QStringLiteral("Before"));
        data.setMajorVersion(7);
        const bool read = data.load(write(QStringLiteral("m.lmpxml"), c.document));
        EXPECT_EQ(read, c.reads) << c.label;
        if (read) {
            EXPECT_EQ(data.name(), QStringLiteral("Foo"));
            // The minimal document has no version attributes, yet the major version 7 set above is
            // gone. A successful read puts absent attributes back to their defaults instead of
            // keeping the object's old values.
            EXPECT_EQ(data.displayableVersion(), QStringLiteral("1.0.0"));
            EXPECT_EQ(data.sdkVersion(), 8);
            EXPECT_EQ(data.dataVersion(), 1);
            EXPECT_EQ(data.libFile(), QStringLiteral("lib/foo.so"));
        } else {
            EXPECT_EQ(data.name(), QStringLiteral("Before")) << c.label << ": a refused read keeps the values";
            EXPECT_EQ(data.majorVersion(), 7) << c.label;
        }
    }
}

TEST_F(ManifestTest, VersionOrderIsNumeric)
{
    struct Case {
        int a[3];
        int b[3];
        bool newer;
    };
    // 1.10.0 against 1.9.9 is the pair a text comparison gets wrong, since "10" sorts before "9".
    // 1.2.0 against 1.1.5 shows that a higher minor number wins although the bugfix number is
    // lower, and equal versions are not newer in either direction.
    const Case cases[] = {
            {{1, 10, 0}, {1, 9, 9}, true}, {{1, 9, 9}, {1, 10, 0}, false}, {{2, 0, 0}, {2, 0, 0}, false},
            {{2, 0, 0}, {1, 99, 99}, true}, {{1, 2, 0}, {1, 1, 5}, true},  {{1, 0, 1}, {1, 0, 0}, true},
            {{-1, 0, 0}, {0, 0, 0}, false},
    };
    for (const Case &c : cases) {
        PluginFileData a, b;
        a.setMajorVersion(c.a[0]), a.setMinorVersion(c.a[1]), a.setBugfixVersion(c.a[2]);
        b.setMajorVersion(c.b[0]), b.setMinorVersion(c.b[1]), b.setBugfixVersion(c.b[2]);
        EXPECT_EQ(a.isNewerVersionThan(&b), c.newer) << a.displayableVersion().toStdString() << " vs "
                                                     << b.displayableVersion().toStdString();
    }
}

TEST_F(ManifestTest, EntriesResolveAgainstTheManifestOrBundleFolder)
{
    // One relative and one absolute entry: the first must get the bundle folder in front, the
    // second must come back unchanged.
    const QByteArray uiList = "<StringList name=\"uiFiles\"><li>ui/a.ui</li><li>/abs/b.ui</li></StringList>";
    write(QStringLiteral("x/Foo.lmplugin/Info.lmpxml"), manifest("name=\"Foo\" identifier=\"f\"", "PluginFileData", "1", uiList));
    PluginFileData bundle;
    ASSERT_TRUE(bundle.loadBundle(path(QStringLiteral("x/Foo.lmplugin"))));
    EXPECT_EQ(bundle.bundlePath(), path(QStringLiteral("x/Foo.lmplugin")));
    EXPECT_EQ(bundle.absoluteUiFiles(),
              QStringList({path(QStringLiteral("x/Foo.lmplugin/ui/a.ui")), QStringLiteral("/abs/b.ui")}));

    // A manifest read by a relative file name resolves against its own folder.
    const QString previous = QDir::currentPath();
    QDir::setCurrent(m_dir.path());
    PluginFileData file;
    ASSERT_TRUE(file.load(QStringLiteral("x/Foo.lmplugin/Info.lmpxml")));
    // load() sets no bundle path, even for a manifest lying in a bundle folder; only the
    // manifest's own path is left to resolve entries with. The result below is the same folder
    // because the manifest sits at the top of the bundle.
    EXPECT_TRUE(file.bundlePath().isEmpty());
    EXPECT_EQ(file.absolutePath(QStringLiteral("ui/a.ui")), path(QStringLiteral("x/Foo.lmplugin/ui/a.ui")));
    // Without either path entries are the current folder's, and checked there.
    PluginFileData loose;
    // Name and identifier are filled in because isValid() reports empty ones, which would hide
    // what is checked here: whether the UI entry is found.
    loose.setName(QStringLiteral("L"));
    loose.setIdentifier(QStringLiteral("l"));
    // This file exists only relative to the temporary folder, now the current one, so the check
    // passes only if the entry is looked up there.
    loose.setUiFiles({QStringLiteral("x/Foo.lmplugin/Info.lmpxml")});
    QStringList messages;
    EXPECT_TRUE(loose.isValid(messages)) << messages.join(u'\n').toStdString();
    EXPECT_EQ(loose.absolutePath(QStringLiteral("y")), path(QStringLiteral("y")));
    // The current folder belongs to the whole process, so it is put back for the tests that run
    // after this one.
    QDir::setCurrent(previous);
}

TEST_F(ManifestTest, ValidationListsEveryFaultInOrder)
{
    PluginFileData data;
    data.setResourcesPath(QStringLiteral("res"));
    data.setUiFiles({QStringLiteral("ui/a.ui")});
    data.setLocaleFiles({QStringLiteral("locale/x_de.qm")});
    data.setLinuxLibFile(QStringLiteral("lib/x.so"));
    write(QStringLiteral("B.lmplugin/Info.lmpxml"), manifest("name=\"\""));
    // Saving works on data that is not valid yet, and it makes the given folder the one that
    // entries resolve against. The checks below depend on that, as the current folder is not the
    // temporary one here.
    ASSERT_TRUE(data.save(path(QStringLiteral("B.lmplugin"))));
    QStringList messages;
    EXPECT_FALSE(data.isValid(messages));
    // The messages quote the entries as stored, not as resolved paths. One call collects all six
    // instead of stopping at the first, and the list is compared whole, so a changed order fails
    // as well.
    EXPECT_EQ(messages, QStringList({QStringLiteral("Plugin Name is empty."), QStringLiteral("Plugin Identifier is empty."),
                                     QStringLiteral("Resources folder does not exist or is not a folder: res"),
                                     QStringLiteral("UI file missing: ui/a.ui"),
                                     QStringLiteral("Locale file missing: locale/x_de.qm"),
                                     QStringLiteral("Library file missing: lib/x.so")}));
    // Present files, a present folder and empty library entries pass.
    write(QStringLiteral("B.lmplugin/ui/a.ui"), "<ui/>");
    write(QStringLiteral("B.lmplugin/locale/x_de.qm"), "qm");
    write(QStringLiteral("B.lmplugin/lib/x.so"), "so");
    QDir().mkpath(path(QStringLiteral("B.lmplugin/res")));
    data.setName(QStringLiteral("B"));
    data.setIdentifier(QStringLiteral("b"));
    // Emptied so that a failure below prints the messages of the second check alone.
    messages.clear();
    EXPECT_TRUE(data.isValid(messages)) << messages.join(u'\n').toStdString();
}

TEST_F(ManifestTest, DeleteFilesRemovesTheListedFilesAndSaysWhatFailed)
{
    PluginFileData none;
    EXPECT_NO_THROW(none.deleteFiles()) << "no bundle path: nothing happens";

    write(QStringLiteral("D.lmplugin/Info.lmpxml"),
          manifest("name=\"D\" identifier=\"d\" linuxLibFile=\"lib/d.so\"", "PluginFileData", "1",
                   "<StringList name=\"uiFiles\"><li>ui/a.ui</li></StringList>"));
    write(QStringLiteral("D.lmplugin/ui/a.ui"), "<ui/>");
    write(QStringLiteral("D.lmplugin/lib/d.so"), "so");
    write(QStringLiteral("D.lmplugin/resources/keep.txt"), "stays");
    PluginFileData data;
    ASSERT_TRUE(data.loadBundle(path(QStringLiteral("D.lmplugin"))));
    // Added after loading, so the list names a file that was never written. Deletion has to fail
    // in the middle, with files before and after that point.
    data.setLocaleFiles({QStringLiteral("locale/gone_de.qm")});
    try {
        // The manifest and the UI file go first, then the missing locale file throws, so the
        // library is never reached. Nothing is rolled back: a failed call leaves the bundle partly
        // deleted.
        data.deleteFiles();
        ADD_FAILURE() << "a missing listed file throws";
    } catch (const QString &message) {
        EXPECT_EQ(message, QStringLiteral("Unable to delete ") + path(QStringLiteral("D.lmplugin/locale/gone_de.qm")));
    }
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("D.lmplugin/Info.lmpxml"))));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("D.lmplugin/ui/a.ui"))));
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("D.lmplugin/lib/d.so")))) << "after the failure: kept";
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("D.lmplugin/resources/keep.txt"))));

    const struct {
        const char *label;
        QString expected;
    } others[] = {
            {"manifest gone", QStringLiteral("Unable to delete Info.lmpxml file: ") + path(QStringLiteral("D.lmplugin"))},
    };
    // The same object is used again on the half-deleted bundle. With the manifest gone the call
    // fails at its first deletion, and this message names the bundle folder, not the file.
    for (const auto &other : others) {
        try {
            data.deleteFiles();
            ADD_FAILURE() << other.label;
        } catch (const QString &message) {
            EXPECT_EQ(message, other.expected) << other.label;
        }
    }
    // With the whole folder gone the message is a different one, so the folder is checked before
    // the manifest is deleted.
    QDir(path(QStringLiteral("D.lmplugin"))).removeRecursively();
    try {
        data.deleteFiles();
        ADD_FAILURE() << "bundle gone";
    } catch (const QString &message) {
        EXPECT_EQ(message, QStringLiteral("Plugin bundle does not exist: ") + path(QStringLiteral("D.lmplugin")));
    }
}

TEST_F(ManifestTest, BuiltBundleReadsBackAndPassesXmllint)
{
    write(QStringLiteral("src/form.ui"), "<ui/>");
    write(QStringLiteral("src/tr_de.qm"), "qm");
    write(QStringLiteral("src/libfoo.so"), "so");
    write(QStringLiteral("src/res/sub/r.txt"), "resource");
    QDir().mkpath(path(QStringLiteral("out")));
    PluginFileData source;
    source.setName(QStringLiteral("Foo"));
    source.setIdentifier(QStringLiteral("org.example.foo"));
    // These characters have to be escaped in an XML attribute. The value is compared after reading
    // back and again through xmllint, so an escaping error that reader and writer share would
    // still show.
    source.setAuthor(QStringLiteral("Ann <&> \"B\""));
    source.setMinorVersion(2);
    source.setResourcesPath(path(QStringLiteral("src/res")));
    source.setUiFiles({path(QStringLiteral("src/form.ui")), path(QStringLiteral("src/missing.ui"))});
    source.setLocaleFiles({path(QStringLiteral("src/tr_de.qm"))});
    source.setLinuxLibFile(path(QStringLiteral("src/libfoo.so")));
    // The spy is attached after the other setters, so it counts the next call alone. That call
    // sets the major version to 1, which it already is by default.
    QSignalSpy changed(&source, &PluginFileData::dataChanged);
    source.setMajorVersion(1);
    EXPECT_EQ(changed.count(), 1) << "a setter signals also when the value stays";

    // The caller owns the returned object. The bundle folder is named after the plug-in: "Foo"
    // gives out/Foo.lmplugin.
    std::unique_ptr<PluginFileData> built(source.createBundle(path(QStringLiteral("out"))));
    ASSERT_TRUE(built);
    const QString bundle = path(QStringLiteral("out/Foo.lmplugin"));
    EXPECT_EQ(built->bundlePath(), bundle);
    EXPECT_TRUE(QFileInfo::exists(bundle + QStringLiteral("/resources/sub/r.txt")));
    PluginFileData read;
    ASSERT_TRUE(read.loadBundle(bundle));
    EXPECT_EQ(read.author(), source.author());
    EXPECT_EQ(read.displayableVersion(), QStringLiteral("1.2.0"));
    // Entries are rewritten from absolute source paths to places inside the bundle: src/form.ui
    // becomes ui/form.ui, src/tr_de.qm becomes locale/tr_de.qm. The resources folder loses its own
    // name, so src/res becomes resources.
    EXPECT_EQ(read.uiFiles(), QStringList({QStringLiteral("ui/form.ui")})) << "the missing form is left out";
    EXPECT_EQ(read.localeFiles(), QStringList({QStringLiteral("locale/tr_de.qm")}));
    EXPECT_EQ(read.linuxLibFile(), QStringLiteral("lib/libfoo.so"));
    EXPECT_EQ(read.resourcesPath(), QStringLiteral("resources"));
    EXPECT_EQ(read.macLibFile(), QString());
    QStringList messages;
    EXPECT_TRUE(read.isValid(messages)) << messages.join(u'\n').toStdString();

    // A second build into the same folder copies nothing and keeps the library's source entry.
    std::unique_ptr<PluginFileData> again(source.createBundle(path(QStringLiteral("out"))));
    ASSERT_TRUE(again);
    // A UI file that was not copied gets no entry, whether its source is missing or its target is
    // already there. The library entry differs: it stays, with the absolute source path.
    EXPECT_TRUE(again->uiFiles().isEmpty());
    EXPECT_EQ(again->linuxLibFile(), path(QStringLiteral("src/libfoo.so")));

    // Saving with no path rewrites the bundle's own manifest.
    read.setBugfixVersion(5);
    // The xmllint checks below read the manifest written by this call, hence bugfix version 5 and
    // the ui/form.ui entry.
    ASSERT_TRUE(read.save());
    PluginFileData reread;
    ASSERT_TRUE(reread.loadBundle(bundle));
    EXPECT_EQ(reread.displayableVersion(), QStringLiteral("1.2.5"));

    // The skip ends the test here; the checks above have already run and still count.
    if (!lumoratest::haveTool(QStringLiteral("xmllint")))
        GTEST_SKIP() << "xmllint is not installed";
    const QString file = bundle + QStringLiteral("/Info.lmpxml");
    lumoratest::runTool(QStringLiteral("xmllint"), {QStringLiteral("--noout"), file});
    // The expressions match on local-name(), so they find the elements with or without a
    // namespace. The trim removes the line end that xmllint prints after a result.
    const auto xpath = [&](const QString &expression) {
        return QString::fromUtf8(lumoratest::runTool(QStringLiteral("xmllint"), {QStringLiteral("--xpath"), expression, file})).trimmed();
    };
    EXPECT_TRUE(QString::fromUtf8(lumoratest::readBytes(file)).startsWith(QStringLiteral("<!DOCTYPE PropertyScribe>")));
    EXPECT_EQ(xpath(QStringLiteral("string(/*[local-name()='PropertyScribe']/@version)")), QStringLiteral("1"));
    EXPECT_EQ(xpath(QStringLiteral("string(//*[local-name()='PluginFileData']/@author)")), source.author());
    EXPECT_EQ(xpath(QStringLiteral("string(//*[local-name()='PluginFileData']/@bugfixVersion)")), QStringLiteral("5"));
    EXPECT_EQ(xpath(QStringLiteral("string(//*[local-name()='StringList'][@name='uiFiles']/*[local-name()='li'])")),
              QStringLiteral("ui/form.ui"));
    // The two elements are the UI and the locale list, each with one entry.
    EXPECT_EQ(xpath(QStringLiteral("count(//*[local-name()='StringList'])")), QStringLiteral("2"))
            << "no element for an empty list";
}

TEST_F(ManifestTest, PromptLinesLeaveOutEmptyValues)
{
    PluginFileData data;
    // The version line appears even for an untouched object, because the version numbers have
    // defaults and are never empty.
    EXPECT_EQ(data.dialogInfoString(), QStringLiteral("Version:\t1.0.0\n"));
    data.setName(QStringLiteral("N"));
    data.setWebsite(QStringLiteral("https://example.org"));
    // The lines have a fixed order with the version last, and name and website move in ahead of it
    // once they are set.
    EXPECT_EQ(data.dialogInfoString(), QStringLiteral("Name:\tN\nWebsite:\thttps://example.org\nVersion:\t1.0.0\n"));
}
