#include "MSqlQueryBusyHandler.h"

#include "MAssert.h"
#include "Prompter.h"

#include <QCoreApplication>
#include <QDebug>
#include <QHash>
#include <QString>

#include <algorithm>
#include <memory>

namespace {

// When the attempt of the calling thread began (its attempt 0), or when the user last asked to
// retry it.
thread_local std::chrono::steady_clock::time_point t_attemptStart;
// The file the calling thread's statements run on (a Place), or null.
thread_local const QString *t_place = nullptr;
// The calling thread's short wait (ShortWait), 0 when it has none, and whether an attempt gave up
// on it.
thread_local std::chrono::milliseconds::rep t_shortWait = 0;
thread_local bool t_shortGaveUp = false;

// The question about one busy file, shared by the threads that wait for it.
struct BusyQuestion
{
    enum Answer { None, Retry, Wait };
    std::atomic<int> answer{None};
    std::atomic<int> waiters{0};
};

// The question the calling thread waits on, and whether it was told to wait on unasked.
thread_local std::shared_ptr<BusyQuestion> t_question;
thread_local bool t_quiet = false;

std::mutex &questionsLock()
{
    static std::mutex *const s_lock = new std::mutex;
    return *s_lock;
}

// The open question of each place.
QHash<QString, std::weak_ptr<BusyQuestion>> &openQuestions()
{
    static auto *const s_questions = new QHash<QString, std::weak_ptr<BusyQuestion>>;
    return *s_questions;
}

void leaveQuestion()
{
    if (t_question) {
        t_question->waiters.fetch_sub(1);
        t_question.reset();
    }
}

// The longest sleep before the attempt-th retry: short at first, since most locks are short, then
// growing, as in SQLite's own handler.
std::chrono::milliseconds backOff(int attempt)
{
    static constexpr int kDelays[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
    constexpr int kCount = int(sizeof kDelays / sizeof kDelays[0]);
    return std::chrono::milliseconds(kDelays[std::min(attempt, kCount - 1)]);
}

} // namespace

void MSqlQueryBusyHandler::active()
{
    m_active.fetch_add(1);
}

void MSqlQueryBusyHandler::inactive()
{
    M_ASSERT(m_active.load() > 0, "A connection ended more than it began");
    m_active.fetch_sub(1);
    wakeAll();
}

void MSqlQueryBusyHandler::wakeAll()
{
    // Without sleepers there is nobody to wake, and no lock is taken on the statements' common
    // path. A sleeper that starts just after this test sleeps its short while to the end.
    if (m_waiting.load() == 0)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_wait.notify_all();
}

bool MSqlQueryBusyHandler::tryBlock(int attempt)
{
    const auto now = std::chrono::steady_clock::now();
    if (attempt == 0) {
        t_attemptStart = now;
        leaveQuestion();
        t_quiet = false;
    }
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(now - t_attemptStart);
    if (t_shortWait > 0) {
        const std::chrono::milliseconds shortLimit(t_shortWait);
        if (waited >= shortLimit) {
            t_shortGaveUp = true;
            return false;
        }
        std::unique_lock<std::mutex> lock(m_mutex);
        m_waiting.fetch_add(1);
        m_wait.wait_for(lock, std::min(backOff(attempt), shortLimit - waited));
        m_waiting.fetch_sub(1);
        return true;
    }
    const std::chrono::milliseconds limit = giveUpAfter();
    if (waited >= limit) {
        if (!askPastLimit()) {
            qDebug() << "Giving up on a locked database after" << waited.count() << "ms";
            return false;
        }
        if (t_question) {
            const int answer = t_question->answer.load();
            if (answer == BusyQuestion::Retry) {
                // At once, and a whole wait more before the next question.
                leaveQuestion();
                t_attemptStart = now;
                return true;
            }
            if (answer == BusyQuestion::Wait) {
                leaveQuestion();
                t_quiet = true;
            }
        } else if (!t_quiet) {
            joinOrAsk();
        }
        std::unique_lock<std::mutex> lock(m_mutex);
        m_waiting.fetch_add(1);
        m_wait.wait_for(lock, backOff(attempt));
        m_waiting.fetch_sub(1);
        return true;
    }

    // The end of a statement or transaction of this process wakes us early: it may have held the
    // lock. Otherwise the sleeps grow, and a lock of another process is tried now and then. Sleepers
    // never wake each other, or two of them waiting for another process would spin.
    std::unique_lock<std::mutex> lock(m_mutex);
    const std::chrono::milliseconds sleep = std::min(backOff(attempt), limit - waited);
    m_waiting.fetch_add(1);
    m_wait.wait_for(lock, sleep);
    m_waiting.fetch_sub(1);
    return true;
}

void MSqlQueryBusyHandler::joinOrAsk()
{
    const QString place = t_place ? *t_place : QString();
    std::shared_ptr<BusyQuestion> question;
    bool ask = false;
    {
        std::lock_guard<std::mutex> lock(questionsLock());
        std::weak_ptr<BusyQuestion> &slot = openQuestions()[place];
        question = slot.lock();
        if (!question || question->answer.load() != BusyQuestion::None || question->waiters.load() == 0) {
            question = std::make_shared<BusyQuestion>();
            slot = question;
            ask = true;
        }
        question->waiters.fetch_add(1);
    }
    t_question = question;
    if (!ask)
        return;
    qDebug().noquote() << "Another program holds" << place << "past" << giveUpAfter().count() << "ms: asking, waiting on";
    askAboutBusyFile(
        place, [question] { return question->waiters.load() > 0 && question->answer.load() == BusyQuestion::None; },
        [this, question](bool retry) {
            question->answer.store(retry ? BusyQuestion::Retry : BusyQuestion::Wait);
            wakeAll();
        });
}

void MSqlQueryBusyHandler::askAboutBusyFile(const QString &location, std::function<bool()> stillWaiting,
                                            std::function<void(bool retry)> answered)
{
    const QString shown =
        location.isEmpty() ? QCoreApplication::translate("MSqlQueryBusyHandler", "a catalog file") : location;
    Prompter::current()->offerRetryOrWait(
        QCoreApplication::translate("MSqlQueryBusyHandler", "File in use"),
        QCoreApplication::translate("MSqlQueryBusyHandler",
                                    "Another program is using %1, which Lumora must write to. The change waits and is "
                                    "written once the file is free: close the other program (or let it finish), then "
                                    "press Retry. Wait goes on waiting without asking again.")
            .arg(shown),
        std::move(stillWaiting), std::move(answered));
}

MSqlQueryBusyHandler::ShortWait::ShortWait(std::chrono::milliseconds limit)
    : m_previous(t_shortWait), m_previousGaveUp(t_shortGaveUp)
{
    // At least 1 ms: 0 means no short wait.
    t_shortWait = std::max<std::chrono::milliseconds::rep>(1, limit.count());
    t_shortGaveUp = false;
}

MSqlQueryBusyHandler::ShortWait::~ShortWait()
{
    t_shortWait = m_previous;
    t_shortGaveUp = m_previousGaveUp;
}

bool MSqlQueryBusyHandler::ShortWait::gaveUp()
{
    return t_shortGaveUp;
}

MSqlQueryBusyHandler::Place::Place(const QString &location) : m_previous(t_place)
{
    t_place = &location;
}

MSqlQueryBusyHandler::Place::~Place()
{
    t_place = m_previous;
    // The statement ended: its wait, if it had one, is over.
    leaveQuestion();
    t_quiet = false;
}

void MSqlQueryBusyHandler::setGiveUpAfter(std::chrono::milliseconds limit)
{
    m_giveUpAfter.store(limit.count());
}

std::chrono::milliseconds MSqlQueryBusyHandler::giveUpAfter() const
{
    return std::chrono::milliseconds(m_giveUpAfter.load());
}
