// The metadata field tree and its model: labels, finding fields by path and name, the sorting
// proxy, drags out of the list and drops refused on it.

#include "MetadataSetsTestSupport.h"

#include <QAbstractItemModelTester>
#include <QMimeData>

namespace {

// Checks the field tree through the controller that fills it, the model over it and the proxy that
// sorts it. The tree starts empty, so each test on this fixture calls loadIptcData() before it
// looks up a field. findIptcData() then turns a path into a node, and createModelIndex() turns a
// node into a row. Nodes are changed through fields(), and the effect is read back through the
// window's model and proxy. The last test builds a model with no controller and needs no fixture.
class FieldTree : public metadatatest::SetsTest
{
};

TEST_F(FieldTree, LabelsAreGroupAndDisplayName)
{
    // Attached before the load, so the arrival of the 86 rows is checked as well; in Fatal mode an
    // inconsistent model ends the test program.
    const QAbstractItemModelTester tester(window().iptcDataModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    fields().loadIptcData();
    const struct
    {
        const char *path;
        const char *label;
    } cases[] = {
            {";title", "IPTC:Title"},
            {";Date", "Misc:Date"},
            {";TIFFTAG_MAKE", "EXIF:Make"},
            {"TIFFTAG_MAKE", "EXIF:Make"},
            {";filename", "Misc:Filename"},
            {";GPSLatitude", "GPS:GPS Latitude"},
    };
    for (const auto &c : cases) {
        const CIptcData *field = fields().findIptcData(QLatin1String(c.path));
        ASSERT_NE(field, nullptr) << c.path;
        EXPECT_EQ(field->displayName(), QLatin1String(c.label)) << c.path;
        // The path is the name behind a separator, whichever spelling found the field: a lookup of
        // "TIFFTAG_MAKE" still answers ";TIFFTAG_MAKE".
        EXPECT_EQ(field->path(), u';' + field->name());
        EXPECT_EQ(field->childCount(), 0);
    }
    EXPECT_EQ(fields().findIptcData(QString()), fields().getRoot());
    EXPECT_EQ(fields().getRoot()->path(), QString());
    EXPECT_EQ(fields().findIptcData(QStringLiteral(";nosuchfield")), nullptr);
    // title has no children, so a path with a second level gives null and does not stop at title.
    EXPECT_EQ(fields().findIptcData(QStringLiteral(";title;more")), nullptr);
    EXPECT_EQ(window().iptcDataModel()->rowCount(), 86);
    // Fields sharing a label are told apart by their tips.
    QStringList sameLabel;
    for (int row = 0; row < window().iptcDataModel()->rowCount(); ++row) {
        const QModelIndex index = window().iptcDataModel()->index(row, 0);
        if (index.data().toString() == QStringLiteral("EXIF:Exposure Mode"))
            sameLabel << index.data(Qt::ToolTipRole).toString();
    }
    // Sorted because the rows' order is not the point here; the comparison still demands exactly
    // two rows with this label.
    sameLabel.sort();
    EXPECT_EQ(sameLabel, (QStringList{QStringLiteral("TIFFTAG_EXPMODE"), QStringLiteral("TIFFTAG_EXPOSUREPROGRAM")}));
    EXPECT_EQ(window().iptcDataModel()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Metadata"));
}

TEST_F(FieldTree, ARenamedNodeIsFoundUnderItsNewNameAndInsertsKeepTheirOrder)
{
    fields().loadIptcData();
    CIptcData *city = fields().findIptcData(QStringLiteral(";City"));
    ASSERT_NE(city, nullptr);
    city->setName(QStringLiteral("Town"));
    EXPECT_EQ(fields().findIptcData(QStringLiteral(";City")), nullptr);
    EXPECT_EQ(fields().findIptcData(QStringLiteral("Town")), city);
    auto *first = new CIptcData(QStringLiteral("first"), nullptr);
    auto *second = new CIptcData(QStringLiteral("second"), nullptr);
    // The null entry is skipped without using up a row: first and second take rows 0 and 1, and
    // Date, until now the first field, moves to row 2.
    fields().doAddIptcData(fields().getRoot(), {first, nullptr, second}, 0);
    EXPECT_EQ(fields().getRoot()->child(0), first);
    EXPECT_EQ(fields().getRoot()->child(1), second);
    EXPECT_EQ(fields().getRoot()->child(2)->name(), QStringLiteral("Date"));
    // A copy has no parent and no label.
    const CIptcData copy(city);
    EXPECT_EQ(copy.parent(), nullptr);
    EXPECT_EQ(copy.displayName(), QString());
    EXPECT_EQ(copy.name(), QStringLiteral("Town"));
}

TEST_F(FieldTree, TheProxySortsByCharacterCodes)
{
    fields().loadIptcData();
    auto *lower = new CIptcData(QStringLiteral("lower"), nullptr);
    lower->setDisplayName(QStringLiteral("aardvark"));
    // Put in at row 0 so that the sort has to move it: "a" is 0x61 and "E" is 0x45, so only an
    // order that heeds case puts it last.
    fields().doAddIptcData(fields().getRoot(), {lower}, 0);
    window().iptcDataProxy()->sort(0, Qt::AscendingOrder);
    QStringList labels;
    for (int row = 0; row < window().iptcDataProxy()->rowCount(); ++row)
        labels << window().iptcDataProxy()->index(row, 0).data().toString();
    QStringList expected = labels;
    std::sort(expected.begin(), expected.end(), [](const QString &a, const QString &b) {
        return a.toStdU16String() < b.toStdU16String();
    });
    EXPECT_EQ(labels, expected);
    // Every label starts with an upper-case group; the lower-case one comes last.
    EXPECT_EQ(labels.last(), QStringLiteral("aardvark"));
    EXPECT_TRUE(labels.first().startsWith(QStringLiteral("EXIF:"))) << labels.first().toStdString();
}

TEST_F(FieldTree, DragsCarryEachFieldOnceAndNothingDropsHere)
{
    fields().loadIptcData();
    CIptcDataModel *model = window().iptcDataModel();
    const QModelIndex title = model->createModelIndex(fields().findIptcData(QStringLiteral(";title")));
    // Three indexes but two fields, as title is given twice. The caller owns the returned data.
    std::unique_ptr<QMimeData> data(model->mimeData({title, title, model->createModelIndex(fields().findIptcData(QStringLiteral(";City")))}));
    ASSERT_NE(data, nullptr);
    const QString text = QString::fromUtf8(data->data(QStringLiteral("application/marlet-iptcdata-list")));
    // The blank ends the element name, so a longer name that begins the same way is not counted.
    EXPECT_EQ(text.count(QStringLiteral("<CIptcData ")), 2) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("path=\";title\""))) << text.toStdString();
    EXPECT_FALSE(data->text().isEmpty());
    EXPECT_EQ(model->mimeData({}), nullptr);
    // Even data this model made itself is refused, both on the empty area (row -1) and below a
    // field.
    EXPECT_FALSE(model->dropMimeData(data.get(), Qt::CopyAction, -1, 0, QModelIndex()));
    EXPECT_FALSE(model->dropMimeData(data.get(), Qt::MoveAction, 0, 0, title));
    EXPECT_EQ(model->rowCount(), 86);
    EXPECT_EQ(model->rowCount(title), 0);
    EXPECT_FALSE(model->flags(title) & Qt::ItemIsEditable);
    // Qt's views remove the dragged rows after a move, so the model answers true yet keeps its 86
    // fields.
    EXPECT_TRUE(model->removeRows(0, 1));
    EXPECT_EQ(model->rowCount(), 86);
}

} // namespace

namespace {

// A model without a controller shows an empty tree rather than reaching for a root it has not.
TEST(FieldTreeWithoutController, AnswersNoRows)
{
    CIptcDataModel model(nullptr);
    // The tester queries the model as soon as it is built, so the missing root is put to the test
    // even before the expectations below.
    const QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_FALSE(model.hasChildren());
    EXPECT_FALSE(model.index(0, 0).isValid());
}

} // namespace
