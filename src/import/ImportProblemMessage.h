#pragma once

#include <QString>

// A question about a file the import cannot place, asked from the task that met the problem: a
// critical box with Abort, Retry (the default) and Ignore, answered by the installed prompter.
//
// On a scheduler worker the question goes to the GUI thread through the asset hub, and the worker
// waits on a wait list of the question's own, giving its thread slot to a replacement so that
// other work of its resource goes on meanwhile. On any other thread (the GUI thread) the prompter
// is asked directly. A box closed without a button, a prompter without an answer (headless,
// unscripted) and a question that can no longer be shown (the program is closing) all answer
// Abort: a lasting failure must not keep an import retrying for ever.
class ImportProblemMessage
{
public:
    enum Answer { Retry = 1, Ignore = 2, Abort = 3 };

    void setTitle(const QString &title) { m_title = title; }
    void setMessage(const QString &message) { m_message = message; }

    // Asks and waits for the answer. Each call is its own question with its own answer.
    int exec();

private:
    QString m_title;
    QString m_message;
};
