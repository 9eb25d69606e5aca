#include "AssetHub.h"
#include "GuiPrompterScope.h"
#include "ImportProblemMessage.h"
#include "NoticeWatchingPrompter.h"
#include "ScriptedPrompter.h"
#include "TMTestSupport.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <latch>
#include <memory>

#include <gtest/gtest.h>

using lumoratest::ScriptedPrompter;
using tmtest::Events;
using tmtest::TestTask;

namespace {

constexpr int kNoAnswer = -1;

// A task that asks the question once on a worker of its resource and keeps the answer.
class Asker
{
public:
    Asker(TMResource *resource, const QString &text, std::latch *together = nullptr)
        : m_task(resource, [this, text, together](TestTask &self) {
              if (together)
                  together->arrive_and_wait();
              ImportProblemMessage message;
              message.setTitle(QStringLiteral("Import"));
              message.setMessage(text);
              m_answer.store(message.exec());
              return self.complete();
          })
    {
        m_task.start();
    }
    ~Asker() { m_task.waitDequeued(); }

    int answer() const { return m_answer.load(); }
    // Delivers the hub's notices (the question to the GUI thread) until the answer is in.
    int answered()
    {
        static_cast<void>(QTest::qWaitFor([this] { return answer() != kNoAnswer; }, 10000));
        return answer();
    }

private:
    std::atomic<int> m_answer{kNoAnswer};
    TestTask m_task;
};

int askHere(const QString &text)
{
    ImportProblemMessage message;
    message.setTitle(QStringLiteral("Import"));
    message.setMessage(text);
    return message.exec();
}

} // namespace

// Each button gives its number; a question closed or left unanswered gives Abort; on a worker and
// on the GUI thread alike. A worker's question is shown once the notice that carried it has
// returned.
TEST(ImportProblemMessage, AnswersAsScripted)
{
    static TMResource *const resource = tmtest::workerResource(1, 1);
    AssetHub::instance();
    struct Case
    {
        const char *name;
        std::optional<ProblemAnswer> scripted;
        int answer;
    };
    const Case cases[] = {
        {"retry", ProblemAnswer::Retry, 1},
        {"ignore", ProblemAnswer::Ignore, 2},
        {"abort", ProblemAnswer::Abort, 3},
        {"closed or unscripted", std::nullopt, 3},
    };
    for (const bool onWorker : {true, false}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (onWorker ? " on a worker" : " on the GUI thread"));
            lumoratest::NoticeWatchingPrompter prompter;
            prompter.scriptProblem(c.scripted);
            const QString text = QStringLiteral("Cannot copy IMG_1.CR2");
            if (onWorker) {
                Asker asker(resource, text);
                EXPECT_EQ(asker.answered(), c.answer);
            } else {
                EXPECT_EQ(askHere(text), c.answer);
            }
            EXPECT_EQ(prompter.problemQuestions(), QStringList{"Import: " + text});
            EXPECT_EQ(prompter.insideNotices(), QStringList());
        }
    }
}

// Two workers that ask at once each get the answer to their own question.
TEST(ImportProblemMessage, EachAskerGetsItsOwnAnswer)
{
    static TMResource *const resource = tmtest::workerResource(2, 2);
    ScriptedPrompter prompter;
    prompter.scriptProblemFor(QStringLiteral("first"), ProblemAnswer::Retry);
    prompter.scriptProblemFor(QStringLiteral("second"), ProblemAnswer::Ignore);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        std::latch together(2);
        Asker first(resource, QStringLiteral("first"), &together);
        Asker second(resource, QStringLiteral("second"), &together);
        EXPECT_EQ(first.answered(), 1);
        EXPECT_EQ(second.answered(), 2);
    }
}

// With a single thread slot, another task of the resource runs while the asker waits for its
// answer: in place on a blocked-thread slot, or, with none, having given its slot up.
TEST(ImportProblemMessage, OtherWorkRunsWhileTheAskerWaits)
{
    static TMResource *const withBlockedSlot = tmtest::workerResource(1, 1);
    static TMResource *const withoutBlockedSlot = tmtest::workerResource(1, 0);
    for (TMResource *resource : {withBlockedSlot, withoutBlockedSlot}) {
        SCOPED_TRACE(resource == withBlockedSlot ? "blocked-thread slot" : "no blocked-thread slot");
        ScriptedPrompter prompter;
        prompter.scriptProblem(ProblemAnswer::Ignore);
        Asker asker(resource, QStringLiteral("waiting"));
        bool otherRan = false;
        TestTask other(resource, [&](TestTask &self) {
            Events::instance().notify([&] { otherRan = true; });
            return self.complete();
        });
        other.start();
        // Nothing answers the question meanwhile: this thread delivers no notices yet.
        Events::instance().waitFor([&] { return otherRan; });
        EXPECT_EQ(asker.answer(), kNoAnswer);
        EXPECT_EQ(asker.answered(), 2);
        other.waitDequeued();
    }
}

// A question the hub drops undelivered (the program is closing) answers Abort, so its asker does
// not wait for ever.
TEST(ImportProblemMessage, DroppedQuestionAnswersAbort)
{
    static TMResource *const resource = tmtest::workerResource(1, 1);
    ScriptedPrompter prompter;
    prompter.scriptProblem(ProblemAnswer::Retry);
    Asker asker(resource, QStringLiteral("dropped"));
    for (int tries = 0; tries < 10000 && asker.answer() == kNoAnswer; ++tries) {
        QCoreApplication::removePostedEvents(AssetHub::instance(), EnvelopeEvent::kType);
        QTest::qSleep(1);
    }
    EXPECT_EQ(asker.answer(), 3);
    EXPECT_TRUE(prompter.problemQuestions().isEmpty());
}

// The box itself: critical, Abort, Retry (the default) and Ignore; the button pressed is the
// answer, Esc counts as Abort. A screenshot is kept under the build folder's screenshots.
TEST(ImportProblemMessage, TheBox)
{
    lumoratest::GuiPrompterScope gui;
    struct Case
    {
        const char *name;
        std::function<void(QMessageBox &)> act;
        int answer;
    };
    const Case cases[] = {
        {"ignore pressed", [](QMessageBox &box) { box.button(QMessageBox::Ignore)->click(); }, 2},
        {"retry by Return", [](QMessageBox &box) { QTest::keyClick(&box, Qt::Key_Return); }, 1},
        {"escape", [](QMessageBox &box) { QTest::keyClick(&box, Qt::Key_Escape); }, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        bool seen = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || seen)
                return;
            seen = true;
            EXPECT_EQ(box->icon(), QMessageBox::Critical);
            EXPECT_EQ(box->windowTitle(), "Import");
            EXPECT_EQ(box->standardButtons(), QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore);
            EXPECT_EQ(static_cast<QAbstractButton *>(box->defaultButton()), box->button(QMessageBox::Retry));
            if (c.answer == 2) {
                const QString folder = QDir(QCoreApplication::applicationDirPath()).absoluteFilePath("../screenshots");
                QDir().mkpath(folder);
                EXPECT_TRUE(box->grab().save(folder + "/ImportProblemMessage.png"));
            }
            c.act(*box);
        });
        poll.start(20);
        EXPECT_EQ(askHere("The file /photos/IMG_0001.CR2 could not be copied into /catalog/2024/05:\n"
                          "No space left on device."),
                  c.answer);
        EXPECT_TRUE(seen);
    }
}
