// Writing the program's properties into sidecars that other software wrote: what exiftool reads
// of the other writers' properties must not change.

#include "XMPNamespaces.h"
#include "XMPSidecarSplice.h"
#include "XmpTestSupport.h"

#include "TestSupport.h"

#include <QFile>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using xmpsplice::sidecarText;

// Tells the splice which properties to replace. The choice rests on the namespace URI alone, so it
// holds whatever prefix a document uses for it. Fields of the version namespace sit inside
// dmf:versions and go along with it.
bool isMasterFile(std::string_view uri, std::string_view)
{
    return uri == kXMP_NS_MasterFile;
}

// Starts the toolkit first, since the SXMPMeta object needs it, and then registers the program's
// namespaces, without which the own properties could not be set.
void registerSchemas()
{
    xmptest::ensureToolkit();
    SXMPMeta schemas;
    registerXMP(schemas);
}

// A file that cannot be opened is recorded as a test failure, and the caller goes on with an empty
// array.
QByteArray readSidecarFile(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

// Lets the toolkit's XMP_Error through when the text does not parse; one test relies on exactly
// that.
SXMPMeta parsedSidecar(const std::string &text)
{
    SXMPMeta meta;
    meta.ParseFromBuffer(text.data(), XMP_StringLen(text.size()));
    return meta;
}

// The own properties as a master with versions writes them.
void setOwnProperties(SXMPMeta &meta, int versions)
{
    meta.SetProperty(kXMP_NS_MasterFile, "dmf:versionCount", QString::number(versions).toUtf8().constData());
    for (int k = 1; k <= versions; ++k) {
        // Array items count from 1. An item is appended only if the array is still shorter than k,
        // so a repeated call updates items instead of adding more. Surplus items are not removed.
        if (meta.CountArrayItems(kXMP_NS_MasterFile, "dmf:versions") < k)
            meta.AppendArrayItem(kXMP_NS_MasterFile, "dmf:versions", kXMP_PropArrayIsOrdered, "",
                                 kXMP_PropValueIsStruct);
        const std::string item = "dmf:versions[" + std::to_string(k) + "]";
        meta.SetStructField(kXMP_NS_MasterFile, item.c_str(), kXMP_NS_MasterFileVersion, "software", "marlet");
        // The angle brackets, ampersand and quotes force escaping in the written XML, so reading
        // the name back checks that as well.
        meta.SetStructField(kXMP_NS_MasterFile, item.c_str(), kXMP_NS_MasterFileVersion, "versionName",
                            ("IMG <" + std::to_string(k) + "> & \"more\"").c_str());
    }
}

// exiftool's listing of a sidecar, one line per tag, without the own namespaces' lines and
// without the file's own tags (name, size, dates).
QStringList exiftoolLines(const QString &path)
{
    // -G1 prints the specific group, such as [XMP-dc], which the filter below needs; -a keeps
    // duplicate tags, and -struct shows structures whole.
    const QString text = QString::fromUtf8(
        lumoratest::runTool(QStringLiteral("exiftool"), {"-a", "-G1", "-s", "-struct", "-x", "System:all", "-x",
                                                         "ExifTool:all", path}));
    QStringList lines;
    for (const QString &line : text.split(u'\n', Qt::SkipEmptyParts)) {
        // The pattern has no closing bracket, so longer group names that begin with XMP-dmf are
        // dropped too.
        if (!line.startsWith(QLatin1String("[XMP-dmf")))
            lines << line;
    }
    return lines;
}

// Registers the schemas before each test and offers a temporary directory, which disappears
// together with the fixture object.
class SidecarSpliceTest : public ::testing::Test
{
protected:
    void SetUp() override { registerSchemas(); }
    // The QFile is closed when the function returns, so the whole text is on disk before another
    // program opens the path.
    QString write(const QString &name, const std::string &text)
    {
        const QString path = m_dir.path() + u'/' + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.data(), qint64(text.size()));
        return path;
    }
    QTemporaryDir m_dir;
};

TEST_F(SidecarSpliceTest, OtherWritersPropertiesSurviveAnOwnWrite)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    if (!lumoratest::haveTool(QStringLiteral("exiftool")))
        GTEST_SKIP() << "exiftool not found";
    for (const char *name : {"PLUS.xmp", "XMP.xmp", "XMP4.xmp", "XMP5.xmp"}) {
        SCOPED_TRACE(name);
        const QString source = lumoratest::testImagesDir() + QStringLiteral("/xmp/") + QLatin1String(name);
        const QByteArray bytes = readSidecarFile(source);
        // Parser and splice both get this normalised text, so they work on the same document.
        const std::string old = xmpsplice::normalisedDocument(std::string_view(bytes.constData(), size_t(bytes.size())));
        SXMPMeta merged = parsedSidecar(old);
        setOwnProperties(merged, 2);
        // The old text supplies everything except what the predicate selects, which comes from
        // merged.
        const std::string once = sidecarText(old, merged, isMasterFile);
        const QString written = write(QLatin1String(name), once);
        // The comparison is with the untouched source file, and it respects order: a foreign
        // property that changed places would fail as well as a changed one.
        EXPECT_EQ(exiftoolLines(written), exiftoolLines(source));

        // The own values read back, and a second write changes nothing further.
        SXMPMeta back = parsedSidecar(once);
        XQString value;
        ASSERT_TRUE(back.GetProperty(kXMP_NS_MasterFile, "dmf:versionCount", &value));
        EXPECT_EQ(value, QStringLiteral("2"));
        ASSERT_TRUE(back.GetStructField(kXMP_NS_MasterFile, "dmf:versions[2]", kXMP_NS_MasterFileVersion,
                                        "versionName", &value));
        EXPECT_EQ(value, QStringLiteral("IMG <2> & \"more\""));
        // Splicing the same values into the result must reproduce it byte for byte; otherwise
        // repeated saves would keep altering the file.
        EXPECT_EQ(sidecarText(once, back, isMasterFile), once);
    }
}

TEST_F(SidecarSpliceTest, APacketTheToolkitRefusesIsNotSpliced)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    const QByteArray bytes = readSidecarFile(lumoratest::testImagesDir() + QStringLiteral("/xmp/XMP2.xmp"));
    // Stands outside the EXPECT_THROW, so normalising has to succeed and the refusal must come
    // from the parser.
    const std::string old = xmpsplice::normalisedDocument(std::string_view(bytes.constData(), size_t(bytes.size())));
    EXPECT_THROW(parsedSidecar(old), XMP_Error);
}

TEST_F(SidecarSpliceTest, OnlyTheReplacedPropertiesMove)
{
    // Old own properties in two descriptions, one as an attribute, one as an element beside a
    // property of another writer; a comment and odd spacing that must stay.
    const std::string old = "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>\n"
                            "<x:xmpmeta xmlns:x='adobe:ns:meta/'>\n"
                            " <rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>\n"
                            "  <!-- kept -->\n"
                            "  <rdf:Description about='uuid:1' xmlns:lum='http://ns.lumora-pro.org/DigitalMasterFile/1.0/'"
                            " lum:versionCount='7'   xmlns:dc='http://purl.org/dc/elements/1.1/' dc:format='image/x'/>\n"
                            "  <rdf:Description about='uuid:1' xmlns:lum='http://ns.lumora-pro.org/DigitalMasterFile/1.0/'\n"
                            "     xmlns:dmf='http://example.com/not-ours/'>\n"
                            "   <lum:versions><rdf:Seq><rdf:li>x</rdf:li></rdf:Seq></lum:versions>\n"
                            "   <dmf:other>kept too</dmf:other>\n"
                            "  </rdf:Description>\n"
                            " </rdf:RDF>\n"
                            "</x:xmpmeta>\n"
                            "<?xpacket end='w'?>";
    SXMPMeta merged = parsedSidecar(old);
    // The old array holds the plain text "x". Left in place, setOwnProperties() would count one
    // item, append none, and then have to set struct fields on a text item.
    merged.DeleteProperty(kXMP_NS_MasterFile, "dmf:versions");
    setOwnProperties(merged, 1);
    const std::string text = sidecarText(old, merged, isMasterFile);

    // Everything outside the own properties is as it was.
    EXPECT_NE(text.find("<!-- kept -->"), std::string::npos);
    EXPECT_NE(text.find(" xmlns:dc='http://purl.org/dc/elements/1.1/' dc:format='image/x'/>"), std::string::npos);
    EXPECT_NE(text.find("<dmf:other>kept too</dmf:other>"), std::string::npos);
    // The old count was an attribute and the old list an element; both forms must be gone.
    EXPECT_EQ(text.find("lum:versionCount='7'"), std::string::npos);
    EXPECT_EQ(text.find("<rdf:li>x</rdf:li>"), std::string::npos);
    // The closing marker is 19 characters long, so finding it at size minus 19 means that nothing
    // follows it.
    EXPECT_EQ(text.rfind("<?xpacket end='w'?>"), text.size() - 19);
    // The document's own prefix for the namespace, the old about, and no rebinding of "dmf".
    EXPECT_NE(text.find("<rdf:Description rdf:about=\"uuid:1\""), std::string::npos);
    // The new attribute has double quotes where the old one had single quotes, so this match can
    // only be freshly written text.
    EXPECT_NE(text.find("lum:versionCount=\"1\""), std::string::npos);
    // In this document "dmf" already means another writer's namespace, and dmf:other depends on
    // that binding.
    EXPECT_EQ(text.find("xmlns:dmf=\"http://ns.lumora"), std::string::npos);

    SXMPMeta back = parsedSidecar(text);
    XQString value;
    EXPECT_TRUE(back.GetProperty(kXMP_NS_DC, "dc:format", &value));
    EXPECT_EQ(value, QStringLiteral("image/x"));
    // The path says "dmf:" although the text says "lum:": the toolkit resolves it through its own
    // registered prefix for the URI.
    EXPECT_EQ(back.CountArrayItems(kXMP_NS_MasterFile, "dmf:versions"), 1);
}

TEST_F(SidecarSpliceTest, APrefixBoundElsewhereIsNotReused)
{
    const std::string old = "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
                            "<rdf:Description rdf:about='' xmlns:dmf='http://example.com/a/' dmf:a='1'/>"
                            "</rdf:RDF></x:xmpmeta>";
    SXMPMeta merged = parsedSidecar(old);
    setOwnProperties(merged, 1);
    const std::string text = sidecarText(old, merged, isMasterFile);
    EXPECT_NE(text.find("dmf:a='1'"), std::string::npos);
    // No prefix is bound to the own namespace here and "dmf" is taken by a foreign one, so a
    // number is added to get a free name, dmf2.
    EXPECT_NE(text.find("xmlns:dmf2=\"http://ns.lumora-pro.org/DigitalMasterFile/1.0/\""), std::string::npos);
    SXMPMeta back = parsedSidecar(text);
    XQString value;
    EXPECT_TRUE(back.GetProperty(kXMP_NS_MasterFile, "dmf:versionCount", &value));
    EXPECT_EQ(value, QStringLiteral("1"));
}

TEST_F(SidecarSpliceTest, Utf16PacketsAndNulPaddingBecomeUtf8)
{
    const QString packet = QStringLiteral(
        "<?xml version='1.0' encoding='UTF-16'?><x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
        "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description rdf:about='' "
        "xmlns:dc='http://purl.org/dc/elements/1.1/' dc:format='caf\u00e9'/></rdf:RDF></x:xmpmeta>");
    // FF FE is the byte order mark of little-endian UTF-16. Each QString unit then adds two bytes,
    // hence the size times 2.
    QByteArray utf16("\xff\xfe", 2);
    utf16.append(reinterpret_cast<const char *>(packet.utf16()), packet.size() * 2);
    const std::string old = xmpsplice::normalisedDocument(std::string_view(utf16.constData(), size_t(utf16.size())));
    // The declaration is 38 characters long and begins at position 0, so the mark is gone and the
    // stated encoding matches the converted bytes.
    EXPECT_EQ(old.substr(0, 38), "<?xml version='1.0' encoding='UTF-8'?>");
    // U+00E9 takes the two bytes C3 A9 in UTF-8.
    EXPECT_NE(old.find("caf\xc3\xa9"), std::string::npos);

    // The zero bytes are added as a counted string, because a literal would end at the first of
    // them.
    const std::string padded = "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>" + std::string(4, '\0');
    EXPECT_EQ(xmpsplice::normalisedDocument(padded), "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>");

    SXMPMeta merged = parsedSidecar(old);
    setOwnProperties(merged, 1);
    // Runs the converted text through a full splice to show that the accented value outlives it.
    const std::string text = sidecarText(old, merged, isMasterFile);
    XQString value;
    SXMPMeta back = parsedSidecar(text);
    EXPECT_TRUE(back.GetProperty(kXMP_NS_DC, "dc:format", &value));
    EXPECT_EQ(value, QStringLiteral("caf\u00e9"));
}

TEST_F(SidecarSpliceTest, MalformedOrTypedDocumentsAreRefused)
{
    SXMPMeta merged;
    setOwnProperties(merged, 1);
    // One document is cut off inside a tag, one has a foreign root, one is a bare rdf:RDF without
    // the xmpmeta element, and one carries a DTD with an entity.
    for (const char *old : {"<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF", "<a/>",
                            "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'/>",
                            "<!DOCTYPE x [<!ENTITY e 'x'>]><x:xmpmeta xmlns:x='adobe:ns:meta/'/>"}) {
        SCOPED_TRACE(old);
        // splice() is called directly with a well-formed, empty RDF replacement, so the exception
        // has to come from the old document.
        EXPECT_THROW(xmpsplice::splice(old, "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'/>",
                                       isMasterFile),
                     XMP_Error);
    }
}

} // namespace
