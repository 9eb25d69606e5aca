/*
 * Turns the answer into paragraphs of text runs in one forward pass. read() hands an answer
 * without "<" to readPlain(); otherwise it goes from tag to tag, decodes the text between them and
 * passes it to a NoticeBuilder. Tags add no text: they end a paragraph, switch the current link,
 * hide a stretch or are ignored. The builder holds the state that outlasts a tag, namely the open
 * paragraph, the link, a space still owed and the character count, and take() must be the last
 * call on it.
 */
#include "UpdateNotice.h"

#include <QHash>

namespace {

using UpdateNotice::Notice;
using UpdateNotice::Paragraph;
using UpdateNotice::Run;

// Tags that end a paragraph where they open or close.
bool breaksParagraph(const QString &tag)
{
    // The names are in lower case and compared exactly, so the caller has to lower the tag name
    // first, as read() does.
    static const QStringList kBlocks = {QStringLiteral("p"),     QStringLiteral("div"),   QStringLiteral("br"),
                                        QStringLiteral("li"),    QStringLiteral("tr"),    QStringLiteral("ul"),
                                        QStringLiteral("ol"),    QStringLiteral("table"), QStringLiteral("hr"),
                                        QStringLiteral("h1"),    QStringLiteral("h2"),    QStringLiteral("h3"),
                                        QStringLiteral("h4"),    QStringLiteral("h5"),    QStringLiteral("h6"),
                                        QStringLiteral("pre"),   QStringLiteral("blockquote"), QStringLiteral("dt"),
                                        QStringLiteral("dd"),    QStringLiteral("section"), QStringLiteral("body")};
    return kBlocks.contains(tag);
}

// Tags whose content is not text to show; skipped up to their closing tag.
bool hidesContent(const QString &tag)
{
    return tag == QLatin1String("script") || tag == QLatin1String("style") || tag == QLatin1String("head")
        || tag == QLatin1String("title") || tag == QLatin1String("template");
}

// The entity at the "&" at, decoded, with the characters it takes; the "&" alone when it is none
// of the known kinds.
QString decodeEntity(QStringView text, qsizetype at, qsizetype &taken)
{
    // Lookup is case-sensitive, so "&AMP;" is not found and stays in the text as written.
    static const QHash<QString, QString> kNamed = {
            {QStringLiteral("amp"), QStringLiteral("&")},   {QStringLiteral("lt"), QStringLiteral("<")},
            {QStringLiteral("gt"), QStringLiteral(">")},    {QStringLiteral("quot"), QStringLiteral("\"")},
            {QStringLiteral("apos"), QStringLiteral("'")},  {QStringLiteral("nbsp"), QString(QChar(0xA0))},
            {QStringLiteral("copy"), QString(QChar(0xA9))}, {QStringLiteral("reg"), QString(QChar(0xAE))},
            {QStringLiteral("hellip"), QString(QChar(0x2026))}, {QStringLiteral("ndash"), QString(QChar(0x2013))},
            {QStringLiteral("mdash"), QString(QChar(0x2014))}};
    // Until a whole entity is recognised only the "&" counts as read, so the caller goes on with
    // the next character as ordinary text.
    taken = 1;
    const qsizetype end = text.indexOf(u';', at + 1);
    // At most 11 characters may stand between "&" and ";". In "&#x1F600;" the distance is 8, which
    // passes; a ";" far away in the sentence does not make an entity of a plain "&".
    if (end < 0 || end - at > 12)
        return QStringLiteral("&");
    const QStringView name = text.mid(at + 1, end - at - 1);
    if (name.startsWith(u'#')) {
        bool ok = false;
        // For "&#x41;" the name is "#x41", so "41" is read in base 16 and gives 65, "A"; "&#65;"
        // gives the same through base 10. Missing digits or a number too large for uint clear ok,
        // and the "&" stays as text.
        const uint code = name.size() > 1 && (name[1] == u'x' || name[1] == u'X') ? name.mid(2).toUInt(&ok, 16)
                                                                                     : name.mid(1).toUInt(&ok, 10);
        if (!ok)
            return QStringLiteral("&");
        // Set before the range check, so a refused number is swallowed whole: "&#10;" takes 5
        // characters and adds nothing.
        taken = end - at + 1;
        // Controls and what is no character stay out of the text.
        if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) || (code < 0x20 && code != u'\t'))
            return QString();
        // A code above 0xFFFF becomes two QChars here, so the result can be longer than one.
        return QString::fromUcs4(reinterpret_cast<const char32_t *>(&code), 1);
    }
    const auto found = kNamed.constFind(name.toString());
    if (found == kNamed.constEnd())
        return QStringLiteral("&");
    taken = end - at + 1;
    return *found;
}

QString decodeEntities(QStringView text)
{
    QString decoded;
    decoded.reserve(text.size());
    for (qsizetype at = 0; at < text.size();) {
        // What was decoded is not looked at again: "&amp;lt;" takes 5 characters for "&", then
        // copies "lt;", and ends as the text "&lt;" rather than "<".
        if (text[at] == u'&') {
            qsizetype taken = 1;
            decoded += decodeEntity(text, at, taken);
            at += taken;
        } else {
            decoded += text[at++];
        }
    }
    return decoded;
}

// The value of the attribute in a tag's text (after its name), decoded; empty when absent.
QString attribute(QStringView tag, QLatin1StringView name)
{
    // Each round reads one name and its value, if it has one. Stepping over whole values keeps a
    // "href=" inside another attribute's quotes from being taken for the attribute itself.
    for (qsizetype at = 0; at < tag.size();) {
        while (at < tag.size() && (tag[at].isSpace() || tag[at] == u'/'))
            ++at;
        const qsizetype nameStart = at;
        while (at < tag.size() && !tag[at].isSpace() && tag[at] != u'=' && tag[at] != u'/')
            ++at;
        const QStringView key = tag.mid(nameStart, at - nameStart);
        while (at < tag.size() && tag[at].isSpace())
            ++at;
        QStringView value;
        if (at < tag.size() && tag[at] == u'=') {
            ++at;
            while (at < tag.size() && tag[at].isSpace())
                ++at;
            if (at < tag.size() && (tag[at] == u'"' || tag[at] == u'\'')) {
                const QChar quote = tag[at++];
                const qsizetype end = tag.indexOf(quote, at);
                // Without a closing quote the value runs to the end of the tag; at then lies one
                // past the size, which ends the loop.
                const qsizetype stop = end < 0 ? tag.size() : end;
                value = tag.mid(at, stop - at);
                at = stop + 1;
            } else {
                const qsizetype valueStart = at;
                // Only white space ends an unquoted value. A "/" belongs to it, so href=x/y gives
                // "x/y".
                while (at < tag.size() && !tag[at].isSpace())
                    ++at;
                value = tag.mid(valueStart, at - valueStart);
            }
        }
        // The first attribute of that name decides. One without a value gives an empty string,
        // just as an absent one does.
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return decodeEntities(value).trimmed();
        if (key.isEmpty())
            ++at;
    }
    return {};
}

// Builds the notice run by run, folding white space and capping the characters.
class NoticeBuilder
{
public:
    // White space is not written when met but remembered, and written as one space before the next
    // visible character. Thus " a \n b " becomes "a b", and since the flag outlives the call, "a
    // <b> b" also gets a single space. With foldSpace false, inner spaces and tabs stay as they
    // are.
    void addText(QStringView text, bool foldSpace)
    {
        for (const QChar c : text) {
            if (m_full)
                return;
            // A no-break space stays, as a plain one.
            if (foldSpace && c.isSpace() && c != QChar(0xA0)) {
                m_pendingSpace = true;
                continue;
            }
            if (c.category() == QChar::Other_Control && c != u'\t')
                continue;
            if (m_pendingSpace && !m_paragraph.isEmpty())
                append(QStringLiteral(" "));
            m_pendingSpace = false;
            append(QString(c == QChar(0xA0) ? QChar(u' ') : c));
        }
    }
    // Text added from now on carries this link; an empty one returns to plain text. The link is
    // not reset by endParagraph(), so a link that spans a break goes on in the next paragraph.
    void setLink(const QUrl &link)
    {
        if (link == m_link)
            return;
        // A space owed from before belongs to the old run. In "see <a>x</a>" it goes to "see " and
        // the link covers just "x".
        if (m_pendingSpace && !m_paragraph.isEmpty()) {
            append(QStringLiteral(" "));
            m_pendingSpace = false;
        }
        m_link = link;
    }
    void endParagraph()
    {
        // A space at the end of a paragraph is dropped, so it cannot lead the next one. Empty
        // paragraphs are not stored either, which lets neighbouring block tags and blank lines
        // leave no gaps.
        m_pendingSpace = false;
        if (m_paragraph.isEmpty())
            return;
        m_notice.paragraphs << m_paragraph;
        m_paragraph.clear();
    }
    bool full() const { return m_full; }
    Notice take()
    {
        // The last paragraph may have no tag or line end after it, so it is closed here. The
        // notice is moved out, which leaves the builder used up.
        endParagraph();
        return std::move(m_notice);
    }

private:
    void append(const QString &text)
    {
        // Checked before adding, so a text of exactly 20000 characters gets no mark; the mark
        // appears when more is to be written, and is not counted.
        if (m_characters >= UpdateNotice::kMaxCharacters) {
            m_full = true;
            // The mark must not become part of a link, so after a link run it gets a plain run of
            // its own.
            if (m_paragraph.isEmpty() || !m_paragraph.last().link.isEmpty())
                m_paragraph << Run{QString(QChar(0x2026)), {}};
            else
                m_paragraph.last().text += QChar(0x2026);
            return;
        }
        m_characters += text.size();
        // Text arrives here character by character; joining it to a run with the same link keeps
        // one run per stretch, also across tags such as "<b>" that change no link.
        if (!m_paragraph.isEmpty() && m_paragraph.last().link == m_link)
            m_paragraph.last().text += text;
        else
            m_paragraph << Run{text, m_link};
    }

    Notice m_notice;
    Paragraph m_paragraph;
    QUrl m_link;
    // Counts over all paragraphs, written spaces included but not the breaks between paragraphs.
    qsizetype m_characters = 0;
    bool m_pendingSpace = false;
    bool m_full = false;
};

// The end of the tag that opens at the "<" at (the index of its ">"); quoted values may hold ">".
qsizetype tagEnd(QStringView text, qsizetype at)
{
    // Null outside quotes. Just the quote that opened a value closes it, so the apostrophe in
    // title="it's > that" changes nothing and the ">" is passed over.
    QChar quote;
    for (qsizetype i = at + 1; i < text.size(); ++i) {
        const QChar c = text[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u'>') {
            return i;
        }
    }
    return -1;
}

// Entities are not decoded here, so "&amp;" shows as written. Trimming also removes the "\r" of a
// "\r\n" line end.
Notice readPlain(QStringView answer)
{
    NoticeBuilder builder;
    for (const QStringView line : answer.split(u'\n')) {
        builder.addText(line.trimmed(), false);
        builder.endParagraph();
    }
    return builder.take();
}

} // namespace

// Link addresses are left out; just the runs' texts appear.
QString UpdateNotice::Notice::plainText() const
{
    QStringList lines;
    for (const Paragraph &paragraph : paragraphs) {
        QString line;
        for (const Run &run : paragraph)
            line += run.text;
        lines << line;
    }
    return lines.join(u'\n');
}

UpdateNotice::Notice UpdateNotice::read(const QString &answer)
{
    const QStringView text(answer);
    if (!text.contains(u'<'))
        return readPlain(text);
    NoticeBuilder builder;
    qsizetype at = 0;
    // Each branch below moves at past what it read or leaves the loop, so the pass always ends,
    // and it stops early once the builder is full.
    while (at < text.size() && !builder.full()) {
        const qsizetype open = text.indexOf(u'<', at);
        const qsizetype textEnd = open < 0 ? text.size() : open;
        // Tags are searched for in the raw answer and entities decoded afterwards, so a "<" that
        // comes from "&lt;" is shown and cannot open a tag.
        if (textEnd > at)
            builder.addText(decodeEntities(text.mid(at, textEnd - at)), true);
        if (open < 0)
            break;
        // As in a browser, a "<" that no name, "/" or "!" follows is text.
        const QChar after = open + 1 < text.size() ? text[open + 1] : QChar();
        if (!after.isLetter() && after != u'/' && after != u'!') {
            builder.addText(u"<", true);
            at = open + 1;
            continue;
        }
        // Comments come before the tagEnd() call because they may hold ">" or a lone quote. One
        // that is never closed hides the rest of the answer.
        if (text.mid(open, 4) == QLatin1String("<!--")) {
            const qsizetype close = text.indexOf(QLatin1String("-->"), open + 4);
            at = close < 0 ? text.size() : close + 3;
            continue;
        }
        const qsizetype close = tagEnd(text, open);
        // An unfinished tag ends the reading: the rest is dropped, the text before it is already
        // in the builder.
        if (close < 0)
            break;
        QStringView tag = text.mid(open + 1, close - open - 1);
        const bool closing = tag.startsWith(u'/');
        if (closing)
            tag = tag.mid(1);
        // Digits belong to the name because of "h1" to "h6". For "<br/>" the name is "br"; for
        // "<!DOCTYPE html>" it is empty and the tag is ignored.
        qsizetype nameEnd = 0;
        while (nameEnd < tag.size() && tag[nameEnd].isLetterOrNumber())
            ++nameEnd;
        const QString name = tag.left(nameEnd).toString().toLower();
        at = close + 1;
        if (name.isEmpty())
            continue;
        // The content is skipped unparsed, so a "<" in a script opens no tag. If the closing tag
        // is missing, everything after is dropped.
        if (!closing && hidesContent(name)) {
            // Up to the closing tag of the same name, whatever stands between.
            const qsizetype end = text.indexOf(QStringLiteral("</") + name, at, Qt::CaseInsensitive);
            const qsizetype endClose = end < 0 ? -1 : text.indexOf(u'>', end);
            at = endClose < 0 ? text.size() : endClose + 1;
            continue;
        }
        // Opening and closing tags act alike: in "<p>a</p>" the first finds nothing to end and the
        // second ends "a".
        if (breaksParagraph(name)) {
            builder.endParagraph();
        } else if (name == QLatin1String("a")) {
            // Stays empty for "</a>" and for an address that is refused, such as a relative one or
            // "mailto:". setLink() then ends the link in force, and the text inside still shows,
            // as plain text.
            QUrl link;
            if (!closing) {
                const QUrl href(attribute(tag.mid(nameEnd), QLatin1StringView("href")), QUrl::StrictMode);
                if (href.isValid() && !href.host().isEmpty()
                    && (href.scheme() == QLatin1String("http") || href.scheme() == QLatin1String("https")))
                    link = href;
            }
            builder.setLink(link);
        }
    }
    return builder.take();
}
