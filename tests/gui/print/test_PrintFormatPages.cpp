// The custom, N x M and contact sheet pages in a test window: nothing is written while they load,
// the custom page's names and files, clamped grid values and the automatic font size, which
// control writes back and how often (one write a pass of the event loop), the caption dialog,
// the file the edits leave as configparser reads it, the Tab order and the screenshots.

#include "PrintPagesTestSupport.h"

#include "CaptionEditDialog.h"
#include "CustomPrintFormat.h"
#include "GridPrintFormat.h"
#include "QueueHomeSupport.h"
#include "Screenshot.h"

#include <QSignalSpy>
#include <QTest>

namespace {

using namespace pagetest;
using printtest::PrintHome;

// Unlike the fixed size page, which writes once on loading, these three must leave the queue
// untouched: setting a control from the format must not count as an edit.
TEST(PrintFormatPages, LoadingWritesNothing)
{
    PrintHome home;
    CountingQueue queue(QStringLiteral("Proofs"));
    NxMPrintFormat &nxm = *queue.nxmFormat();
    // The fields are set before a page is bound, and straight in the formats, so each value
    // checked below can only have reached the controls through setConfig().
    nxm.m_rows = 3;
    nxm.m_cols = 5;
    nxm.m_insets = 7;
    nxm.m_bestFit = false;
    nxm.m_scaleMode = PrintCell::Crop;
    ContactPrintFormat &contact = *queue.contactFormat();
    contact.m_rows = 6;
    contact.m_position = ContactPrintFormat::Right;
    contact.m_percentCaption = 35;
    contact.m_caption = QStringLiteral("{Filename}");
    contact.m_fontSize = 12;
    contact.m_bestFit = true;
    contact.m_scaleMode = PrintCell::Crop;

    NxMFormatWidget nxmPage;
    ContactFormatWidget contactPage;
    CustomFormatWidget customPage;
    for (PrintFormatPage *page : QList<PrintFormatPage *>{&customPage, &nxmPage, &contactPage}) {
        page->setConfig(); // unbound: nothing
        page->setQueue(&queue);
        page->setConfig();
    }
    settle();
    // The custom page is covered too: this home has no layouts, so there is no listed file for it
    // to switch to.
    EXPECT_EQ(queue.saves, 0);
    EXPECT_FALSE(QFileInfo::exists(queue.queueFilePath()));

    EXPECT_EQ(nxmPage.m_rowsSpin->value(), 3);
    EXPECT_EQ(nxmPage.m_colsSpin->value(), 5);
    EXPECT_EQ(nxmPage.m_insetsSpin->value(), 7);
    EXPECT_FALSE(nxmPage.m_bestfitBox->isChecked());
    EXPECT_TRUE(nxmPage.m_scaleCropRadio->isChecked());
    EXPECT_EQ(contactPage.m_rowsSpin->value(), 6);
    EXPECT_EQ(contactPage.m_sideCombo->currentText(), QStringLiteral("Right"));
    EXPECT_EQ(contactPage.m_percentSpin->value(), 35);
    EXPECT_EQ(contactPage.m_captionEdit->text(), QStringLiteral("{Filename}"));
    EXPECT_EQ(contactPage.m_fontSpin->value(), 12);
    EXPECT_TRUE(contactPage.m_bestfitBox->isChecked());
    EXPECT_TRUE(contactPage.m_scaleCropRadio->isChecked());
}

// The layouts folder of the custom format's cases: listed by file name ignoring case, the display
// name of the interface language before the plain one, a file without a name left out.
void writeLayouts(const PrintHome &home)
{
    // The combo box built from these files reads Alpha, Beta, Beta at indexes 0 to 2, standing for
    // A.layout, b.layout and d.layout. The two equal names show whether an entry is tied to its
    // file or only to its text.
    home.writeLayoutFile(QStringLiteral("b.layout"), "[layout]\nname=Beta\n");
    home.writeLayoutFile(QStringLiteral("A.layout"), "[layout]\nname=Plain\nname-en=Alpha\n");
    home.writeLayoutFile(QStringLiteral("c.layout"), "[cell1]\ntype=0\n");
    home.writeLayoutFile(QStringLiteral("d.layout"), "[layout]\nname=Beta\n");
}

QStringList comboEntries(const QComboBox *combo)
{
    QStringList entries;
    for (int i = 0; i < combo->count(); ++i)
        entries << combo->itemText(i);
    return entries;
}

TEST(CustomFormatWidget, NamesStandForTheirFilesAndAnUnlistedFileIsRepaired)
{
    // "stored" is the file name before the page is bound, "bound" the one expected from setQueue()
    // on, and "shown" the index in the combo box, where -1 means that nothing is selected.
    struct Case
    {
        const char *what;
        bool layouts;
        const char *stored;
        const char *bound;
        int shown;
    };
    // In the third case a.layout differs from the listed A.layout only in case, so it counts as
    // unlisted and is replaced by the first entry, which happens to be A.layout. In the last case
    // there is no first entry to take, so gone.layout is kept.
    const Case cases[] = {
            {"a listed file is chosen", true, "d.layout", "d.layout", 2},
            {"an unlisted file becomes the first listed", true, "gone.layout", "A.layout", 0},
            {"the file name is compared with case", true, "a.layout", "A.layout", 0},
            {"a file without a name is not listed", true, "c.layout", "A.layout", 0},
            {"without layouts the name stays", false, "gone.layout", "gone.layout", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new home for each case, so the one without layouts does not find the files of an
        // earlier case.
        PrintHome home;
        if (c.layouts)
            writeLayouts(home);
        CountingQueue queue(QStringLiteral("Proofs"));
        queue.customFormat()->m_filename = QString::fromLatin1(c.stored);
        CustomFormatWidget page;
        page.setQueue(&queue);
        // Checked before setConfig(): the repair belongs to setQueue(), so the format already
        // names a listed file when the controls are filled.
        EXPECT_EQ(queue.customFormat()->m_filename, QString::fromLatin1(c.bound));
        page.setConfig();
        EXPECT_EQ(page.m_customCombo->currentIndex(), c.shown);
        EXPECT_EQ(comboEntries(page.m_customCombo),
                  c.layouts ? QStringList({"Alpha", "Beta", "Beta"}) : QStringList());
        page.saveConfig(); // nothing chosen in an empty box
        settle();
        // With layouts, the repair and the explicit saveConfig() together cost at most this one
        // write. Without them saveConfig() has no chosen entry to store, so it neither writes nor
        // clears the name.
        EXPECT_EQ(queue.saves, c.layouts ? 1 : 0);
        EXPECT_EQ(queue.customFormat()->m_filename, QString::fromLatin1(c.bound));
    }
}

TEST(CustomFormatWidget, ChoosingOneOfTwoEqualNamesTakesItsOwnFile)
{
    PrintHome home;
    writeLayouts(home);
    CountingQueue queue(QStringLiteral("Proofs"));
    PageWindow window(queue);
    settle();
    // Loading all the pages of the window may write by itself, so the choices are counted from
    // here.
    const int loaded = queue.saves;
    window.custom->show();
    // Both indexes read "Beta", so a lookup by text would give the same file twice. Index 2 has to
    // give d.layout and index 1 b.layout.
    for (int index : {2, 1}) {
        window.custom->m_customCombo->setCurrentIndex(index);
        emit window.custom->m_customCombo->activated(index);
        settle();
        EXPECT_EQ(queue.customFormat()->m_filename, index == 2 ? QStringLiteral("d.layout") : QStringLiteral("b.layout"));
    }
    EXPECT_EQ(queue.saves, loaded + 2);
}

// Stored values outside the controls' ranges show clamped and are stored clamped at the next
// write-back; a font size of 5 and below shows "Auto" and is stored as 5.
TEST(PrintFormatPages, OutOfRangeValuesShowAndStoreClamped)
{
    struct Case
    {
        int rows, cols, fontSize;
        int shownRows, shownCols, shownFont;
        const char *fontText;
    };
    // Rows and columns are held to 1 to 16 and the font size to 5 to 48. In the second case -3 x
    // 99 becomes 1 x 16 and the font size 3 becomes 5, which reads "Auto"; 6 is the first size
    // shown as a number.
    const Case cases[] = {
            {0, 17, 5, 1, 16, 5, "Auto"},
            {-3, 99, 3, 1, 16, 5, "Auto"},
            {16, 1, 6, 16, 1, 6, "6"},
            {8, 2, 60, 8, 2, 48, "48"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << " x " << c.cols << ", " << c.fontSize << " pt");
        PrintHome home;
        CountingQueue queue(QStringLiteral("Proofs"));
        // The formats are filled before the window is built, because the window loads its pages
        // from them.
        for (GridPrintFormat *grid : QList<GridPrintFormat *>{queue.nxmFormat(), queue.contactFormat()}) {
            grid->m_rows = c.rows;
            grid->m_cols = c.cols;
        }
        queue.contactFormat()->m_fontSize = c.fontSize;
        PageWindow window(queue);
        settle();
        for (auto [rows, cols] : {std::pair{window.nxm->m_rowsSpin, window.nxm->m_colsSpin},
                                  std::pair{window.contact->m_rowsSpin, window.contact->m_colsSpin}}) {
            EXPECT_EQ(rows->value(), c.shownRows);
            EXPECT_EQ(cols->value(), c.shownCols);
        }
        EXPECT_EQ(window.contact->m_fontSpin->text(), QString::fromLatin1(c.fontText));
        EXPECT_EQ(queue.nxmFormat()->m_rows, c.rows) << "the format keeps its value until a write-back";

        // Only the insets are edited, yet a write-back stores every control of the page, which is
        // how the clamped rows and columns reach the format. setValue() signals only a real
        // change, so 3 has to differ from the value shown. Each page needs its own edit, as it
        // writes back its own format.
        window.nxm->m_insetsSpin->setValue(3);
        window.contact->m_insetsSpin->setValue(3);
        settle();
        for (GridPrintFormat *grid : QList<GridPrintFormat *>{queue.nxmFormat(), queue.contactFormat()}) {
            EXPECT_EQ(grid->m_rows, c.shownRows);
            EXPECT_EQ(grid->m_cols, c.shownCols);
            EXPECT_EQ(grid->m_insets, 3);
        }
        EXPECT_EQ(queue.contactFormat()->m_fontSize, c.shownFont);
    }
}

// Which user actions write back, and how many writes they cost: one a pass of the event loop,
// however many changes it handled, each change in the format at once.
TEST(PrintFormatPages, WhatWritesBackAndHowOften)
{
    // "act" works on a loaded window, "saves" counts the writes beyond those of loading, and
    // "check" looks at the format after the pass that writes.
    struct Case
    {
        const char *what;
        std::function<void(PageWindow &)> act;
        int saves;
        std::function<void(const PrintQueue &)> check;
    };
    // The two best fit boxes differ. Setting the N x M box by code writes back like a click, while
    // the contact box reacts to a click alone: after setChecked(true) its format still says false
    // and nothing is written. The expected values rest on a new queue's defaults, such as N x M
    // best fit on and contact best fit off.
    const QList<Case> cases = {
            {"N x M best fit set by code", [](PageWindow &w) { w.nxm->m_bestfitBox->setChecked(false); }, 1,
             [](const PrintQueue &q) { EXPECT_FALSE(q.nxmFormat()->m_bestFit); }},
            {"N x M best fit clicked", [](PageWindow &w) { w.nxm->m_bestfitBox->click(); }, 1,
             [](const PrintQueue &q) { EXPECT_FALSE(q.nxmFormat()->m_bestFit); }},
            {"contact best fit set by code", [](PageWindow &w) { w.contact->m_bestfitBox->setChecked(true); }, 0,
             [](const PrintQueue &q) { EXPECT_FALSE(q.contactFormat()->m_bestFit); }},
            {"contact best fit clicked",
             [](PageWindow &w) { w.contact->m_bestfitBox->click(); }, 1,
             [](const PrintQueue &q) { EXPECT_TRUE(q.contactFormat()->m_bestFit); }},
            {"N x M scale crop clicked", [](PageWindow &w) { w.nxm->m_scaleCropRadio->click(); },
             1, [](const PrintQueue &q) { EXPECT_EQ(q.nxmFormat()->m_scaleMode, int(PrintCell::Crop)); }},
            {"contact scale crop clicked",
             [](PageWindow &w) { w.contact->m_scaleCropRadio->click(); }, 1,
             [](const PrintQueue &q) { EXPECT_EQ(q.contactFormat()->m_scaleMode, int(PrintCell::Crop)); }},
            {"N x M and contact: the checked scale button clicked again",
             [](PageWindow &w) {
                 // Reduce is already checked on both pages, and clicking a checked radio button
                 // does not toggle it, so there is no change to write.
                 w.nxm->m_scaleReduceRadio->click();
                 w.contact->m_scaleReduceRadio->click();
             },
             0, [](const PrintQueue &q) {
                 EXPECT_EQ(q.nxmFormat()->m_scaleMode, int(PrintCell::Reduce));
                 EXPECT_EQ(q.contactFormat()->m_scaleMode, int(PrintCell::Reduce));
             }},
            {"N x M: five spin steps in one pass",
             [](PageWindow &w) {
                 // A new queue has 2 columns, so five steps give 7. Each step changes the format
                 // at once, but the steps share one write.
                 for (int i = 0; i < 5; ++i)
                     w.nxm->m_colsSpin->stepUp();
             },
             1, [](const PrintQueue &q) { EXPECT_EQ(q.nxmFormat()->m_cols, 7); }},
            {"a word typed into the caption",
             [](PageWindow &w) {
                 // Nine characters are typed after the default text "caption". Each one changes
                 // the caption, and all of them are handled before the event loop gets to the
                 // write.
                 w.contact->m_captionEdit->setFocus();
                 QTest::keyClicks(w.contact->m_captionEdit, QStringLiteral(" {Rating}"));
             },
             1, [](const PrintQueue &q) { EXPECT_EQ(q.contactFormat()->m_caption, QStringLiteral("caption {Rating}")); }},
            {"the caption side chosen",
             [](PageWindow &w) {
                 // setCurrentIndex() does not emit activated(), the signal of a user's choice, so
                 // it is sent by hand.
                 w.contact->m_sideCombo->setCurrentIndex(0);
                 emit w.contact->m_sideCombo->activated(0);
             },
             1, [](const PrintQueue &q) { EXPECT_EQ(q.contactFormat()->m_position, int(ContactPrintFormat::Above)); }},
            {"the caption size stepped", [](PageWindow &w) { w.contact->m_percentSpin->stepDown(); }, 1,
             [](const PrintQueue &q) { EXPECT_EQ(q.contactFormat()->m_percentCaption, 19); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        PrintHome home;
        CountingQueue queue(QStringLiteral("Proofs"));
        PageWindow window(queue);
        // The description also picks the visible page: a text containing "N x M" shows index 2,
        // any other index 3, the contact page. Keep this in mind when naming a new case, above all
        // one that needs the keyboard focus.
        window.stack.setCurrentIndex(QString::fromLatin1(c.what).contains(QLatin1String("N x M")) ? 2 : 3);
        window.stack.show();
        settle();
        // The window's own loading may have written already, so the cases are judged by the
        // difference to this count.
        const int loaded = queue.saves;
        c.act(window);
        // Must be checked before settle(), which lets the event loop run and with it the pending
        // write.
        EXPECT_EQ(queue.saves, loaded) << "the write follows in the next pass";
        settle();
        EXPECT_EQ(queue.saves - loaded, c.saves);
        c.check(queue);
    }
}

TEST(PrintFormatPages, WithoutCoalescingEveryChangeWrites)
{
    PrintHome home;
    CountingQueue queue(QStringLiteral("Proofs"));
    NxMFormatWidget page;
    page.setQueue(&queue);
    page.setConfig();
    // The switch is static and so holds for every page in the process. It is set back before the
    // checks, otherwise the tests that run later would count one write for each change.
    PrintFormatPage::setCoalescing(false);
    for (int i = 0; i < 5; ++i)
        page.m_rowsSpin->stepUp();
    PrintFormatPage::setCoalescing(true);
    // There is no settle() here: the writes happen inside the change itself. The five steps go
    // from 4 to 9 rows, below the limit of 16, so each one is a real change.
    EXPECT_EQ(queue.saves, 5);
    EXPECT_FALSE(page.writeBackPending());
}

// Hiding a page (its dialog closing) does the write that was due; destroying one drops it.
TEST(PrintFormatPages, AWriteDueWhenThePageHidesIsDone)
{
    PrintHome home;
    CountingQueue queue(QStringLiteral("Proofs"));
    auto page = std::make_unique<NxMFormatWidget>();
    page->setQueue(&queue);
    page->setConfig();
    page->show();
    page->m_rowsSpin->stepUp();
    EXPECT_TRUE(page->writeBackPending());
    // hide() has to write by itself, which is why the count is checked without running the event
    // loop first.
    page->hide();
    EXPECT_EQ(queue.saves, 1);
    // The page is hidden already, so no further hide will do this write; it is still due when the
    // page is destroyed.
    page->m_rowsSpin->stepUp();
    page.reset();
    // Gives a write left over from the destroyed page the chance to show up in the count.
    settle();
    EXPECT_EQ(queue.saves, 1);
    // 4 rows by default and two steps make 6: the second step is in the format although its write
    // was dropped.
    EXPECT_EQ(queue.nxmFormat()->m_rows, 6) << "the field changed at once";
}

TEST(ContactFormatWidget, TheCaptionDialogReturnsEveryLineAndCancelChangesNothing)
{
    // "answer" plays the user in the open dialog, "caption" is the text expected afterwards in the
    // line edit and in the format, and "saves" the writes this costs.
    struct Case
    {
        const char *what;
        std::function<void(CaptionEditDialog *)> answer;
        const char *caption;
        int saves;
    };
    const QList<Case> cases = {
            {"OK with three lines",
             [](CaptionEditDialog *d) {
                 // Selecting everything first makes the typing replace the old caption. Return
                 // only breaks the line in this text box and does not confirm the dialog, so OK
                 // has to be clicked.
                 d->m_edit->selectAll();
                 QTest::keyClicks(d->m_edit, QStringLiteral("{Filename}"));
                 QTest::keyClick(d->m_edit, Qt::Key_Return);
                 QTest::keyClicks(d->m_edit, QStringLiteral("<b>{Rating}</b>"));
                 QTest::keyClick(d->m_edit, Qt::Key_Return);
                 QTest::keyClicks(d->m_edit, QStringLiteral("© Ana"));
                 QTest::mouseClick(d->m_okButton, Qt::LeftButton);
             },
             "{Filename}\n<b>{Rating}</b>\n© Ana", 1},
            {"Cancel after typing",
             [](CaptionEditDialog *d) {
                 // The typed text is in the dialog's own box only; the page's line edit takes it
                 // over on OK and not before.
                 QTest::keyClicks(d->m_edit, QStringLiteral("more"));
                 QTest::mouseClick(d->m_cancelButton, Qt::LeftButton);
             },
             "caption", 0},
            {"Escape after typing",
             [](CaptionEditDialog *d) {
                 QTest::keyClicks(d->m_edit, QStringLiteral("more"));
                 QTest::keyClick(d->m_edit, Qt::Key_Escape);
             },
             "caption", 0},
            {"OK with the same text", [](CaptionEditDialog *d) { QTest::mouseClick(d->m_okButton, Qt::LeftButton); },
             "caption", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        PrintHome home;
        CountingQueue queue(QStringLiteral("Proofs"));
        ContactFormatWidget page;
        page.setQueue(&queue);
        page.setConfig();
        page.show();
        QString offered;
        // Arranged before the click, so that the answer is ready when the dialog opens. The text
        // offered is kept for the check below; if no dialog appeared it would stay empty and that
        // check would fail.
        answerWhenShown<CaptionEditDialog>([&](CaptionEditDialog *dialog) {
            offered = dialog->m_edit->toPlainText();
            c.answer(dialog);
        });
        QTest::mouseClick(page.m_editCaptionButton, Qt::LeftButton);
        settle();
        EXPECT_EQ(offered, QStringLiteral("caption"));
        // The line edit has to keep the line breaks in its text, although it shows a single line.
        // The expected captions are read as UTF-8 because of the © in the first case.
        EXPECT_EQ(page.m_captionEdit->text(), QString::fromUtf8(c.caption));
        EXPECT_EQ(queue.contactFormat()->m_caption, QString::fromUtf8(c.caption));
        EXPECT_EQ(queue.saves, c.saves);
    }
}

// The file the edits leave, as Python's configparser reads it, the caption of two lines included.
TEST(PrintFormatPages, TheEditedQueueFileAsConfigparserReadsIt)
{
    if (!lumoratest::haveTool(QStringLiteral("python3")))
        GTEST_SKIP() << "python3 is missing";
    PrintHome home;
    writeLayouts(home);
    CountingQueue queue(QStringLiteral("Proofs"));
    PageWindow window(queue);
    window.stack.show();
    settle();
    // Index 1 is the first of the two entries named Beta, so b.layout is expected in the file.
    window.custom->m_customCombo->setCurrentIndex(1);
    emit window.custom->m_customCombo->activated(1);
    window.nxm->m_rowsSpin->setValue(3);
    window.nxm->m_colsSpin->setValue(5);
    window.nxm->m_insetsSpin->setValue(0);
    window.nxm->m_bestfitBox->setChecked(false);
    window.nxm->m_scaleCropRadio->setChecked(true);
    window.contact->m_rowsSpin->setValue(16);
    window.contact->m_sideCombo->setCurrentIndex(2);
    emit window.contact->m_sideCombo->activated(2);
    window.contact->m_percentSpin->setValue(40);
    window.contact->m_fontSpin->setValue(14);
    // The caption holds what an ini file finds hardest: a percent sign, which configparser can
    // take for interpolation, an equals sign, a character beyond ASCII and a line break.
    window.contact->m_captionEdit->setText(QStringLiteral("{Filename} – 100% = ok\n{Rating}"));
    settle();

    // The groups are put into nested maps so that they can be looked up by name. value() gives an
    // empty string for a missing group or key, so a missing entry fails its comparison instead of
    // stopping the test.
    QMap<QString, QMap<QString, QString>> file;
    for (const auto &[group, entries] : queuetest::readWithConfigparser(queue.queueFilePath())) {
        for (const auto &[key, value] : entries)
            file[group].insert(key, value);
    }
    EXPECT_EQ(file.value(QStringLiteral("custom")).value(QStringLiteral("filename")), QStringLiteral("b.layout"));
    const QMap<QString, QString> nxm = file.value(QStringLiteral("nxm"));
    EXPECT_EQ(nxm.value(QStringLiteral("rows")), QStringLiteral("3"));
    EXPECT_EQ(nxm.value(QStringLiteral("cols")), QStringLiteral("5"));
    EXPECT_EQ(nxm.value(QStringLiteral("insets")), QStringLiteral("0"));
    EXPECT_EQ(nxm.value(QStringLiteral("bestfit")), QStringLiteral("false"));
    // The scale mode is stored as a word, while the caption side further down is stored as its
    // number.
    EXPECT_EQ(nxm.value(QStringLiteral("scalemode")), QStringLiteral("crop"));
    const QMap<QString, QString> contact = file.value(QStringLiteral("contact"));
    EXPECT_EQ(contact.value(QStringLiteral("rows")), QStringLiteral("16"));
    EXPECT_EQ(contact.value(QStringLiteral("position")), QStringLiteral("2"));
    EXPECT_EQ(contact.value(QStringLiteral("percentcaption")), QStringLiteral("40"));
    EXPECT_EQ(contact.value(QStringLiteral("fontsize")), QStringLiteral("14"));
    // Not edited above, so this is the default, written along with the rest of the contact page.
    EXPECT_EQ(contact.value(QStringLiteral("scalemode")), QStringLiteral("reduce"));

    // The caption comes back whole through the queue's own reader.
    PrintQueue reread(MString("other"));
    // Without a loaded queue the caption check would say nothing, so the test ends here if reading
    // fails.
    ASSERT_TRUE(PrintQueue::loadQueue(queue.queueFilePath(), &reread));
    EXPECT_EQ(reread.contactFormat()->m_caption, QStringLiteral("{Filename} – 100% = ok\n{Rating}"));
    // Only the presence of the entry is checked in configparser's view; its text is compared
    // above, through the queue's reader.
    EXPECT_FALSE(contact.value(QStringLiteral("caption")).isEmpty());
}

TEST(PrintFormatPages, TabWalksEachPageInFormOrder)
{
    PrintHome home;
    writeLayouts(home);
    // Both lists are written before the window is built, so that the boxes have entries. A4 is the
    // only named size, and the walk below expects to stop at the size controls, which works only
    // while the page opens at Custom: Tab skips disabled controls.
    lumoratest::writeBytes(home.userHome() + QStringLiteral("/locale/en/printFixedSizes.txt"), "A4|mm|210|297\n");
    CountingQueue queue(QStringLiteral("Proofs"));
    PageWindow window(queue);
    // "first" is the control the walk starts from, and "order" the object names of the controls in
    // the order Tab has to reach them, the first included.
    struct Case
    {
        PrintFormatPage *page;
        QWidget *first;
        QStringList order;
    };
    const QList<Case> cases = {
            {window.custom, window.custom->m_customCombo, {"m_customCombo"}},
            {window.fixed, window.fixed->m_sizeCombo,
             {"m_sizeCombo", "m_widthSpin", "m_heightSpin", "m_unitsComboBox", "m_singleImageCheck", "m_picturesSpin",
              "m_scaleCropRadio"}},
            // The scale pair is one stop, entered at its first button; the arrows move within it.
            {window.nxm, window.nxm->m_colsSpin,
             {"m_colsSpin", "m_rowsSpin", "m_insetsSpin", "m_bestfitBox", "m_scaleCropRadio"}},
            {window.contact, window.contact->m_colsSpin,
             {"m_colsSpin", "m_rowsSpin", "m_insetsSpin", "m_sideCombo", "m_percentSpin", "m_fontSpin", "m_captionEdit",
              "m_editCaptionButton", "m_bestfitBox", "m_scaleCropRadio"}},
    };
    window.stack.show();
    // Moving the focus by Tab needs a window that is really on the screen, so the test stops here
    // if it does not appear.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window.stack));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.page->objectName().toStdString());
        // Tab passes over hidden controls, so the page has to be the visible one of the stack
        // before its walk starts.
        window.stack.setCurrentWidget(c.page);
        EXPECT_EQ(tabWalk(c.first), c.order);
        // The stack is as large as its largest page; each picture shows one page at its own size.
        window.stack.resize(c.page->sizeHint().expandedTo(QSize(320, 0)));
        // The picture is named after the page's object name, and an empty result counts as a
        // failure to save it.
        EXPECT_FALSE(lumoratest::saveScreenshotAtRatio(&window.stack, c.page->objectName()).isEmpty());
    }
}

} // namespace
