// The rename dialog over versions of a test catalogue: the extension token a file rename needs,
// the format list and its fall-back to "custom", the values kept for the next time, and the
// renamer's counters, which only OK may change.

#include "RenameDialog.h"

#include "VersionCommandTestSupport.h"

#include "Commander.h"
#include "Globals.h"
#include "Rename.h"
#include "RenameFormats.h"
#include "RenameSession.h"
#include "Screenshot.h"
#include "ScriptedPrompter.h"
#include "SelectionList.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QApplication>
#include <QTest>

namespace {

using versioncmdtest::Placed;

class RenameDialogTest : public versioncmdtest::VersionCommandTest
{
protected:
    void SetUp() override
    {
        VersionCommandTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        if (!globals->getRenamer())
            Rename::createForGlobals(*globals);
        if (!globals->getRenameFormats())
            RenameFormats::createForGlobals(*globals);
        globals->appSettings()->remove(QStringLiteral("/Dialogs/Rename"));
        m_master = principal(QStringLiteral("beach.jpg"), m_folder);
        m_child = derived(m_master, m_folder);
        Commander::the()->setHotness(m_master.version);
    }
    void TearDown() override
    {
        Commander::the()->setHotness(AssetPtr<VersionAsset>());
        VersionCommandTest::TearDown();
    }

    // A dialog over the placements; a master among them makes the template rename files.
    std::unique_ptr<RenameDialog> dialog(const QList<Placed> &placements)
    {
        SelectionList selection;
        select(selection, placements);
        return std::make_unique<RenameDialog>(selection);
    }
    static QLineEdit *edit(RenameDialog &d) { return d.findChild<QLineEdit *>(QStringLiteral("renameStringEdit")); }
    static QComboBox *formats(RenameDialog &d) { return d.findChild<QComboBox *>(QStringLiteral("renameCombo")); }
    static QComboBox *jobs(RenameDialog &d) { return d.findChild<QComboBox *>(QStringLiteral("m_JobNameCombo")); }
    static QLabel *preview(RenameDialog &d) { return d.findChild<QLabel *>(QStringLiteral("previewLabel")); }
    static QPushButton *ok(RenameDialog &d)
    {
        return d.findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok);
    }
    // Types the template as the user does: a fresh text, then Return.
    static void type(RenameDialog &d, const QString &text)
    {
        edit(d)->selectAll();
        edit(d)->del();
        QTest::keyClicks(edit(d), text);
        QTest::keyClick(edit(d), Qt::Key_Return);
    }
    static QHash<QString, qint64> counters()
    {
        RenameSession session(*globals->getRenamer(), true);
        return globals->getRenamer()->hash();
    }
    static void setCounter(const QString &name, qint64 value)
    {
        RenameSession session(*globals->getRenamer(), true);
        globals->getRenamer()->hash()[name] = value;
    }

    Placed m_master;
    Placed m_child;
};

// The template a file rename takes ends in an extension token; a rename of versions alone does
// not: what the edit shows once editing finished, what the preview shows, and what OK leaves.
TEST_F(RenameDialogTest, TheExtensionTokenOfAFileRename)
{
    struct Case
    {
        const char *typed;
        bool withMaster;
        bool childVersions;
        const char *finished;
        const char *preview;
        const char *accepted;
    };
    const Case cases[] = {
            {"[oname]", true, false, "[oname]", "beach.jpg", "[oname][oext]"},
            {"x [oname]", false, true, "x [oname]", "x beach.jpg", "x [oname][oext]"},
            {"[oname][OEXT]", true, false, "[oname][OEXT]", "beach.jpg", "[oname][OEXT]"},
            {"[>ofullname]", true, false, "[>ofullname]", "BEACH.JPG", "[>ofullname]"},
            {"[oname].[ext]", true, false, "[oname].[oext]", "beach..jpg", "[oname].[oext]"},
            {"[oname]_[<EXT]", true, false, "[oname]_[<oext]", "beach_.jpg", "[oname]_[<oext]"},
            {"[oname]", false, false, "[oname]", "beach", "[oname]"},
            // What the rename names the file: a base of dots alone is no name and is made "_"
            // (the base and the extension's dot went as leading dots, the preview read "jpg" and
            // the file became "jpg.jpg").
            {"..", true, false, "..", "_.jpg", "..[oext]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        globals->appSettings()->setValue(QStringLiteral("/Dialogs/Rename/IncludeVersions"), c.childVersions);
        const auto d = dialog(c.withMaster ? QList<Placed>{m_master, m_child} : QList<Placed>{m_child});
        EXPECT_EQ(d->renamesFiles(), c.withMaster || c.childVersions);
        type(*d, QString::fromUtf8(c.typed));
        EXPECT_EQ(edit(*d)->text(), QString::fromUtf8(c.finished));
        EXPECT_EQ(preview(*d)->text(), QString::fromUtf8(c.preview));
        ok(*d)->click();
        EXPECT_EQ(d->result(), QDialog::Accepted);
        EXPECT_EQ(edit(*d)->text(), QString::fromUtf8(c.accepted));
        // The template is stored as typed, before the token was added.
        EXPECT_EQ(globals->appSettings()->value(QStringLiteral("/Dialogs/Rename/LastRenameString")).toString(),
                  QString::fromUtf8(c.finished));
    }
}

// The formats offered, loading one, and typing away from it.
TEST_F(RenameDialogTest, FormatsAndTheFallBackToCustom)
{
    RenameFormats &stored = *globals->getRenameFormats();
    stored.add(QStringLiteral("Numbered"), QStringLiteral("shoot_[4rseq]"), false);
    stored.add(QStringLiteral("Queued"), QStringLiteral("q_[queseq]"), false);
    stored.add(RenameDialog::defaultFormat(), QStringLiteral("never_[oname]"), false);
    const auto d = dialog({m_child});
    stored.remove(QStringLiteral("Numbered"), false);
    stored.remove(QStringLiteral("Queued"), false);
    stored.remove(RenameDialog::defaultFormat(), false);

    QStringList offered;
    for (int i = 0; i < formats(*d)->count(); ++i)
        offered << formats(*d)->itemText(i);
    EXPECT_EQ(offered, (QStringList{QStringLiteral("custom"), QStringLiteral("last format used"),
                                    QStringLiteral("default"), QStringLiteral("Numbered")}));
    EXPECT_FALSE(ok(*d)->isEnabled()) << "an empty template renames nothing";

    formats(*d)->setCurrentIndex(2);
    EXPECT_EQ(edit(*d)->text(), QStringLiteral("[vname]"));
    EXPECT_FALSE(d->findChild<QSpinBox *>(QStringLiteral("seqSpinBox"))->isEnabled());

    stored.add(QStringLiteral("Numbered"), QStringLiteral("shoot_[4rseq]"), false);
    formats(*d)->setCurrentIndex(3);
    EXPECT_EQ(edit(*d)->text(), QStringLiteral("shoot_[4rseq]"));
    EXPECT_TRUE(d->findChild<QSpinBox *>(QStringLiteral("seqSpinBox"))->isEnabled());
    // Typing the stored template again keeps the format; anything else is the user's own.
    edit(*d)->setText(QStringLiteral("shoot_[4rseq]"));
    EXPECT_EQ(formats(*d)->currentText(), QStringLiteral("Numbered"));
    edit(*d)->setText(QStringLiteral("shoot_[4rseq]_x"));
    EXPECT_EQ(formats(*d)->currentIndex(), 0);
    EXPECT_EQ(edit(*d)->text(), QStringLiteral("shoot_[4rseq]_x"));
    stored.remove(QStringLiteral("Numbered"), false);
}

// OK keeps the job name, the last template and the child-versions choice for the next dialog.
TEST_F(RenameDialogTest, TheNextDialogStartsFromTheLastAccepted)
{
    {
        const auto d = dialog({m_child});
        type(*d, QStringLiteral("[jobname]_[oname]"));
        jobs(*d)->setEditText(QStringLiteral("Wedding"));
        d->findChild<QCheckBox *>(QStringLiteral("childVersionsCheck"))->setChecked(false);
        ok(*d)->click();
    }
    const auto d = dialog({m_child});
    EXPECT_EQ(jobs(*d)->currentText(), QStringLiteral("Wedding"));
    EXPECT_FALSE(d->findChild<QCheckBox *>(QStringLiteral("childVersionsCheck"))->isChecked());
    formats(*d)->setCurrentIndex(1);
    EXPECT_EQ(edit(*d)->text(), QStringLiteral("[jobname]_[oname]"));
}

// The preview shows the numbers the rename would use and gives every counter back; Cancel leaves
// them all, OK sets "rseq" from the box and restarts the job's sequence when asked.
TEST_F(RenameDialogTest, OnlyOkChangesTheCounters)
{
    setCounter(QStringLiteral("rseq"), 7);
    setCounter(QStringLiteral("job:Wedding"), 3);
    const QHash<QString, qint64> before = counters();
    for (const bool accept : {false, true}) {
        SCOPED_TRACE(accept ? "OK" : "Cancel");
        const auto d = dialog({m_child});
        type(*d, QStringLiteral("[jobname]_[jobseq]_[rseq]"));
        jobs(*d)->setEditText(QStringLiteral("Wedding"));
        d->findChild<QSpinBox *>(QStringLiteral("seqSpinBox"))->setValue(40);
        d->findChild<QCheckBox *>(QStringLiteral("m_resetJobSeq"))->setChecked(true);
        d->updatePreview();
        EXPECT_EQ(preview(*d)->text(), QStringLiteral("Wedding_1_40.jpg"));
        // A job that has no counter shows its first number and gets none.
        jobs(*d)->setEditText(QStringLiteral("Fresh"));
        EXPECT_EQ(preview(*d)->text(), QStringLiteral("Fresh_1_40.jpg"));
        EXPECT_EQ(counters(), before);
        jobs(*d)->setEditText(QStringLiteral("Wedding"));
        if (accept) {
            ok(*d)->click();
        } else {
            d->reject();
            EXPECT_EQ(counters(), before);
        }
    }
    const QHash<QString, qint64> after = counters();
    EXPECT_EQ(after.value(QStringLiteral("rseq")), 40);
    EXPECT_EQ(after.value(QStringLiteral("job:Wedding")), 1);
    EXPECT_FALSE(after.contains(QStringLiteral("job:Fresh")));
}

// Saving a format asks for its name, stores it and chooses it.
TEST_F(RenameDialogTest, SavingAFormat)
{
    lumoratest::ScriptedPrompter prompter;
    prompter.scriptText(QStringLiteral("Beach days"));
    const auto d = dialog({m_child});
    type(*d, QStringLiteral("beach_[rseq]"));
    d->findChild<QWidget *>(QStringLiteral("addRenameButton"))->setFocus();
    QTest::keyClick(d->findChild<QWidget *>(QStringLiteral("addRenameButton")), Qt::Key_Space);
    EXPECT_EQ(globals->getRenameFormats()->format(QStringLiteral("Beach days")), QStringLiteral("beach_[rseq]"));
    EXPECT_EQ(formats(*d)->currentText(), QStringLiteral("Beach days"));
    EXPECT_EQ(edit(*d)->text(), QStringLiteral("beach_[rseq]"));
    globals->getRenameFormats()->remove(QStringLiteral("Beach days"), true);
}

// Tab walks the inputs in the form's order, from the template the dialog focuses round to it.
TEST_F(RenameDialogTest, TabWalksTheInputsInOrder)
{
    const auto d = dialog({m_child});
    type(*d, QStringLiteral("[jobname]_[rseq]"));
    d->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(d.get()));
    d->activateWindow();
    edit(*d)->setFocus();
    QStringList visited;
    for (int step = 0; step < 9; ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *at = QApplication::focusWidget();
        while (at && at->objectName().isEmpty())
            at = at->parentWidget();
        visited << (at ? at->objectName() : QString());
    }
    EXPECT_EQ(visited, (QStringList{QStringLiteral("m_JobNameCombo"), QStringLiteral("seqSpinBox"),
                                    QStringLiteral("m_resetJobSeq"), QStringLiteral("childVersionsCheck"),
                                    QStringLiteral("buttonBox"), QStringLiteral("buttonBox"),
                                    QStringLiteral("renameCombo"), QStringLiteral("addRenameButton"),
                                    QStringLiteral("renameStringEdit")}));
}

// Closing the window while the template has the focus and an edit not yet finished: the edit
// loses the focus as the dialog is taken down, and nothing of it may reach the counters or the
// stored template (the sanitizer build also sees that no slot runs on the half-destroyed dialog).
TEST_F(RenameDialogTest, ClosingWhileTheTemplateIsEditedChangesNothing)
{
    setCounter(QStringLiteral("rseq"), 41);
    const QHash<QString, qint64> before = counters();
    {
        auto d = dialog({m_master, m_child});
        d->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(d.get()));
        d->activateWindow();
        edit(*d)->setFocus();
        edit(*d)->selectAll();
        QTest::keyClicks(edit(*d), QStringLiteral("[oname].[ext]"));
        d.reset();
    }
    EXPECT_EQ(counters(), before);
    EXPECT_FALSE(globals->appSettings()->contains(QStringLiteral("/Dialogs/Rename/LastRenameString")));
}

// The dialog says how many versions it renames, in its title and on its OK button.
TEST_F(RenameDialogTest, TheTitleAndOkSayHowManyAreRenamed)
{
    const auto one = dialog({m_master});
    EXPECT_EQ(one->windowTitle(), QStringLiteral("Rename 1 Version"));
    EXPECT_EQ(ok(*one)->text(), QStringLiteral("Rename 1 Version"));
    const auto two = dialog({m_master, m_child});
    EXPECT_EQ(two->windowTitle(), QStringLiteral("Rename 2 Versions"));
    EXPECT_EQ(ok(*two)->text(), QStringLiteral("Rename 2 Versions"));
}

// The dialog as the user sees it, with a template and its preview.
TEST_F(RenameDialogTest, Screenshots)
{
    const auto d = dialog({m_master});
    type(*d, QStringLiteral("[jobname]_[4rseq]"));
    jobs(*d)->setEditText(QStringLiteral("Wedding"));
    d->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(d.get()));
    EXPECT_FALSE(lumoratest::saveScreenshotAtRatio(d.get(), QStringLiteral("RenameDialog")).isEmpty());
}

} // namespace
