// A version's contribution to the metadata browser (keywords, rating, label, tag and the IPTC
// texts) and the name of its preview cache file.

#include "VersionTestSupport.h"

#include "BaseOptionList.h"
#include "MImage.h"
#include "MetaVersionList.h"
#include "OptionIds.h"
#include "PathAsset.h"
#include "Settings.h"
#include "SettingsAsset.h"

#include <QDir>

#include <map>
#include <set>

namespace {

using namespace librarytest;

// Every (node, value) the browse data files a row of the version under.
std::set<std::pair<QString, QString>> rowsOf(const QHash<QString, MetaVersionList> &browse, const QString &under)
{
    std::set<std::pair<QString, QString>> rows;
    for (auto it = browse.begin(); it != browse.end(); ++it)
        if (it.key().startsWith(under))
            for (const BrowseTableItem &row : it.value().m_items)
                rows.insert({it.key(), row.value().qstring()});
    return rows;
}

class VersionMetadataTest : public VersionTest
{
protected:
    AssetPtr<VersionAsset> plainVersion(const QString &name)
    {
        MImage image(1, 40, 30, 3, 1, false, 0);
        image.clear(100, 150, 200);
        EXPECT_TRUE(image.saveTiff(pathOf(name)));
        return versionOf(name);
    }
    // The main layer's options of the version's settings, loaded.
    OptionList *optionsOf(const AssetPtr<VersionAsset> &version)
    {
        const AssetPtr<SettingsAsset> settings = version->settingsAsset();
        EXPECT_EQ(waitFor(BaseAssetPtr(settings.get())), 0);
        SettingsLayer *main = settings->settings()->mainLayer();
        return main ? main->options() : nullptr;
    }
};

// Empty parts and parts of blanks and ";" add nothing, leading ";" go, an inner ";" is a level;
// rating, label and tag are added at 0 too.
TEST_F(VersionMetadataTest, KeywordsRatingLabelAndTag)
{
    const AssetPtr<VersionAsset> version = plainVersion(QStringLiteral("meta.tif"));
    ASSERT_FALSE(version.isNull());
    OptionList *options = optionsOf(version);
    ASSERT_NE(options, nullptr);
    const QString keywords = options->getMetaName(optionid::keywordlist, 0).qstring();
    ASSERT_FALSE(keywords.isEmpty());
    struct Case {
        const char *list;
        std::vector<QString> paths; // below the keyword node
    };
    const Case cases[] = {
        {"", {}},
        {"sea,,sky", {"sea", "sky"}},
        {" ; ;, ,;", {}},
        {";;boat", {"boat"}},
        {"animals;cat,  big   dog ", {"animals;cat", "big dog"}},
        {"; ;x", {"x"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.list);
        options->setString(optionid::keywordlist, 0, QString::fromLatin1(c.list), false);
        QHash<QString, MetaVersionList> browse;
        EXPECT_TRUE(version->appendMetadata(browse));

        QHash<QString, MetaVersionList> expected;
        QList<BrowseTableItem> rows{BrowseTableItem(version->vti().getID(), DbID(), MString(), false, false, false)};
        for (const QString &path : c.paths) {
            QList<BrowseTableItem> copy = rows;
            MetaVersionList::recursiveMetaInsert(keywords + u';' + path, QStringLiteral("KW"), expected, copy);
        }
        EXPECT_EQ(rowsOf(browse, keywords), rowsOf(expected, keywords));

        // The rating's row of 0 is filed; a colour label and a flag of 0 are no row.
        const QString rating = options->getMetaName(optionid::rating, 0).qstring();
        ASSERT_TRUE(browse.contains(rating));
        EXPECT_TRUE(rowsOf(browse, rating).count({rating, QStringLiteral("0")}));
        for (const int id : {226, 2})
            EXPECT_FALSE(browse.contains(options->getMetaName(id, 0).qstring())) << id;
    }

    // Marks of other values are filed, each under its node.
    options->setInt(optionid::rating, 0, 4, false);
    options->setInt(optionid::label, 0, 3, false);
    options->setInt(optionid::tag, 0, -1, false);
    QHash<QString, MetaVersionList> browse;
    EXPECT_TRUE(version->appendMetadata(browse));
    for (const auto &[id, value] : {std::pair{171, "4"}, std::pair{226, "3"}, std::pair{2, "-1"}}) {
        const QString node = options->getMetaName(id, 0).qstring();
        ASSERT_TRUE(browse.contains(node)) << id;
        EXPECT_EQ(rowsOf(browse, node).count({node, QString::fromLatin1(value)}), 1) << id;
    }
}

// The IPTC texts go into the browse data under their nodes.
TEST_F(VersionMetadataTest, PlaceTexts)
{
    const AssetPtr<VersionAsset> version = plainVersion(QStringLiteral("place.tif"));
    ASSERT_FALSE(version.isNull());
    OptionList *options = optionsOf(version);
    ASSERT_NE(options, nullptr);
    options->setString(optionid::City, 0, QStringLiteral("Lisbon"), false);
    QHash<QString, MetaVersionList> browse;
    EXPECT_TRUE(version->appendMetadata(browse));
    const QString city = options->getMetaName(optionid::City, 0).qstring();
    EXPECT_EQ(rowsOf(browse, city).count({city, QStringLiteral("Lisbon")}), 1u);
}

// The file is named by the UUID's last part; the same name twice; the folder made once.
TEST_F(VersionMetadataTest, PreviewFileNames)
{
    const AssetPtr<VersionAsset> version = plainVersion(QStringLiteral("preview.tif"));
    ASSERT_FALSE(version.isNull());
    const AssetPtr<PathAsset> node(folderNode());
    ASSERT_FALSE(node.isNull());
    ASSERT_EQ(waitFor(BaseAssetPtr(node.get())), 0);
    const QString cache = folder() + QStringLiteral("/.cache.noindex");
    ASSERT_FALSE(QFileInfo::exists(cache));
    for (const QString &uuid : {QStringLiteral("plain-uuid"), QStringLiteral("a/b/last-part")}) {
        SCOPED_TRACE(uuid.toStdString());
        VersionTableItem row = version->vti();
        row.setUUID(MString(uuid));
        version->setVTI(row);
        MString first, second;
        {
            PathReadLocker read(PathAsset::rwLock());
            first = version->getPreviewFileName(node);
            EXPECT_TRUE(QFileInfo(cache).isDir());
            second = version->getPreviewFileName(node);
        }
        const QString name = uuid.section(u'/', -1);
        EXPECT_EQ(first.qstring(), cache + u'/' + name + QStringLiteral(".prv.noindex"));
        EXPECT_EQ(second, first);
    }
}

// A UUID with nothing after its last "/" names no file: such versions would share one.
TEST_F(VersionMetadataTest, PreviewFileNameOfUuidWithoutLastPart)
{
    const AssetPtr<VersionAsset> version = plainVersion(QStringLiteral("nameless.tif"));
    ASSERT_FALSE(version.isNull());
    const AssetPtr<PathAsset> node(folderNode());
    ASSERT_FALSE(node.isNull());
    ASSERT_EQ(waitFor(BaseAssetPtr(node.get())), 0);
    for (const QString &uuid : {QString(), QStringLiteral("a/b/")}) {
        SCOPED_TRACE(uuid.toStdString());
        VersionTableItem row = version->vti();
        row.setUUID(MString(uuid));
        version->setVTI(row);
        PathReadLocker read(PathAsset::rwLock());
        EXPECT_TRUE(version->getPreviewFileName(node).isEmpty());
    }
}

} // namespace
