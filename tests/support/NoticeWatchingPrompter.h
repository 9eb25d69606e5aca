#pragma once

#include "AssetHub.h"
#include "ScriptedPrompter.h"

#include <QMutex>
#include <QStringList>

namespace lumoratest {

// The scripted prompter, noting each box that came while the hub was delivering a notice: a box's
// own loop would deliver the notices behind it inside that one, with its locks held.
class NoticeWatchingPrompter : public lumoratest::ScriptedPrompter
{
public:
    void tellWarning(const QString &title, const QString &text) override
    {
        note(title);
        ScriptedPrompter::tellWarning(title, text);
    }
    void tellReport(const QString &title, const QString &summary, const QString &details, bool warning) override
    {
        note(title);
        ScriptedPrompter::tellReport(title, summary, details, warning);
    }
    std::optional<ProblemAnswer> askAbortRetryIgnore(const QString &title, const QString &text) override
    {
        note(title);
        return ScriptedPrompter::askAbortRetryIgnore(title, text);
    }
    // The titles of the boxes shown inside a notice.
    QStringList insideNotices() const
    {
        QMutexLocker lock(&m_noted);
        return m_inside;
    }

private:
    void note(const QString &title)
    {
        if (!AssetHub::deliveringNotice())
            return;
        QMutexLocker lock(&m_noted);
        m_inside << title;
    }

    mutable QMutex m_noted;
    QStringList m_inside;
};

} // namespace lumoratest
