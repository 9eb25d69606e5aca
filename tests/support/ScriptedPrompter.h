#pragma once

#include "Prompter.h"

#include <QHash>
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

    // The answer to the next settings location question (none: cancelled).
    void scriptSettingsLocation(std::optional<SettingsLocation> answer)
    {
        QMutexLocker lock(&m_mutex);
        m_locations.append(answer);
    }

    std::optional<SettingsLocation> askSettingsLocation(const SettingsLocation &proposal) override
    {
        QMutexLocker lock(&m_mutex);
        m_proposals.append(proposal);
        return m_locations.isEmpty() ? std::nullopt : m_locations.takeFirst();
    }

    // The proposals of the settings location questions asked.
    QList<SettingsLocation> settingsLocationProposals() const
    {
        QMutexLocker lock(&m_mutex);
        return m_proposals;
    }

    // The answer to the next folder chooser (empty: cancelled).
    void scriptFolder(const QString &folder)
    {
        QMutexLocker lock(&m_mutex);
        m_folders.append(folder);
    }

    QString askExistingFolder(const QString &caption, const QString &startFolder, QWidget *) override
    {
        QMutexLocker lock(&m_mutex);
        m_folderQuestions << caption + QStringLiteral(": ") + startFolder;
        return m_folders.isEmpty() ? QString() : m_folders.takeFirst();
    }

    // The folder choosers asked, as "caption: start folder".
    QStringList folderQuestions() const
    {
        QMutexLocker lock(&m_mutex);
        return m_folderQuestions;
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

    // Transient messages are recorded as "text (seconds s)".
    void showTransientMessage(const QString &text, double seconds) override
    {
        QMutexLocker lock(&m_mutex);
        m_transients << QStringLiteral("%1 (%2 s)").arg(text).arg(seconds);
    }

    QStringList transientMessages() const
    {
        QMutexLocker lock(&m_mutex);
        return m_transients;
    }

    // The answer to the next two-button question (none: closed without a button).
    void scriptTwoButtons(std::optional<bool> answer)
    {
        QMutexLocker lock(&m_mutex);
        m_twoButtonAnswers.append(answer);
    }

    std::optional<bool> askTwoButtons(const QString &heading, const QString &text, const QString &acceptButton,
                                      const QString &otherButton) override
    {
        QMutexLocker lock(&m_mutex);
        m_twoButtonQuestions << heading + QStringLiteral(": ") + text + QStringLiteral(" [") + acceptButton
                + QStringLiteral("|") + otherButton + QStringLiteral("]");
        return m_twoButtonAnswers.isEmpty() ? std::nullopt : m_twoButtonAnswers.takeFirst();
    }

    // The two-button questions asked, as "heading: text [accept|other]".
    QStringList twoButtonQuestions() const
    {
        QMutexLocker lock(&m_mutex);
        return m_twoButtonQuestions;
    }

    // The answer to the next Yes/No question (none: closed without a button).
    void scriptYesNo(std::optional<bool> answer)
    {
        QMutexLocker lock(&m_mutex);
        m_yesNoAnswers.append(answer);
    }

    std::optional<bool> askYesNo(const QString &title, const QString &text) override
    {
        QMutexLocker lock(&m_mutex);
        m_yesNoQuestions << title + QStringLiteral(": ") + text;
        return m_yesNoAnswers.isEmpty() ? std::nullopt : m_yesNoAnswers.takeFirst();
    }

    // The Yes/No questions asked, as "title: text".
    QStringList yesNoQuestions() const
    {
        QMutexLocker lock(&m_mutex);
        return m_yesNoQuestions;
    }

    // The answers to the next Ok/Cancel questions (true: Ok; none: closed without a button).
    void scriptOkCancel(std::optional<bool> answer)
    {
        QMutexLocker lock(&m_mutex);
        m_okCancelAnswers.append(answer);
    }

    std::optional<bool> askOkCancel(const QString &title, const QString &text) override
    {
        QMutexLocker lock(&m_mutex);
        m_okCancelQuestions << title + QStringLiteral(": ") + text;
        return m_okCancelAnswers.isEmpty() ? std::nullopt : m_okCancelAnswers.takeFirst();
    }

    // The Ok/Cancel questions asked, as "title: text".
    QStringList okCancelQuestions() const
    {
        QMutexLocker lock(&m_mutex);
        return m_okCancelQuestions;
    }

    // Information messages are recorded as "title: text".
    void tellInformation(const QString &title, const QString &text) override
    {
        QMutexLocker lock(&m_mutex);
        m_informations << title + QStringLiteral(": ") + text;
    }

    QStringList informations() const
    {
        QMutexLocker lock(&m_mutex);
        return m_informations;
    }

    // The answer to the next Yes/No question over a window (none: closed without a button).
    void scriptQuestion(std::optional<bool> answer)
    {
        QMutexLocker lock(&m_mutex);
        m_questionAnswers.append(answer);
    }

    std::optional<bool> askQuestion(const QString &title, const QString &text, QWidget *) override
    {
        QMutexLocker lock(&m_mutex);
        m_questionsAsked << title + QStringLiteral(": ") + text;
        return m_questionAnswers.isEmpty() ? std::nullopt : m_questionAnswers.takeFirst();
    }

    // The questions over a window asked, as "title: text".
    QStringList questionsAsked() const
    {
        QMutexLocker lock(&m_mutex);
        return m_questionsAsked;
    }

    // The answer to the next Abort/Retry/Ignore question (none: closed without a button).
    void scriptProblem(std::optional<ProblemAnswer> answer)
    {
        QMutexLocker lock(&m_mutex);
        m_problemAnswers.append(answer);
    }

    // The answer to every Abort/Retry/Ignore question with this text, before the queued ones.
    void scriptProblemFor(const QString &text, ProblemAnswer answer)
    {
        QMutexLocker lock(&m_mutex);
        m_problemAnswersByText.insert(text, answer);
    }

    std::optional<ProblemAnswer> askAbortRetryIgnore(const QString &title, const QString &text) override
    {
        QMutexLocker lock(&m_mutex);
        m_problemQuestions << title + QStringLiteral(": ") + text;
        if (const auto byText = m_problemAnswersByText.constFind(text); byText != m_problemAnswersByText.constEnd())
            return *byText;
        return m_problemAnswers.isEmpty() ? std::nullopt : m_problemAnswers.takeFirst();
    }

    // The Abort/Retry/Ignore questions asked, as "title: text".
    QStringList problemQuestions() const
    {
        QMutexLocker lock(&m_mutex);
        return m_problemQuestions;
    }

    // The answer to the next catalog chooser (none: cancelled).
    void scriptCatalogFolder(std::optional<CatalogFolderChoice> answer)
    {
        QMutexLocker lock(&m_mutex);
        m_catalogAnswers.append(answer);
    }

    std::optional<CatalogFolderChoice> askCatalogFolder(const QString &title, const DbID &preselect) override
    {
        QMutexLocker lock(&m_mutex);
        m_catalogQuestions << QStringLiteral("%1: %2/%3").arg(title).arg(preselect.database()).arg(preselect.id());
        return m_catalogAnswers.isEmpty() ? std::nullopt : m_catalogAnswers.takeFirst();
    }

    // The catalog choosers shown, as "title: catalog/folder" of the preselected folder.
    QStringList catalogQuestions() const
    {
        QMutexLocker lock(&m_mutex);
        return m_catalogQuestions;
    }

    // Information boxes are recorded as "heading: text [key]".
    void tellInformationBox(const QString &heading, const QString &text, const QString &key, QWidget *) override
    {
        QMutexLocker lock(&m_mutex);
        m_informationBoxes << QStringLiteral("%1: %2 [%3]").arg(heading, text, key);
    }

    QStringList informationBoxes() const
    {
        QMutexLocker lock(&m_mutex);
        return m_informationBoxes;
    }

private:
    Prompter *m_previous;
    QList<std::optional<CatalogFolderChoice>> m_catalogAnswers;
    QStringList m_catalogQuestions;
    QStringList m_informationBoxes;
    QList<std::optional<bool>> m_okCancelAnswers;
    QStringList m_okCancelQuestions;
    QStringList m_informations;
    QList<std::optional<bool>> m_questionAnswers;
    QStringList m_questionsAsked;
    mutable QMutex m_mutex;
    QList<std::optional<CopyState>> m_answers;
    QStringList m_questions;
    QStringList m_criticals;
    QList<std::optional<SettingsLocation>> m_locations;
    QList<SettingsLocation> m_proposals;
    QStringList m_folders;
    QStringList m_folderQuestions;
    QStringList m_warnings;
    QStringList m_transients;
    QList<std::optional<bool>> m_twoButtonAnswers;
    QStringList m_twoButtonQuestions;
    QList<std::optional<bool>> m_yesNoAnswers;
    QStringList m_yesNoQuestions;
    QList<std::optional<ProblemAnswer>> m_problemAnswers;
    QHash<QString, ProblemAnswer> m_problemAnswersByText;
    QStringList m_problemQuestions;
};

} // namespace lumoratest
