#pragma once

#include "Prompter.h"

#include <QList>
#include <QMutex>
#include <QStringList>

#include <optional>

namespace lumoratest {

// A prompter that answers from a script and records the questions; installed for the object's
// lifetime. An unscripted question gets no answer (like a dialog closed without a button).
class ScriptedPrompter : public Prompter
{
public:
    ScriptedPrompter() : m_previous(Prompter::install(this)) {}
    ~ScriptedPrompter() override { Prompter::install(m_previous); }

    void script(std::optional<CopyState> answer)
    {
        QMutexLocker lock(&m_mutex);
        m_answers.append(answer);
    }

    std::optional<CopyState> askReplaceFile(const QString &fileText, QWidget *) override
    {
        QMutexLocker lock(&m_mutex);
        m_questions << fileText;
        return m_answers.isEmpty() ? std::nullopt : m_answers.takeFirst();
    }

    QStringList questions() const
    {
        QMutexLocker lock(&m_mutex);
        return m_questions;
    }

    // Critical messages are recorded as "title: text".
    void tellCritical(const QString &title, const QString &text) override
    {
        QMutexLocker lock(&m_mutex);
        m_criticals << title + QStringLiteral(": ") + text;
    }

    QStringList criticals() const
    {
        QMutexLocker lock(&m_mutex);
        return m_criticals;
    }

    // Warnings are recorded as "title: text".
    void tellWarning(const QString &title, const QString &text) override
    {
        QMutexLocker lock(&m_mutex);
        m_warnings << title + QStringLiteral(": ") + text;
    }

    QStringList warnings() const
    {
        QMutexLocker lock(&m_mutex);
        return m_warnings;
    }

private:
    Prompter *m_previous;
    mutable QMutex m_mutex;
    QList<std::optional<CopyState>> m_answers;
    QStringList m_questions;
    QStringList m_criticals;
    QStringList m_warnings;
};

} // namespace lumoratest
