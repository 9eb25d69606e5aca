/*
 * Builds the entry's text: "Undo" and "Rename" give "Undo Rename", an empty text gives "Undo".
 */
#include "MUndoAction.h"

MUndoAction::MUndoAction(const QString &prefix, QObject *parent) : QAction(parent), m_prefix(prefix) {}

void MUndoAction::setPrefixedText(const QString &text)
{
    if (m_prefix.isEmpty() || text.isEmpty())
        setText(m_prefix + text);
    else
        setText(m_prefix + u' ' + text);
}
