// The metadata chooser over the program's own field list: its labels, their order by character
// code, what OK and Cancel answer, and a label two fields share; with a screenshot.

#include "SlideshowTestSupport.h"

#include "CExifDialog.h"
#include "IptcDataDisplay.h"
#include "Screenshot.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QStringListModel>
#include <QTimer>

#include <algorithm>

namespace {

using namespace slideshowtest;

using ChooserTest = SlideshowTest;

QStringList labelsOf(const CExifDialog &dialog)
{
    // The cast works only while the list view sits directly on a QStringListModel; a proxy model
    // in between would make it null.
    return qobject_cast<QStringListModel *>(dialog.form().listView->model())->stringList();
}

// Selects the rows of the labels.
void choose(CExifDialog &dialog, const QStringList &labels)
{
    QListView *list = dialog.form().listView;
    for (const QString &label : labels) {
        // indexOf() finds the first match, so of two rows with the same label only the upper one
        // is selected. A missing label gives -1, and the assertion then leaves this helper but not
        // the test that called it.
        const int row = int(labelsOf(dialog).indexOf(label));
        ASSERT_GE(row, 0) << label.toStdString();
        // Select adds to the selection, so the rows gather over the loop; a flag that clears first
        // would keep the last label only.
        list->selectionModel()->select(list->model()->index(row, 0), QItemSelectionModel::Select);
    }
}

TEST_F(ChooserTest, ListsEveryFieldAsGroupAndNameInCharacterCodeOrder)
{
    CExifDialog dialog(nullptr);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Metadata"));
    EXPECT_TRUE(dialog.isModal());
    dialog.fill();
    const QStringList labels = labelsOf(dialog);
    const IptcDataDisplay display;
    EXPECT_EQ(labels.size(), display.properties().size());
    EXPECT_TRUE(labels.contains(QStringLiteral("Misc:Filename")));
    EXPECT_TRUE(labels.contains(QStringLiteral("Misc:Full Filename")));
    // Plain code-unit order: std::sort with QString's operator< is the outside reference.
    QStringList sorted = labels;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(labels, sorted);
    // By code unit "Z" (90) comes before "a" (97), so no label from the first small letter on may
    // begin with a capital. Without any small-letter label the range is empty and the check holds.
    const auto firstLower = std::find_if(labels.begin(), labels.end(), [](const QString &l) { return l.at(0).isLower(); });
    EXPECT_TRUE(std::all_of(firstLower, labels.end(), [](const QString &l) { return !l.at(0).isUpper(); }))
            << "every label of a capital comes before every label of a small letter";

    choose(dialog, {QStringLiteral("Misc:Full Filename"), QStringLiteral("Misc:Filename")});
    // The answer holds field keys, not labels, and is sorted here because the test does not fix
    // the order in which chosen rows come back.
    QStringList chosen = dialog.chosen();
    std::sort(chosen.begin(), chosen.end());
    EXPECT_EQ(chosen, (QStringList{QStringLiteral("filename"), QStringLiteral("fullfilename")}));
}

TEST_F(ChooserTest, OkAnswersTheChosenFieldsAndCancelNone)
{
    for (const QDialogButtonBox::StandardButton button : {QDialogButtonBox::Ok, QDialogButtonBox::Cancel}) {
        SCOPED_TRACE(button == QDialogButtonBox::Ok ? "OK" : "Cancel");
        CExifDialog dialog(nullptr);
        QStringList labels;
        // getExifProperties() blocks until the dialog closes, so the choice and the click are
        // queued beforehand and run inside its event loop.
        QTimer::singleShot(0, &dialog, [&] {
            labels = labelsOf(dialog).mid(0, 3);
            choose(dialog, labels);
            dialog.form().buttonBox->button(button)->click();
        });
        const QStringList answer = dialog.getExifProperties();
        // The three rows are selected in both rounds, so the 0 for Cancel shows that the selection
        // is dropped, not that it was empty.
        EXPECT_EQ(answer.size(), button == QDialogButtonBox::Ok ? 3 : 0);
    }
}

TEST_F(ChooserTest, ALabelTwoFieldsShareAnswersTheLaterField)
{
    const IptcDataDisplay display;
    QMap<QString, QStringList> fieldsOfLabel;
    for (const QString &field : display.properties()) {
        // Builds the label as the dialog is expected to: the display name, or the field key where
        // there is none, with the group and a colon in front if there is a group.
        QString label = display.getDisplayName(field).isEmpty() ? field : display.getDisplayName(field);
        if (!display.getGroupName(field).isEmpty())
            label = display.getGroupName(field) + u':' + label;
        // Fields are appended in the order of properties(), which makes last() the later field in
        // the check at the end.
        fieldsOfLabel[label] << field;
    }
    QString shared;
    for (auto it = fieldsOfLabel.cbegin(); it != fieldsOfLabel.cend() && shared.isEmpty(); ++it)
        if (it->size() > 1)
            shared = it.key();
    if (shared.isEmpty())
        GTEST_SKIP() << "no two fields of this program share a label";
    CExifDialog dialog(nullptr);
    dialog.fill();
    EXPECT_EQ(labelsOf(dialog).count(shared), fieldsOfLabel.value(shared).size()) << "each field has its row";
    // The upper of the equal rows is selected on purpose: if fields a and b share the label, in
    // that order, even a's row must answer b.
    const int first = int(labelsOf(dialog).indexOf(shared));
    QListView *list = dialog.form().listView;
    list->selectionModel()->select(list->model()->index(first, 0), QItemSelectionModel::Select);
    EXPECT_EQ(dialog.chosen(), QStringList{fieldsOfLabel.value(shared).last()});
}

TEST_F(ChooserTest, Screenshot)
{
    CExifDialog dialog(nullptr);
    dialog.fill();
    choose(dialog, {QStringLiteral("Misc:Filename")});
    dialog.show();
    // Lets the event loop show and lay out the dialog before it is grabbed.
    QTest::qWait(20);
    lumoratest::saveScreenshotAtRatio(&dialog, QStringLiteral("SlideshowExifDialog"));
}

} // namespace
