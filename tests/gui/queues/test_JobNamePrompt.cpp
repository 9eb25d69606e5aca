/*
 * Drives the job name dialog against a real counter store, first for what it offers and leaves
 * untouched, then by keyboard alone. Each test builds a QueueingHome first, then seeds the
 * renamer's counters, and only then constructs the prompt, because the offered names are expected
 * to come from those counters. The widgets are read directly through the dialog's members.
 */
#include "JobNamePrompt.h"

#include "QueueingTestSupport.h"
#include "Screenshot.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Assigns the whole hash between sessionStart and sessionEnd, so counters from an earlier case do
// not survive into the next one.
void setCounters(const QHash<QString, qint64> &counters)
{
    Rename &renamer = *globals->getRenamer();
    renamer.sessionStart(false);
    renamer.hash() = counters;
    renamer.sessionEnd();
}

} // namespace

// The prompt offers the job names of the "job:" counters, after the first colon; other counters
// ("Job:" with a capital, "seq") are not names. Building and answering it changes no counter.
TEST(JobNamePromptTest, OffersTheJobCounters)
{
    // No case has more than one "job:" counter, so the expected lists do not depend on QHash's
    // unspecified iteration order.
    const struct {
        const char *label;
        QHash<QString, qint64> counters;
        QStringList offered;
    } cases[] = {
        {"none", {{"seq", 4}, {"Job:Upper", 2}}, {}},
        {"one", {{"job:Wedding", 3}, {"seq", 1}}, {"Wedding"}},
        {"colon inside", {{"job:a:b", 2}}, {"a:b"}},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.label);
        queuestest::QueueingHome home;
        setCounters(test.counters);
        const QString sequences = globals->getRenamer()->sequencesFile();
        const QDateTime written = QFileInfo(sequences).lastModified();
        // The rejected prompt is built after the accepted one, so it must still offer the same
        // names with the reset box unchecked.
        for (bool accept : {true, false}) {
            JobNamePrompt prompt(nullptr, "jobname", false);
            QStringList offered;
            for (int i = 0; i < prompt.m_JobNameCombo->count(); ++i)
                offered << prompt.m_JobNameCombo->itemText(i);
            EXPECT_EQ(offered, test.offered);
            // With nothing offered, value(0) gives an empty string, so the field must be empty
            // too.
            EXPECT_EQ(prompt.m_JobNameCombo->currentText(), test.offered.value(0));
            EXPECT_FALSE(prompt.m_resetJobSeq->isChecked());
            prompt.m_resetJobSeq->setChecked(true);
            // Queued before exec() because exec() blocks; the zero timer fires once the dialog's
            // event loop runs.
            QTimer::singleShot(0, &prompt, [&prompt, accept] { accept ? prompt.accept() : prompt.reject(); });
            EXPECT_EQ(prompt.exec(), accept ? QDialog::Accepted : QDialog::Rejected);
        }
        Rename &renamer = *globals->getRenamer();
        renamer.sessionStart(false);
        EXPECT_EQ(renamer.hash(), test.counters);
        renamer.sessionEnd();
        // Comparing the time as well as the hash catches a rewrite of the file with equal
        // contents.
        EXPECT_EQ(QFileInfo(sequences).lastModified(), written);
    }
}

// A name typed in is the answer; the keyboard reaches the field, the check box and the buttons
// in that order, and Return accepts.
TEST(JobNamePromptTest, TypedNameAndKeyboard)
{
    queuestest::QueueingHome home;
    setCounters({{"job:Wedding", 3}, {"job:Party", 1}});
    JobNamePrompt prompt(nullptr, "jobname", false);
    prompt.m_JobNameCombo->setCurrentText(QStringLiteral("jobname"));
    // Shown with show() rather than exec(), so the test keeps control and can send keys one at a
    // time.
    prompt.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&prompt));
    prompt.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&prompt));
    lumoratest::saveScreenshot(&prompt, prompt.devicePixelRatioF() > 1.0 ? QStringLiteral("JobNamePrompt@2x")
                                                                         : QStringLiteral("JobNamePrompt"));
    EXPECT_TRUE(QApplication::focusWidget() == prompt.m_JobNameCombo
                || QApplication::focusWidget() == prompt.m_JobNameCombo->lineEdit());
    QWidget *start = QApplication::focusWidget();
    ASSERT_TRUE(start);
    QTest::keyClick(start, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), prompt.m_resetJobSeq);
    QTest::keyClick(prompt.m_resetJobSeq, Qt::Key_Space);
    EXPECT_TRUE(prompt.m_resetJobSeq->isChecked());
    QTest::keyClick(prompt.m_resetJobSeq, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), prompt.buttonBox->button(QDialogButtonBox::Ok));
    // Two steps back from OK: to the check box, then to the name field.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QLineEdit *field = prompt.m_JobNameCombo->lineEdit();
    // Selecting everything makes the typed name replace "jobname" instead of being added to it.
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("Birthday"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(prompt.m_JobNameCombo->currentText(), QStringLiteral("Birthday"));
    EXPECT_EQ(prompt.m_JobNameCombo->itemText(0), QStringLiteral("Birthday")) << "an entered name goes to the top";
}
