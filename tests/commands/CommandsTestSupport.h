#pragma once

// Helpers of the command stack tests: a recorder in place of the HUD's message labels, and
// commands whose answers a test scripts.

#include "Commander.h"
#include "CommanderNeighbours.h"
#include "MUndoCommand.h"
#include "MUndoStack.h"

#include <QFont>
#include <QMap>
#include <QStringList>

namespace commandstest {

// Installs message labels that record what they are asked to show ("small: text" and
// "large: text") and where they are placed, for the object's lifetime.
class MessageLabels
{
public:
    MessageLabels()
    {
        CommanderNeighbours::installed().makeMessageWidget = [this](const QFont &font,
                                                                    TransientMessageWidget::Place place) {
            const bool large = place == TransientMessageWidget::Place::Centre;
            m_fonts << QStringLiteral("%1 %2 %3").arg(large ? "large" : "small", font.family()).arg(font.pointSize());
            return std::unique_ptr<TransientMessageWidget>(new Label(*this, large ? "large" : "small"));
        };
        Commander::the()->createMessageWidgets();
    }
    ~MessageLabels()
    {
        CommanderNeighbours::installed().makeMessageWidget = nullptr;
        Commander::the()->createMessageWidgets();
    }
    MessageLabels(const MessageLabels &) = delete;
    MessageLabels &operator=(const MessageLabels &) = delete;

    // What was shown, and placed, since the last call.
    QStringList take() { return std::exchange(m_shown, QStringList()); }
    QStringList fonts() const { return m_fonts; }

private:
    class Label : public TransientMessageWidget
    {
    public:
        Label(MessageLabels &owner, const char *name) : m_owner(owner), m_name(QString::fromLatin1(name)) {}
        void showMessage(const QString &text, double seconds) override
        {
            m_owner.m_shown << QStringLiteral("%1: %2 (%3 s)").arg(m_name, text).arg(seconds);
        }
        void placeOver(QObject *host) override
        {
            m_owner.m_shown << QStringLiteral("%1 over %2").arg(m_name, host ? host->objectName() : QStringLiteral("nothing"));
        }

    private:
        MessageLabels &m_owner;
        QString m_name;
    };

    QStringList m_shown;
    QStringList m_fonts;
};

// What the scripted commands did, and the answers they give: a "redo X" or "undo X" answer
// list is used up first, true after it.
class Script
{
public:
    QStringList calls;
    QMap<QString, QList<bool>> answers;

    bool answer(const QString &call)
    {
        calls << call;
        auto found = answers.find(call);
        if (found == answers.end() || found->isEmpty())
            return true;
        return found->takeFirst();
    }
};

// A command that records its calls and deletion; commands of id 1 merge by joining texts.
class ScriptedCommand : public MUndoCommand
{
public:
    ScriptedCommand(Script &script, const QString &text, int id = -1, MUndoCommand *parent = nullptr)
        : MUndoCommand(text, parent), m_script(script), m_id(id)
    {
    }
    ~ScriptedCommand() override { m_script.calls << QStringLiteral("delete ") + text(); }
    bool redo() override { return m_script.answer(QStringLiteral("redo ") + text()); }
    bool undo() override { return m_script.answer(QStringLiteral("undo ") + text()); }
    int id() const override { return m_id; }
    bool mergeWith(const MUndoCommand *newer) override
    {
        if (!dynamic_cast<const ScriptedCommand *>(newer))
            return false;
        m_script.calls << QStringLiteral("merge %1 into %2").arg(newer->text(), text());
        setText(text() + u'+' + newer->text());
        return true;
    }

private:
    Script &m_script;
    int m_id;
};

// The six signals that this stack and Qt's share, in the order they came, as "index 1" or
// "undoText A".
template <typename Stack>
void recordSharedSignals(Stack &stack, QStringList &log)
{
    auto flag = [](bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); };
    QObject::connect(&stack, &Stack::indexChanged, &stack, [&log](int v) { log << QStringLiteral("index %1").arg(v); });
    QObject::connect(&stack, &Stack::cleanChanged, &stack, [&log, flag](bool v) { log << QStringLiteral("clean ") + flag(v); });
    QObject::connect(&stack, &Stack::canUndoChanged, &stack,
                     [&log, flag](bool v) { log << QStringLiteral("canUndo ") + flag(v); });
    QObject::connect(&stack, &Stack::canRedoChanged, &stack,
                     [&log, flag](bool v) { log << QStringLiteral("canRedo ") + flag(v); });
    QObject::connect(&stack, &Stack::undoTextChanged, &stack,
                     [&log](const QString &v) { log << QStringLiteral("undoText ") + v; });
    QObject::connect(&stack, &Stack::redoTextChanged, &stack,
                     [&log](const QString &v) { log << QStringLiteral("redoText ") + v; });
}

// All the stack's signals, the failures as "undoFailed A".
inline void recordSignals(MUndoStack &stack, QStringList &log)
{
    recordSharedSignals(stack, log);
    QObject::connect(&stack, &MUndoStack::undoFailed, &stack,
                     [&log](const MUndoCommand *c) { log << QStringLiteral("undoFailed ") + c->text(); });
    QObject::connect(&stack, &MUndoStack::redoFailed, &stack,
                     [&log](const MUndoCommand *c) { log << QStringLiteral("redoFailed ") + c->text(); });
}

} // namespace commandstest
