// The crop preset dialog: how it shows a preset, what accepting stores, the names it makes, and
// the keyboard. Clicks go through QTest, as a user's do.

#include "CropEditDialog.h"

#include "Screenshot.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

namespace cropeditdialogtest {

// Hands the crop dialog a preset, works it with clicks and keys, and reads back the record it
// holds. preset() builds the input and keeps unit in step with aspect, 0 for a ratio and 1 for
// pixels, the same pairing the dialog must store. cropSettings() with a pointer fills the fields
// and without one returns the record, which takes over the fields on OK and stays as given on
// Cancel. The dialogs are opened with show() and not exec(), so a test keeps control, clicks, and
// reads result() straight afterwards.
CropSettings preset(const QString &name, double width, double height, bool aspect, float dpi = 300)
{
    CropSettings record;
    record.name = name;
    record.size = QSizeF(width, height);
    record.aspect = aspect;
    record.unit = aspect ? 0 : 1;
    record.dpi = dpi;
    return record;
}

// Any device pixel ratio above 1 gets the suffix, 1.5 as well as 2, so CropEditDialog-pixels
// becomes CropEditDialog-pixels@2x and leaves the plain picture alone.
QString shotName(const QWidget &widget, const QString &name)
{
    return name + (widget.devicePixelRatioF() > 1.0 ? QStringLiteral("@2x") : QString());
}

} // namespace cropeditdialogtest

using namespace cropeditdialogtest;

TEST(CropEditDialog, ShowsThePresetAndStoresWhatItShows)
{
    const struct Case
    {
        const char *what;
        CropSettings given;
        const char *widthText, *heightText;
        // Differs from the given size where the spin boxes clamp to 1 to 100000: 0.25 is stored as
        // 1 and 250000 as 100000, since accepting takes the shown numbers.
        QSizeF stored;
    } cases[] = {
            {"an aspect ratio in two decimals", preset("Wide", 1.5, 1, true), "1.50", "1.00", {1.5, 1}},
            {"pixels as whole numbers", preset("XGA", 1024, 768, false), "1024", "768", {1024, 768}},
            {"below the range shows and stores 1", preset("Small", 0.25, 3, true), "1.00", "3.00", {1, 3}},
            {"above the range shows and stores 100000", preset("Huge", 250000, 700, false), "100000", "700", {100000, 700}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        CropEditDialog dialog;
        dialog.cropSettings(&c.given);
        EXPECT_EQ(dialog.nameEdit()->text(), c.given.name);
        EXPECT_EQ(dialog.widthSpinBox()->text(), QLatin1String(c.widthText));
        EXPECT_EQ(dialog.heightSpinBox()->text(), QLatin1String(c.heightText));
        EXPECT_EQ(dialog.aspectRadio()->isChecked(), c.given.aspect);
        EXPECT_EQ(dialog.pixelsRadio()->isChecked(), !c.given.aspect);
        dialog.show();
        QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        const CropSettings *stored = dialog.cropSettings();
        EXPECT_EQ(stored->name, c.given.name);
        EXPECT_EQ(stored->size, c.stored);
        EXPECT_EQ(stored->aspect, c.given.aspect);
        EXPECT_EQ(stored->unit, c.given.aspect ? 0 : 1);
        EXPECT_EQ(stored->dpi, c.given.dpi) << "the dpi is carried through";
    }
}

TEST(CropEditDialog, SwitchingTheModeChangesTheDecimalsNotTheNumbers)
{
    CropEditDialog dialog;
    // 240 differs from the usual 300, so a dpi reset to the default would be noticed at the end.
    const CropSettings given = preset("Odd", 1.75, 3, true, 240);
    dialog.cropSettings(&given);
    dialog.show();
    QTest::mouseClick(dialog.pixelsRadio(), Qt::LeftButton);
    // With no decimals the spin box rounds its own value, 1.75 to 2. The fraction is gone for
    // good, so switching back shows 2.00.
    EXPECT_EQ(dialog.widthSpinBox()->text(), QStringLiteral("2"));
    EXPECT_EQ(dialog.heightSpinBox()->text(), QStringLiteral("3"));
    QTest::mouseClick(dialog.aspectRadio(), Qt::LeftButton);
    EXPECT_EQ(dialog.widthSpinBox()->text(), QStringLiteral("2.00"));
    QTest::mouseClick(dialog.pixelsRadio(), Qt::LeftButton);
    QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.cropSettings()->size, QSizeF(2, 3));
    EXPECT_FALSE(dialog.cropSettings()->aspect);
    EXPECT_EQ(dialog.cropSettings()->unit, 1);
    EXPECT_EQ(dialog.cropSettings()->dpi, 240.0f);
}

// Pixels are joined by a plain x, ratios by a colon with spaces, and the numbers lose the padding
// that the fields show, so 1.50 gives 1.5. Two blanks count as a name and are kept.
TEST(CropEditDialog, AnUnnamedPresetIsNamedFromItsSize)
{
    const struct Case
    {
        CropSettings given;
        const char *name;
    } cases[] = {
            {preset("", 800, 600, false), "800x600"},
            {preset("", 16, 9, true), "16 : 9"},
            {preset("", 1.5, 1, true), "1.5 : 1"},
            {preset("", 4, 3, true), "4 : 3"},
            {preset("  ", 4, 3, true), "  "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CropEditDialog dialog;
        dialog.cropSettings(&c.given);
        dialog.show();
        QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
        EXPECT_EQ(dialog.cropSettings()->name, QString::fromUtf8(c.name));
    }
}

TEST(CropEditDialog, CancelKeepsThePresetAsGiven)
{
    const CropSettings given = preset("2x3", 2, 3, true, 310);
    CropEditDialog dialog;
    dialog.cropSettings(&given);
    dialog.show();
    // The name and the mode are both changed first, so that Cancel has something to discard.
    QTest::keyClicks(dialog.nameEdit(), QStringLiteral("changed"));
    QTest::mouseClick(dialog.pixelsRadio(), Qt::LeftButton);
    QTest::mouseClick(dialog.cancelButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(dialog.cropSettings()->toString(), given.toString());
    // Checked separately because the text form compared above carries name, size, dpi and mode but
    // not unit.
    EXPECT_EQ(dialog.cropSettings()->unit, 0);
}

TEST(CropEditDialog, ASemicolonCannotBeTypedIntoTheName)
{
    CropEditDialog dialog;
    const CropSettings given = preset("", 2, 3, true);
    dialog.cropSettings(&given);
    dialog.show();
    // Only the semicolon is dropped and the b after it still arrives. The semicolon separates the
    // parts of a preset's text form, so a name must not hold one.
    QTest::keyClicks(dialog.nameEdit(), QStringLiteral("a;b"));
    EXPECT_EQ(dialog.nameEdit()->text(), QStringLiteral("ab"));
}

TEST(CropEditDialog, TheKeyboardWalksEveryFieldAndReturnAccepts)
{
    CropEditDialog dialog;
    const CropSettings given = preset("Print", 4, 5, false);
    dialog.cropSettings(&given);
    dialog.show();
    // focusWidget() is application-wide and is null while no window is active, so the walk needs
    // this dialog active.
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    EXPECT_EQ(QApplication::focusWidget(), dialog.okButton()) << "a dialog starts on its default button";
    // Starting on the name lets the six Tabs end there again, which proves the chain closes and
    // leaves focus ready for the typing below.
    dialog.nameEdit()->setFocus();
    // The two radio buttons are one stop.
    const QWidget *expected[] = {dialog.widthSpinBox(), dialog.heightSpinBox(), dialog.aspectRadio(), dialog.okButton(),
                                 dialog.cancelButton(), dialog.nameEdit()};
    for (const QWidget *next : expected) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next)
                << next->objectName().toStdString() << " expected, "
                << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none");
    }
    // Tabbing into a line edit selects its whole text. End drops the selection, so Backspace
    // removes one letter and Print becomes Prin.
    QTest::keyClick(dialog.nameEdit(), Qt::Key_End);
    QTest::keyClick(dialog.nameEdit(), Qt::Key_Backspace);
    // Return in the name field reaches the dialog's default button, OK.
    QTest::keyClick(dialog.nameEdit(), Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.cropSettings()->name, QStringLiteral("Prin"));
}

TEST(CropEditDialog, Screenshots)
{
    for (const bool aspect : {true, false}) {
        CropEditDialog dialog;
        const CropSettings given = aspect ? preset("Wide 16x9", 16, 9, true) : preset("Web 1920", 1920, 1080, false);
        dialog.cropSettings(&given);
        dialog.show();
        const QString name = aspect ? QStringLiteral("CropEditDialog-aspect") : QStringLiteral("CropEditDialog-pixels");
        EXPECT_FALSE(lumoratest::saveScreenshot(&dialog, shotName(dialog, name)).isEmpty());
    }
}
