#pragma once

#include <QList>
#include <QString>
#include <QUrl>

// The update service's answer as the dialog shows it: paragraphs of text runs, a run being a link
// when the answer linked it to an http or https address. The answer is HTML from the network; it
// is read here in one pass by this program's own small reader, which keeps only the text, the
// paragraph and line breaks and the web links, so no markup of the server's can make the dialog
// slow (tables nested thousands deep) or run anything. Script, style and head contents and
// comments are dropped; entities of the common kinds are decoded; white space is folded as a
// browser folds it. An answer without any "<" is plain text, one paragraph a line. What is shown
// is capped (kMaxCharacters), the cut marked with "…".
namespace UpdateNotice {

inline constexpr qsizetype kMaxCharacters = 20000;

struct Run
{
    QString text;
    QUrl link; // empty: plain text

    bool operator==(const Run &other) const = default;
};
using Paragraph = QList<Run>;

struct Notice
{
    QList<Paragraph> paragraphs;

    bool isEmpty() const { return paragraphs.isEmpty(); }
    // The paragraphs' texts, joined by line breaks.
    QString plainText() const;
};

Notice read(const QString &answer);

} // namespace UpdateNotice
