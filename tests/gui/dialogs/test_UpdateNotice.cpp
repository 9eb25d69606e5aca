/*
 * Checks how an update answer, plain text or HTML, is reduced to paragraphs of text runs and web
 * links. A table of answers goes through UpdateNotice::read(), and layout() flattens each result
 * to one string, so that breaks and links can be compared at a glance. A second test feeds in very
 * deep and very long answers and looks at the plain text that remains.
 */
#include "UpdateNotice.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

namespace {

using UpdateNotice::Run;

// A paragraph's runs as "text" for plain ones and "[text](link)" for links, joined.
QString layout(const UpdateNotice::Notice &notice)
{
    // Two paragraphs come out as "one | two". A notice without paragraphs gives an empty string,
    // and so does one with a single empty paragraph.
    QStringList paragraphs;
    for (const UpdateNotice::Paragraph &paragraph : notice.paragraphs) {
        QString line;
        for (const Run &run : paragraph)
            line += run.link.isEmpty() ? run.text
                                       : QStringLiteral("[%1](%2)").arg(run.text, run.link.toString());
        paragraphs << line;
    }
    return paragraphs.join(QStringLiteral(" | "));
}

} // namespace

// What the dialog shows of an answer: text, paragraph breaks and web links only, as a browser
// would lay the text out; nothing of the markup otherwise, and nothing hidden.
TEST(UpdateNotice, KeepsTextBreaksAndWebLinksOnly)
{
    // In the row on controls the literal is split after "\x01" because a hex escape would
    // otherwise take the "c" as a further digit.
    const struct
    {
        const char *name;
        const char *answer;
        const char *shown;
    } cases[] = {
            {"empty", "", ""},
            {"white space only", "  \n\t ", ""},
            {"plain text keeps its lines", "Version 9.0 is out\n\nGet it now ", "Version 9.0 is out | Get it now"},
            {"inline markup goes, its text stays", "<p>Version <b>9.0</b> is <i>out</i></p>", "Version 9.0 is out"},
            {"white space folds", "<p>  Version\n\n   9.0 </p>", "Version 9.0"},
            {"blocks and breaks", "<h1>New</h1><p>one<br>two</p><ul><li>a</li><li>b</li></ul>", "New | one | two | a | b"},
            {"a web link", "See <a href=\"https://example.org/get?a=1&amp;b=2\">the page</a>.",
             "See [the page](https://example.org/get?a=1&b=2)."},
            {"single quotes, unquoted, letter case", "<A HREF='http://example.org/x'>x</A> <a href=http://example.org/y>y</a>",
             "[x](http://example.org/x) [y](http://example.org/y)"},
            {"other schemes are text", "<a href=\"javascript:alert(1)\">j</a> <a href=\"file:///etc/passwd\">f</a> "
                                       "<a href=\"/relative\">r</a>",
             "j f r"},
            {"script, style, head and comments are dropped",
             "<head><title>T</title><style>p{}</style></head><script>x<y</script><!-- hidden -->shown",
             "shown"},
            {"entities", "<p>&lt;b&gt; &amp; &quot;q&quot; &#233;&#x263A; &unknown; & alone", "<b> & \"q\" é☺ &unknown; & alone"},
            {"controls from the network are left out", "<p>a&#7;b\x01" "c", "abc"},
            {"plain text takes entities as they stand", "&amp; 1 > 2", "&amp; 1 > 2"},
            {"a < that opens no tag is text", "<p>1 < 2 <3</p>", "1 < 2 <3"},
            {"a tag left open ends the text", "<p>shown<p unclosed", "shown"},
            {"a quoted > inside a tag", "<a title=\"a>b\" href=\"https://example.org/\">t</a>", "[t](https://example.org/)"},
            {"attributes of other tags are not text", "<img src=\"x\" alt=\"picture\"><div class=\"c\">d</div>", "d"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Both sides are decoded as UTF-8, since the row on entities expects characters outside
        // ASCII.
        EXPECT_EQ(layout(UpdateNotice::read(QString::fromUtf8(c.answer))), QString::fromUtf8(c.shown));
    }
}

// An answer of 20,000 nested tables reads in one pass to its text; a long one is cut at the most
// shown, the cut marked.
TEST(UpdateNotice, DeepAndLongAnswersAreBounded)
{
    // Three tags repeated 20,000 times open 60,000 elements around one text. None of them may
    // leave an empty paragraph behind.
    const QString deep = QStringLiteral("<table><tr><td>").repeated(20000) + QStringLiteral("Version 9.0")
                       + QStringLiteral("</td></tr></table>").repeated(20000);
    EXPECT_EQ(UpdateNotice::read(deep).plainText(), QStringLiteral("Version 9.0"));

    // 100,000 paragraphs of ten digits make a million characters of text.
    const QString lines = QStringLiteral("<p>0123456789</p>").repeated(100000);
    const UpdateNotice::Notice cut = UpdateNotice::read(lines);
    const QString text = cut.plainText();
    // Line breaks between paragraphs do not count towards the limit, so they are taken off first;
    // the one character more is the ellipsis that marks the cut.
    EXPECT_LE(text.size() - text.count(u'\n'), UpdateNotice::kMaxCharacters + 1);
    EXPECT_TRUE(text.endsWith(QChar(0x2026)));
    EXPECT_TRUE(text.startsWith(QStringLiteral("0123456789\n0123456789")));
}
