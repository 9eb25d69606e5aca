#include "ImportProblemMessage.h"

#include "AssetHub.h"
#include "Prompter.h"
#include "TMMangler.h"
#include "TMWaitList.h"

#include <QCoreApplication>

#include <memory>
#include <optional>
#include <utility>

namespace {

int answerOf(const std::optional<ProblemAnswer> &answer)
{
    return answer ? int(*answer) : ImportProblemMessage::Abort;
}

// What the asking worker and the GUI thread share: the worker waits on the list until the
// answer is in. The answer is written and read under the list's lock.
struct Exchange
{
    Exchange(const QString &title, const QString &message) : title(title), message(message) {}

    TMWaitList list;
    const QString title;
    const QString message;
    int answer = ImportProblemMessage::Abort;
    bool answered = false;
};

void deliver(Exchange &exchange, int answer)
{
    exchange.list.lock()->lock();
    exchange.answer = answer;
    exchange.answered = true;
    // Wakes the asker however it waits (blocked in place or given up its slot) and unlocks.
    TMMangler::instance().wake(&exchange.list);
}

// The answer owed to the asker: given once, and Abort when the question goes without being shown.
class OwedAnswer
{
public:
    explicit OwedAnswer(std::shared_ptr<Exchange> exchange) : m_exchange(std::move(exchange)) {}
    OwedAnswer(const OwedAnswer &) = delete;
    OwedAnswer &operator=(const OwedAnswer &) = delete;
    ~OwedAnswer()
    {
        if (!m_given)
            deliver(*m_exchange, ImportProblemMessage::Abort);
    }

    void ask()
    {
        m_given = true;
        deliver(*m_exchange, answerOf(Prompter::current()->askAbortRetryIgnore(m_exchange->title, m_exchange->message)));
    }

private:
    std::shared_ptr<Exchange> m_exchange;
    bool m_given = false;
};

// The question on its way to the GUI thread, where the box comes once the notice has returned. A
// notice the hub drops undelivered, or a box that never comes (the program is closing), still
// answers, with Abort, so the asker never waits for a box that will not come.
class ProblemQuestion : public AssetNotification
{
public:
    explicit ProblemQuestion(std::shared_ptr<Exchange> exchange) : m_owed(std::make_shared<OwedAnswer>(std::move(exchange))) {}

    void run() override
    {
        AssetHub::afterNotice([owed = std::exchange(m_owed, nullptr)] { owed->ask(); });
    }

private:
    std::shared_ptr<OwedAnswer> m_owed;
};

} // namespace

int ImportProblemMessage::exec()
{
    TMMangler &mangler = TMMangler::instance();
    // Off the workers (and in a program without an event loop to carry the question) the
    // prompter is asked here; it crosses to the GUI thread itself when it must.
    if (!mangler.currentResource() || !QCoreApplication::instance())
        return answerOf(Prompter::current()->askAbortRetryIgnore(m_title, m_message));

    const auto exchange = std::make_shared<Exchange>(m_title, m_message);
    TMWaitList &list = exchange->list;
    // Held until the worker waits, so the answer cannot come before the wait for it.
    list.lock()->lock();
    list.setComplete(false);
    AssetHub::instance()->send(new ProblemQuestion(exchange));
    while (!exchange->answered) {
        // In place on a blocked-thread slot while one is free; otherwise the thread slot is given
        // up outright for the wait, so a replacement still runs.
        if (!mangler.block(&list))
            mangler.waitFor(&list);
    }
    const int answer = exchange->answer;
    list.lock()->unlock();
    return answer;
}
