// The metadata sets and their file: reading, writing (as xmllint reads it), an unreadable file
// kept aside, matching with the field tree and the controller's signals.

#include "MetadataSetsTestSupport.h"

#include "HostileXml.h"

#include <QSignalSpy>

namespace {

// Checks how the metadata sets are read, saved and changed, and what becomes of a damaged file.
// The fixture's controller starts with two sets, Camera and Caption, read from setFile(); a second
// controller on the same path shows what was really written. Entries have a stored path but no
// label until buildFields() fills the field tree. Matching then gives them labels and drops those
// without a field. Later changes go through the controller, which reports renames and changed
// field lists by signals.
class SetsFile : public metadatatest::SetsTest
{
};

// The values xmllint gives for an XPath expression over the file, one a line.
QStringList xpath(const QString &file, const QString &expression)
{
    // Skipping empty parts removes the piece behind the last newline; an empty value in the file
    // would vanish from the list too.
    return QString::fromUtf8(lumoratest::runTool(QStringLiteral("xmllint"), {QStringLiteral("--xpath"), expression, file}))
            .split(u'\n', Qt::SkipEmptyParts);
}

TEST_F(SetsFile, ReadsTheSetsWithoutLabelsUntilTheFieldsExist)
{
    EXPECT_EQ(described(), QStringLiteral("Camera[;TIFFTAG_MAKE,;TIFFTAG_MODEL] Caption[;title,;description]"));
    // Two entries with empty labels leave just the comma between them.
    EXPECT_EQ(metadatatest::describeLabels(sets()), QStringLiteral("Camera[,] Caption[,]"));
    EXPECT_EQ(sets().getSet(0)->iptcData(1)->name(), QStringLiteral("TIFFTAG_MODEL"));
    EXPECT_TRUE(m_prompter.warnings().isEmpty());
}

TEST_F(SetsFile, WritesWhatItReadsAndSetsWithoutFieldsWithoutAList)
{
    // The name holds characters XML must escape: xmllint shows them escaped below, while the
    // controller that reads the file again gives the plain text. Row -1 appends.
    sets().doAddSet(new CIptcDataSet(QStringLiteral("Empty & <odd>")), -1);
    ASSERT_TRUE(sets().saveSets());
    // local-name() finds the elements whether or not they are in a namespace.
    EXPECT_EQ(xpath(setFile(), QStringLiteral("//*[local-name()='CIptcDataSet']/@name")),
              QStringList({" name=\"Camera\"", " name=\"Caption\"", " name=\"Empty &amp; &lt;odd&gt;\""}));
    EXPECT_EQ(xpath(setFile(), QStringLiteral("//*[local-name()='li']/text()")),
              QStringList({";TIFFTAG_MAKE", ";TIFFTAG_MODEL", ";title", ";description"}));
    // XPath counts from one, so [3] is the set just added; it has no child element at all, not an
    // empty list.
    EXPECT_EQ(xpath(setFile(), QStringLiteral("count(//*[local-name()='CIptcDataSet'][3]/*)")), QStringList({"0"}));
    CIptcDataController fields;
    CIptcDataSetController reread(&fields, setFile());
    EXPECT_EQ(metadatatest::describeSets(reread),
              QStringLiteral("Camera[;TIFFTAG_MAKE,;TIFFTAG_MODEL] Caption[;title,;description] Empty & <odd>[]"));
}

TEST_F(SetsFile, AMissingFileGivesNoSetsAndNoWord)
{
    CIptcDataController fields;
    CIptcDataSetController none(&fields, m_dir.filePath(QStringLiteral("absent/metaDataSets.xml")));
    EXPECT_EQ(none.setCount(), 0);
    EXPECT_EQ(none.getSet(0), nullptr);
    // A missing file is no error, unlike an unreadable one, which the next test expects to bring a
    // warning.
    EXPECT_TRUE(m_prompter.warnings().isEmpty());
    // The folder is made on the first save.
    EXPECT_TRUE(none.saveSets());
}

TEST_F(SetsFile, AnUnreadableFileIsKeptAsideAndNotWrittenOver)
{
    // Plain text, an empty file and well-formed XML of another document type all count as
    // unreadable. A file of no bytes is thus treated differently from no file.
    QList<QByteArray> texts = {QByteArray("not xml"), QByteArray(), QByteArray("<!DOCTYPE Other><Other/>")};
    for (const lumoratest::HostileXml &hostile : lumoratest::hostileXmlTexts("CIptcDataSet"))
        texts.append(hostile.bytes);
    for (const QByteArray &bytes : std::as_const(texts)) {
        const QString file = m_dir.filePath(QStringLiteral("bad/metaDataSets.xml"));
        // Clears the copy kept aside in the round before, so the one found below belongs to this
        // text.
        QDir(m_dir.filePath(QStringLiteral("bad"))).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(m_dir.filePath(QStringLiteral("bad"))));
        lumoratest::writeBytes(file, bytes);
        // The prompter collects warnings over all rounds, so each round compares with the count
        // before it.
        const qsizetype warned = m_prompter.warnings().size();
        CIptcDataController fields;
        CIptcDataSetController bad(&fields, file);
        EXPECT_EQ(bad.setCount(), 0);
        EXPECT_EQ(lumoratest::readBytes(file + QStringLiteral(".unreadable")), bytes);
        ASSERT_EQ(m_prompter.warnings().size(), warned + 1);
        EXPECT_TRUE(m_prompter.warnings().last().contains(QStringLiteral("metaDataSets.xml.unreadable")));
        // The controller holds no sets now, so this save would destroy the user's data if the old
        // bytes were not kept under the other name. They must still be there afterwards.
        EXPECT_TRUE(bad.saveSets());
        EXPECT_EQ(lumoratest::readBytes(file + QStringLiteral(".unreadable")), bytes);
    }
}

TEST_F(SetsFile, MatchingWithTheFieldsDropsUnknownPathsAndGivesLabels)
{
    // Five entries: two known paths, an unknown one, an empty one and "title" without its
    // separator. Matching leaves three, and "title" keeps its stored spelling while still getting
    // its label.
    writeSets({{QStringLiteral("Mixed"), {QStringLiteral(";TIFFTAG_MAKE"), QStringLiteral(";gone"), QString(),
                                          QStringLiteral("title"), QStringLiteral(";Date")}}});
    m_manager.reset();
    // The sets are read when the manager is built, so the rewritten file needs a new one.
    m_manager.emplace(setFile());
    // Before the field list exists nothing is dropped, also not by an addition.
    sets().doAddSet(new CIptcDataSet(sets().getSet(0)), -1);
    EXPECT_EQ(sets().getSet(1)->iptcDataCount(), 5);
    buildFields();
    EXPECT_EQ(metadatatest::describeLabels(sets()), QStringLiteral("Mixed[EXIF:Make,IPTC:Title,Misc:Date] Mixed[EXIF:Make,IPTC:Title,Misc:Date]"));
    EXPECT_EQ(described(), QStringLiteral("Mixed[;TIFFTAG_MAKE,title,;Date] Mixed[;TIFFTAG_MAKE,title,;Date]"));
    // An entry's computed path is its field's.
    EXPECT_EQ(sets().getSet(0)->iptcData(0)->path(), QStringLiteral(";TIFFTAG_MAKE"));
}

TEST_F(SetsFile, SignalsCarryTheOldNameAndFieldChanges)
{
    buildFields();
    // The spies start after buildFields(), so whatever the matching emits stays out of the counts.
    QSignalSpy named(&sets(), &CIptcDataSetController::setNameChanged);
    QSignalSpy changed(&sets(), &CIptcDataSetController::setDataChanged);
    QSignalSpy counted(&sets(), &CIptcDataSetController::setCountChanged);
    CIptcDataSet *camera = sets().getSet(0);
    sets().setItemName(camera, QStringLiteral("Body"));
    ASSERT_EQ(named.size(), 1);
    EXPECT_EQ(named.at(0).at(0).value<CIptcDataSet *>(), camera);
    // The signal carries the old name because the set itself already has the new one.
    EXPECT_EQ(named.at(0).at(1).toString(), QStringLiteral("Camera"));
    auto *iso = new CIptcData(QStringLiteral("TIFFTAG_ISO"), nullptr);
    iso->setInternalPath(QStringLiteral(";TIFFTAG_ISO"));
    // Row 1 puts ISO between Make and Model; once Make is removed, ISO and Model are left in that
    // order.
    EXPECT_TRUE(sets().doAddIptcData({iso}, camera, 1));
    EXPECT_TRUE(sets().doRemoveIptcData(QStringLiteral("Body"), QStringLiteral(";TIFFTAG_MAKE")));
    EXPECT_FALSE(sets().doRemoveIptcData(QStringLiteral("Body"), QStringLiteral(";TIFFTAG_MAKE")));
    // ISO is in the set, but the set no longer answers to its old name.
    EXPECT_FALSE(sets().doRemoveIptcData(QStringLiteral("Camera"), QStringLiteral(";TIFFTAG_ISO")));
    // One signal for the addition and one for the removal; the two calls that returned false
    // emitted none.
    ASSERT_EQ(changed.size(), 2);
    EXPECT_EQ(changed.at(1).at(0).value<CIptcDataSet *>(), camera);
    EXPECT_EQ(described(), QStringLiteral("Body[;TIFFTAG_ISO,;TIFFTAG_MODEL] Caption[;title,;description]"));
    // The cut at the first blank falls inside the label, so only its beginning is compared. An
    // entry added once the fields exist gets its label at once.
    EXPECT_EQ(metadatatest::describeLabels(sets()).section(u' ', 0, 0), QStringLiteral("Body[EXIF:ISO"));
    EXPECT_TRUE(counted.isEmpty());
    QSignalSpy preference(&sets(), &CIptcDataSetController::preferenceChanged);
    sets().preferencesChanged();
    EXPECT_EQ(preference.size(), 1);
}

TEST_F(SetsFile, DirectOperationsOnRowsAndNames)
{
    // Two sets of one name: the earlier is found; rows outside the list append.
    sets().doAddSet(new CIptcDataSet(QStringLiteral("Camera")), 99);
    EXPECT_EQ(sets().findSet(QStringLiteral("Camera")), sets().getSet(0));
    EXPECT_EQ(sets().setCount(), 3);
    QList<CIptcDataSet *> moved = {sets().getSet(1), sets().getSet(2)};
    // At row 0 the moved sets end up in reverse: Caption and the empty Camera go in, and the empty
    // Camera stands in front. The move to -1 below keeps the given order.
    ASSERT_TRUE(sets().doMoveSets(moved, 0));
    EXPECT_EQ(described(), QStringLiteral("Camera[] Caption[;title,;description] Camera[;TIFFTAG_MAKE,;TIFFTAG_MODEL]"));
    moved = {sets().getSet(0), sets().getSet(1)};
    ASSERT_TRUE(sets().doMoveSets(moved, -1));
    EXPECT_EQ(described(), QStringLiteral("Camera[;TIFFTAG_MAKE,;TIFFTAG_MODEL] Camera[] Caption[;title,;description]"));
    EXPECT_FALSE(sets().doRemoveSet(nullptr));
    EXPECT_FALSE(sets().doMoveSet(nullptr, 0));
}

} // namespace
