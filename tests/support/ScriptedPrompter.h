#pragma once

#include "Prompter.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QStringList>

#include <optional>

namespace lumoratest {

// One kind of question: the answers scripted for it, taken in order, and the questions asked.
// No scripted answer left is no answer (like a dialog closed without a button).
template <typename Answer>
struct ScriptedQuestions
{
    QList<std::optional<Answer>> answers;
    QStringList asked;

    std::optional<Answer> ask(const QString &question)
    {
        asked << question;
        return answers.isEmpty() ? std::nullopt : answers.takeFirst();
    }
};

// A prompter that answers from a script and records the questions; installed for the object's
// lifetime. An unscripted question gets no answer (like a dialog closed without a button).
class ScriptedPrompter : public Prompter
{
public:
    ScriptedPrompter() : m_previous(Prompter::install(this)) {}
    ~ScriptedPrompter() override { Prompter::install(m_previous); }

    void script(std::optional<CopyState> answer) { scriptAnswer(m_replaceFile, answer); }

    std::optional<CopyState> askReplaceFile(const QString &fileText, QWidget *) override
    {
        QMutexLocker lock(&m_mutex);
        return m_replaceFile.ask(fileText);
    }

    QStringList questions() const { return asked(m_replaceFile); }

    // Critical messages are recorded as "title: text".
    void tellCritical(const QString &title, const QString &text) override { record(m_criticals, title, text); }
    QStringList criticals() const { return recorded(m_criticals); }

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
    void scriptFolder(const QString &folder) { scriptAnswer(m_folders, std::optional<QString>(folder)); }

    QString askExistingFolder(const QString &caption, const QString &startFolder, QWidget *) override
    {
        QMutexLocker lock(&m_mutex);
        return m_folders.ask(caption + QStringLiteral(": ") + startFolder).value_or(QString());
    }

    // The folder choosers asked, as "caption: start folder".
    QStringList folderQuestions() const { return asked(m_folders); }

    // The answer to the next file chooser: the files, and the filter the user ends on (empty:
    // the preselected one stays); no files is a cancel.
    void scriptFiles(const QStringList &files, const QString &filter = QString())
    {
        scriptAnswer(m_files, std::optional<QPair<QStringList, QString>>(qMakePair(files, filter)));
    }

    QStringList askOpenFiles(const QString &caption, const QString &startFolder, const QString &filters,
                             QString &selectedFilter, QWidget *) override
    {
        QMutexLocker lock(&m_mutex);
        const auto answer = m_files.ask(caption + QStringLiteral(": ") + startFolder + QStringLiteral(" [") +
                                        selectedFilter + QStringLiteral("] ") + filters);
        if (!answer || answer->first.isEmpty())
            return {};
        if (!answer->second.isEmpty())
            selectedFilter = answer->second;
        return answer->first;
    }

    // The file choosers asked, as "caption: start folder [preselected filter] filters".
    QStringList fileQuestions() const { return asked(m_files); }

    // The answer to the next save chooser: the name (empty: cancelled).
    void scriptSaveFile(const QString &file) { scriptAnswer(m_saveFiles, std::optional<QString>(file)); }
    QString askSaveFile(const QString &caption, const QString &startFolder, const QString &filters,
                        QString &selectedFilter, QWidget *) override
    {
        QMutexLocker lock(&m_mutex);
        return m_saveFiles
                .ask(caption + QStringLiteral(": ") + startFolder + QStringLiteral(" [") + selectedFilter +
                     QStringLiteral("] ") + filters)
                .value_or(QString());
    }
    // The save choosers asked, as the file choosers are.
    QStringList saveFileQuestions() const { return asked(m_saveFiles); }

    // Warnings are recorded as "title: text".
    void tellWarning(const QString &title, const QString &text) override { record(m_warnings, title, text); }
    QStringList warnings() const { return recorded(m_warnings); }

    // Transient messages are recorded as "text (seconds s)".
    void showTransientMessage(const QString &text, double seconds) override
    {
        QMutexLocker lock(&m_mutex);
        m_transients << QStringLiteral("%1 (%2 s)").arg(text).arg(seconds);
    }

    QStringList transientMessages() const { return recorded(m_transients); }

    // Warnings with details are recorded as "title: text" followed by a line break and the
    // details.
    void showDetailedWarning(const QString &title, const QString &text, const QString &details) override
    {
        record(m_detailedWarnings, title, text + u'\n' + details);
    }
    QStringList detailedWarnings() const { return recorded(m_detailedWarnings); }

    // The answer to the next two-button question (none: closed without a button).
    void scriptTwoButtons(std::optional<bool> answer) { scriptAnswer(m_twoButtons, answer); }

    std::optional<bool> askTwoButtons(const QString &heading, const QString &text, const QString &acceptButton,
                                      const QString &otherButton) override
    {
        QMutexLocker lock(&m_mutex);
        return m_twoButtons.ask(heading + QStringLiteral(": ") + text + QStringLiteral(" [") + acceptButton
                                + QStringLiteral("|") + otherButton + QStringLiteral("]"));
    }

    // The two-button questions asked, as "heading: text [accept|other]".
    QStringList twoButtonQuestions() const { return asked(m_twoButtons); }

    // The answer to the next Yes/No question (none: closed without a button).
    void scriptYesNo(std::optional<bool> answer) { scriptAnswer(m_yesNo, answer); }

    std::optional<bool> askYesNo(const QString &title, const QString &text) override
    {
        return askTitled(m_yesNo, title, text);
    }

    // The Yes/No questions asked, as "title: text".
    QStringList yesNoQuestions() const { return asked(m_yesNo); }

    // The answers to the next Ok/Cancel questions (true: Ok; none: closed without a button).
    void scriptOkCancel(std::optional<bool> answer) { scriptAnswer(m_okCancel, answer); }

    std::optional<bool> askOkCancel(const QString &title, const QString &text) override
    {
        return askTitled(m_okCancel, title, text);
    }

    // The Ok/Cancel questions asked, as "title: text".
    QStringList okCancelQuestions() const { return asked(m_okCancel); }

    // The answers to the next questions about work that cannot be undone (true: the named
    // button; none: closed without a button).
    void scriptDestructive(std::optional<bool> answer) { scriptAnswer(m_destructive, answer); }

    std::optional<bool> askDestructive(const QString &title, const QString &text, const QString &informativeText,
                                       const QString &acceptButton) override
    {
        return askTitled(m_destructive, title,
                         text + u'\n' + informativeText + QStringLiteral(" [") + acceptButton + QStringLiteral("|Cancel]"));
    }

    // Those questions asked, as "title: text" + line break + "informative text [button|Cancel]".
    QStringList destructiveQuestions() const { return asked(m_destructive); }

    // Information messages are recorded as "title: text".
    void tellInformation(const QString &title, const QString &text) override { record(m_informations, title, text); }
    QStringList informations() const { return recorded(m_informations); }

    // Reports are recorded as "title: summary", "warning title: summary" for one of problems,
    // with their details apart.
    void tellReport(const QString &title, const QString &summary, const QString &details, bool warning) override
    {
        record(m_reports, (warning ? QStringLiteral("warning ") : QString()) + title, summary);
        QMutexLocker lock(&m_mutex);
        m_reportDetails << details;
    }
    QStringList reports() const { return recorded(m_reports); }
    QStringList reportDetails() const { return recorded(m_reportDetails); }

    // The answer to the next Yes/No question over a window (none: closed without a button).
    void scriptQuestion(std::optional<bool> answer) { scriptAnswer(m_overWindow, answer); }

    std::optional<bool> askQuestion(const QString &title, const QString &text, QWidget *) override
    {
        return askTitled(m_overWindow, title, text);
    }

    // The questions over a window asked, as "title: text".
    QStringList questionsAsked() const { return asked(m_overWindow); }

    // The answer to the next Abort/Retry/Ignore question (none: closed without a button).
    void scriptProblem(std::optional<ProblemAnswer> answer) { scriptAnswer(m_problems, answer); }

    // The answer to every Abort/Retry/Ignore question with this text, before the queued ones.
    void scriptProblemFor(const QString &text, ProblemAnswer answer)
    {
        QMutexLocker lock(&m_mutex);
        m_problemAnswersByText.insert(text, answer);
    }

    std::optional<ProblemAnswer> askAbortRetryIgnore(const QString &title, const QString &text) override
    {
        QMutexLocker lock(&m_mutex);
        if (const auto byText = m_problemAnswersByText.constFind(text); byText != m_problemAnswersByText.constEnd()) {
            m_problems.asked << title + QStringLiteral(": ") + text;
            return *byText;
        }
        return m_problems.ask(title + QStringLiteral(": ") + text);
    }

    // The Abort/Retry/Ignore questions asked, as "title: text".
    QStringList problemQuestions() const { return asked(m_problems); }

    // The answer to the next one-line text question (none: cancelled).
    void scriptText(std::optional<QString> answer) { scriptAnswer(m_texts, answer); }

    std::optional<QString> askText(const QString &title, const QString &label, const QString &text,
                                   QWidget *) override
    {
        QMutexLocker lock(&m_mutex);
        return m_texts.ask(title + QStringLiteral(": ") + label + QStringLiteral(" [") + text + QStringLiteral("]"));
    }

    // The text questions asked, as "title: label [starting text]".
    QStringList textQuestions() const { return asked(m_texts); }

    // The answer to the next catalog chooser (none: cancelled).
    void scriptCatalogFolder(std::optional<CatalogFolderChoice> answer) { scriptAnswer(m_catalogFolders, answer); }

    std::optional<CatalogFolderChoice> askCatalogFolder(const QString &title, const DbID &preselect) override
    {
        QMutexLocker lock(&m_mutex);
        return m_catalogFolders.ask(QStringLiteral("%1: %2/%3").arg(title).arg(preselect.database()).arg(preselect.id()));
    }

    // The catalog choosers shown, as "title: catalog/folder" of the preselected folder.
    QStringList catalogQuestions() const { return asked(m_catalogFolders); }

    // Information boxes are recorded as "heading: text [key]".
    void tellInformationBox(const QString &heading, const QString &text, const QString &key, QWidget *) override
    {
        record(m_informationBoxes, heading, text + QStringLiteral(" [") + key + QStringLiteral("]"));
    }

    QStringList informationBoxes() const { return recorded(m_informationBoxes); }

    // The answer to the next remembered warning (none: cancelled); recorded as
    // "heading: text [key|accept]".
    void scriptRememberedWarning(std::optional<bool> answer) { scriptAnswer(m_rememberedWarnings, answer); }
    std::optional<bool> askRememberedWarning(const QString &heading, const QString &text, const QString &key,
                                             const QString &accept, QWidget *) override
    {
        QMutexLocker lock(&m_mutex);
        return m_rememberedWarnings.ask(heading + QStringLiteral(": ") + text + QStringLiteral(" [") + key
                                        + QStringLiteral("|") + accept + QStringLiteral("]"));
    }
    QStringList rememberedWarnings() const { return asked(m_rememberedWarnings); }

    // The answer to the next dual warning and the choice it leaves (none: cancelled, the choice
    // untouched); recorded as "heading: text [key|choice text|choice key|accept]".
    void scriptDualWarning(std::optional<bool> answer, bool choice)
    {
        QMutexLocker lock(&m_mutex);
        m_dualWarnings.answers.append(answer);
        m_dualChoices.append(choice);
    }
    std::optional<bool> askDualWarning(const QString &heading, const QString &text, const QString &key,
                                       const QString &choiceText, const QString &choiceKey, const QString &accept,
                                       bool &choice, QWidget *) override
    {
        QMutexLocker lock(&m_mutex);
        const std::optional<bool> answer = m_dualWarnings.ask(
            heading + QStringLiteral(": ") + text + QStringLiteral(" [") + key + QStringLiteral("|") + choiceText
            + QStringLiteral("|") + choiceKey + QStringLiteral("|") + accept + QStringLiteral("]"));
        const bool scripted = m_dualChoices.isEmpty() ? choice : m_dualChoices.takeFirst();
        if (answer)
            choice = scripted;
        return answer;
    }
    QStringList dualWarnings() const { return asked(m_dualWarnings); }

    // The answer to the next colour chooser (none: cancelled); recorded as the starting colour's
    // "#AARRGGBB".
    void scriptColor(std::optional<QColor> answer) { scriptAnswer(m_colors, answer); }
    std::optional<QColor> askColor(const QColor &initial, QWidget *) override
    {
        QMutexLocker lock(&m_mutex);
        return m_colors.ask(initial.name(QColor::HexArgb));
    }
    QStringList colorQuestions() const { return asked(m_colors); }

private:
    template <typename Answer>
    void scriptAnswer(ScriptedQuestions<Answer> &questions, std::optional<Answer> answer)
    {
        QMutexLocker lock(&m_mutex);
        questions.answers.append(answer);
    }

    template <typename Answer>
    std::optional<Answer> askTitled(ScriptedQuestions<Answer> &questions, const QString &title, const QString &text)
    {
        QMutexLocker lock(&m_mutex);
        return questions.ask(title + QStringLiteral(": ") + text);
    }

    template <typename Answer>
    QStringList asked(const ScriptedQuestions<Answer> &questions) const
    {
        QMutexLocker lock(&m_mutex);
        return questions.asked;
    }

    void record(QStringList &messages, const QString &title, const QString &text)
    {
        QMutexLocker lock(&m_mutex);
        messages << title + QStringLiteral(": ") + text;
    }

    QStringList recorded(const QStringList &messages) const
    {
        QMutexLocker lock(&m_mutex);
        return messages;
    }

    Prompter *m_previous;
    mutable QMutex m_mutex;
    ScriptedQuestions<CopyState> m_replaceFile;
    ScriptedQuestions<QString> m_folders;
    ScriptedQuestions<QPair<QStringList, QString>> m_files;
    ScriptedQuestions<QString> m_saveFiles;
    ScriptedQuestions<bool> m_twoButtons;
    ScriptedQuestions<bool> m_yesNo;
    ScriptedQuestions<bool> m_okCancel;
    ScriptedQuestions<bool> m_destructive;
    ScriptedQuestions<bool> m_overWindow;
    ScriptedQuestions<ProblemAnswer> m_problems;
    ScriptedQuestions<QString> m_texts;
    ScriptedQuestions<CatalogFolderChoice> m_catalogFolders;
    QHash<QString, ProblemAnswer> m_problemAnswersByText;
    QList<std::optional<SettingsLocation>> m_locations;
    QList<SettingsLocation> m_proposals;
    QStringList m_criticals;
    QStringList m_warnings;
    QStringList m_informations;
    QStringList m_reports;
    QStringList m_reportDetails;
    QStringList m_informationBoxes;
    ScriptedQuestions<bool> m_rememberedWarnings;
    ScriptedQuestions<bool> m_dualWarnings;
    QList<bool> m_dualChoices;
    ScriptedQuestions<QColor> m_colors;
    QStringList m_transients;
    QStringList m_detailedWarnings;
};

} // namespace lumoratest
