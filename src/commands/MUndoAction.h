#pragma once

#include <QAction>
#include <QString>

// An Undo or Redo menu action whose text is a fixed prefix followed by the text of the command
// it would undo or redo.
class MUndoAction : public QAction
{
    Q_OBJECT

public:
    MUndoAction(const QString &prefix, QObject *parent);

    // "Undo" or "Redo": the entry's name whatever step it names.
    QString prefix() const { return m_prefix; }

public slots:
    // The prefix, a blank when both are non-empty, then the text.
    void setPrefixedText(const QString &text);

private:
    QString m_prefix;
};
