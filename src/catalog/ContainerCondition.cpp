/*
 * Translates a condition written in a small SQL-like language into an SQL expression over a
 * Container row called C, with each literal replaced by "?" and returned in a list. The lexer cuts
 * the whole text into tokens first; the parser then descends through or, and, not and single
 * predicates, writing SQL and appending values as it reads. Names are looked up in fixed column
 * lists and written in the spelling found there, so the text's own words are not copied into the
 * SQL. Both stages report a refusal by throwing ConditionRefused, which compile() turns into a
 * message and a character position.
 */
#include "ContainerCondition.h"

#include "BrowseTable.h"
#include "SqlCaseFold.h"

#include "StoredUuid.h"

#include <QStringList>

#include <optional>
#include <vector>

namespace {

// Brackets and NOTs nest at most this deep: the parser recurses per level.
constexpr int kMaxConditionDepth = 64;
// SQLite's limit on bound values per statement.
constexpr int kMaxBoundValues = 32766;
// Longer texts are refused before they are read.
constexpr qsizetype kMaxConditionLength = 1 << 20;

// Keywords, table names and column names are all Word: only the parser tells them apart, by where
// they stand.
enum class TokenKind { End, Word, Number, Text, Symbol };

// As first made it is an End token with empty text; the lexer relies on this when it closes the
// list.
struct ConditionToken {
    TokenKind kind = TokenKind::End;
    QString text;  // a word or symbol as written; a text literal without its quotes
    int position = 0; // 1-based
};

// A table the grammar reaches and the columns it knows, in their stored spelling.
struct KnownTable {
    const char *name;
    QStringList columns;
};

// A column missing from these lists is refused as unknown even if the database has it, so a column
// added to the schema becomes usable in conditions only once it is listed here too.
const KnownTable &containerColumns()
{
    static const KnownTable table{"Container",
                                  {"hid", "id", "childID", "userOrder", "name", "type", "master", "isStack", "remove"}};
    return table;
}

const KnownTable &versionColumns()
{
    static const KnownTable table{"Version",
                                  {"id", "masterID", "thumbID", "settingID", "importSettingID", "previewID", "name",
                                   "rating", "label", "tag", "sortdate", "remove", "uuid"}};
    return table;
}

const KnownTable &browseColumns()
{
    // One object for the life of the process: the parser recognises a Browse selection by
    // comparing its scope with this address, which a table returned by value would break.
    static const KnownTable table{"Browse", {"hid", "id", "childID", "value", "master", "private", "implied", "remove"}};
    return table;
}

const KnownTable &metaDataColumns()
{
    static const KnownTable table{"MetaData", {"id", "parent", "path", "value", "type", "private", "remove"}};
    return table;
}

// The SQL a known column is read by: a UUID as its text (see StoredUuid), which conditions compare
// with texts; any other column by its name.
QString columnSql(const QString &column)
{
    // The exact comparison is enough because the callers pass the spelling that knownColumn()
    // returned, not the one in the condition.
    return column == QLatin1String("uuid") ? StoredUuid::textSql(column) : column;
}

// Finds the column whatever the case of its ASCII letters and returns the listed spelling:
// "CHILDID" gives "childID". The later tests for "childID", "id" and "uuid" compare exactly and
// depend on it.
std::optional<QString> knownColumn(const KnownTable &table, const QString &name)
{
    for (const QString &column : table.columns) {
        if (column.compare(name, Qt::CaseInsensitive) == 0)
            return column;
    }
    return std::nullopt;
}

// Thrown by the lexer and the parser and caught in compile(), so that no level of the recursion
// has to pass a failure upwards. The position is 1-based, as in the tokens.
struct ConditionRefused {
    QString message;
    int position;
};

// Keeps a reference to the text, not a copy: the text has to outlive the lexer. The tokens own
// their strings and may outlive both.
class ConditionLexer
{
public:
    explicit ConditionLexer(const QString &text) : m_text(text) {}

    // Reads to the end of the text before any parsing, so a malformed number near the end is
    // reported ahead of a grammar error near the start. The result closes with an End token even
    // for an empty text, and the parser's look-ahead depends on there being at least that one.
    std::vector<ConditionToken> tokens()
    {
        std::vector<ConditionToken> out;
        for (;;) {
            skipBlanks();
            ConditionToken token;
            // Fits an int because compile() refuses overlong texts before they reach the lexer.
            // For End it is one past the last character, so an empty text is refused at character
            // 1.
            token.position = int(m_at) + 1;
            if (m_at >= m_text.size()) {
                out.push_back(token);
                return out;
            }
            const QChar c = m_text.at(m_at);
            if (isWordStart(c)) {
                const qsizetype start = m_at;
                while (m_at < m_text.size() && (isWordStart(m_text.at(m_at)) || isDigit(m_text.at(m_at))))
                    ++m_at;
                token.kind = TokenKind::Word;
                token.text = m_text.mid(start, m_at - start);
            } else if (isDigit(c) || (c == u'-' && m_at + 1 < m_text.size() && isDigit(m_text.at(m_at + 1)))) {
                token.kind = TokenKind::Number;
                token.text = number();
            } else if (c == u'\'') {
                token.kind = TokenKind::Text;
                token.text = quoted(token.position);
            } else {
                token.kind = TokenKind::Symbol;
                token.text = symbol(token.position);
            }
            out.push_back(token);
        }
    }

private:
    // ASCII letters only: an accented letter outside quotes is refused as an unexpected character,
    // while inside a quoted text any character is kept.
    static bool isWordStart(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_'; }
    static bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

    void skipBlanks()
    {
        while (m_at < m_text.size() && (m_text.at(m_at) == u' ' || m_text.at(m_at) == u'\t' || m_text.at(m_at) == u'\n'
                                        || m_text.at(m_at) == u'\r'))
            ++m_at;
    }

    // A minus sign belongs to the number, as the grammar has no arithmetic: "5-3" gives the
    // numbers 5 and -3, which the parser then refuses.
    QString number()
    {
        const qsizetype start = m_at;
        if (m_text.at(m_at) == u'-')
            ++m_at;
        while (m_at < m_text.size() && isDigit(m_text.at(m_at)))
            ++m_at;
        // The point is taken only with a digit after it. In "1." or "1.2.3" a point is left over,
        // and the test below refuses it, as it does the letter in "12a", rather than let the rest
        // start a new token.
        if (m_at + 1 < m_text.size() && m_text.at(m_at) == u'.' && isDigit(m_text.at(m_at + 1))) {
            ++m_at;
            while (m_at < m_text.size() && isDigit(m_text.at(m_at)))
                ++m_at;
        }
        if (m_at < m_text.size() && (isWordStart(m_text.at(m_at)) || m_text.at(m_at) == u'.'))
            throw ConditionRefused{QStringLiteral("malformed number"), int(start) + 1};
        return m_text.mid(start, m_at - start);
    }

    // Starts on the opening quote. A doubled quote stands for one quote in the value, so 'it''s'
    // gives it's, and '' alone gives an empty text. An unterminated text is reported at its
    // opening quote, not at the end.
    QString quoted(int position)
    {
        QString value;
        ++m_at;
        for (;;) {
            if (m_at >= m_text.size())
                throw ConditionRefused{QStringLiteral("unterminated text"), position};
            const QChar c = m_text.at(m_at++);
            if (c != u'\'') {
                value.append(c);
            } else if (m_at < m_text.size() && m_text.at(m_at) == u'\'') {
                value.append(c);
                ++m_at;
            } else {
                return value;
            }
        }
    }

    QString symbol(int position)
    {
        static const char *const twoCharacter[] = {"==", "!=", "<>", "<=", ">="};
        const QString two = m_text.mid(m_at, 2);
        if (two == QLatin1String("--") || two == QLatin1String("/*"))
            throw ConditionRefused{QStringLiteral("comments are not allowed"), position};
        // Tried before the single characters, or "<=" would come out as "<" and "=". At the last
        // character the pair holds one character and matches none of these.
        for (const char *candidate : twoCharacter) {
            if (two == QLatin1String(candidate)) {
                m_at += 2;
                return two;
            }
        }
        const QChar c = m_text.at(m_at);
        if (QStringLiteral("(),.=<>").contains(c)) {
            ++m_at;
            return QString(c);
        }
        if (c == u';')
            throw ConditionRefused{QStringLiteral("a statement separator is not allowed"), position};
        throw ConditionRefused{QStringLiteral("unexpected character '%1'").arg(c), position};
    }

    const QString &m_text;
    qsizetype m_at = 0;
};

// Recursive descent over the tokens; writes the SQL as it goes.
class ConditionParser
{
public:
    // The values go straight into the caller's list, which has to outlive the parser and holds
    // those read so far if the parse is refused.
    ConditionParser(std::vector<ConditionToken> tokens, QVariantList &values)
        : m_tokens(std::move(tokens)), m_values(values)
    {
    }

    // The whole text has to be one condition. Anything left over is refused here, such as the
    // second "=" in "C.id = 1 = 2" or a closing bracket too many.
    QString parse()
    {
        const QString sql = orExpression(nullptr);
        if (peek().kind != TokenKind::End)
            refuse(QStringLiteral("unexpected '%1'").arg(peek().text), peek());
        return sql;
    }

private:
    // The scope of column names: nullptr is the Container row's (qualified names), a table is the
    // inside of a selection from it (its bare names).
    using Scope = const KnownTable *;

    // Beyond the end this stays on the End token, so callers can look ahead without a length
    // check. The references returned stay valid through the parse, because the token list is not
    // changed after construction.
    const ConditionToken &peek(int ahead = 0) const
    {
        const size_t index = std::min(m_next + size_t(ahead), m_tokens.size() - 1);
        return m_tokens[index];
    }
    // May move m_next past the end; peek() and the next take() then still give the End token.
    const ConditionToken &take() { return m_tokens[std::min(m_next++, m_tokens.size() - 1)]; }

    static bool isKeyword(const ConditionToken &token, const char *keyword)
    {
        return token.kind == TokenKind::Word && token.text.compare(QLatin1String(keyword), Qt::CaseInsensitive) == 0;
    }
    static bool isSymbol(const ConditionToken &token, const char *symbol)
    {
        return token.kind == TokenKind::Symbol && token.text == QLatin1String(symbol);
    }
    bool acceptKeyword(const char *keyword)
    {
        if (!isKeyword(peek(), keyword))
            return false;
        ++m_next;
        return true;
    }
    void expectKeyword(const char *keyword)
    {
        if (!acceptKeyword(keyword))
            refuse(QStringLiteral("expected %1").arg(QString::fromLatin1(keyword).toUpper()), peek());
    }
    void expectSymbol(const char *symbol)
    {
        if (!isSymbol(peek(), symbol))
            refuse(QStringLiteral("expected '%1'").arg(QLatin1String(symbol)), peek());
        ++m_next;
    }
    // Does not return, which the callers rely on: operand() has no value to give after its last
    // refusal, and selection() would go on with a null scope.
    [[noreturn]] static void refuse(const QString &message, const ConditionToken &token)
    {
        if (token.kind == TokenKind::End)
            throw ConditionRefused{message + QStringLiteral(" (the condition ended)"), token.position};
        throw ConditionRefused{message, token.position};
    }

    // Appends a literal to the values and returns its placeholder. The list has to follow the
    // order of the "?" in the SQL, so a literal must be bound when its place in the text is
    // reached. A number with a point is bound as a double, any other as a 64-bit integer: 2.0 and
    // 2 differ in type, and 9223372036854775808 is refused.
    QString bind(const ConditionToken &token)
    {
        if (m_values.size() >= kMaxBoundValues)
            refuse(QStringLiteral("too many values"), token);
        if (token.kind == TokenKind::Text) {
            m_values.append(token.text);
        } else if (token.text.contains(u'.')) {
            m_values.append(token.text.toDouble());
        } else {
            bool ok = false;
            const qlonglong value = token.text.toLongLong(&ok);
            if (!ok)
                refuse(QStringLiteral("number out of range"), token);
            m_values.append(value);
        }
        return QStringLiteral("?");
    }

    // One counter serves brackets, NOTs and selections together: the 64th level is accepted and
    // the 65th refused. Whoever enters takes the level back when done; after a refusal the count
    // no longer matters, as the parser is dropped.
    void enter(const ConditionToken &token)
    {
        if (++m_depth > kMaxConditionDepth)
            refuse(QStringLiteral("nested too deeply"), token);
    }

    // Adds no brackets of its own: or, and, not bind in this grammar as they do in SQL, so "a or b
    // and c" written out flat keeps its meaning. The operators are joined in a loop, and a long
    // chain therefore costs no depth.
    QString orExpression(Scope scope)
    {
        QString sql = andExpression(scope);
        while (acceptKeyword("or"))
            sql += QStringLiteral(" or ") + andExpression(scope);
        return sql;
    }

    QString andExpression(Scope scope)
    {
        QString sql = notExpression(scope);
        while (acceptKeyword("and"))
            sql += QStringLiteral(" and ") + notExpression(scope);
        return sql;
    }

    QString notExpression(Scope scope)
    {
        if (isKeyword(peek(), "not")) {
            enter(take());
            const QString sql = QStringLiteral("not ") + notExpression(scope);
            --m_depth;
            return sql;
        }
        // A bracket here groups a condition, not an operand, so "(C.type) = 3" is refused at the
        // "=". Because it is taken here, the left side of a predicate cannot begin with a bracket.
        if (isSymbol(peek(), "(")) {
            const ConditionToken &open = take();
            if (isKeyword(peek(), "select"))
                refuse(QStringLiteral("a sub-select is not allowed here"), peek());
            enter(open);
            const QString sql = QStringLiteral("(") + orExpression(scope) + QStringLiteral(")");
            expectSymbol(")");
            --m_depth;
            return sql;
        }
        return predicate(scope);
    }

    struct Operand {
        QString sql;
        bool isChildId = false; // C.childID, which selections may test
    };

    // Reads a literal or a column. Which names are valid depends on the scope: qualified by C or V
    // outside a selection, the selected table's own columns inside one.
    Operand operand(Scope scope)
    {
        const ConditionToken &token = peek();
        if (token.kind == TokenKind::Number || token.kind == TokenKind::Text) {
            ++m_next;
            return {bind(token), false};
        }
        if (isSymbol(token, "("))
            refuse(isKeyword(peek(1), "select") ? QStringLiteral("a sub-select is not allowed here")
                                                : QStringLiteral("expected a column or a value"),
                   isKeyword(peek(1), "select") ? peek(1) : token);
        if (token.kind != TokenKind::Word || isKeyword(token, "select"))
            refuse(isKeyword(token, "select") ? QStringLiteral("a sub-select is not allowed here")
                                              : QStringLiteral("expected a column or a value"),
                   token);
        ++m_next;
        // Names of the outer row are unknown here: "C.id" inside a Browse selection is refused as
        // table 'C', so a selection cannot depend on the Container row around it.
        if (scope) {
            // Inside a selection: the table's bare names, or qualified by the table's own name.
            QString name = token.text;
            if (isSymbol(peek(), ".")) {
                if (token.text.compare(QLatin1String(scope->name), Qt::CaseInsensitive) != 0)
                    refuse(QStringLiteral("unknown table '%1'").arg(token.text), token);
                ++m_next;
                const ConditionToken &column = take();
                if (column.kind != TokenKind::Word)
                    refuse(QStringLiteral("expected a column name"), column);
                name = column.text;
            }
            const std::optional<QString> column = knownColumn(*scope, name);
            if (!column)
                refuse(QStringLiteral("unknown column '%1' of %2").arg(name, QLatin1String(scope->name)), token);
            return {columnSql(*column), false};
        }
        if (!isSymbol(peek(), "."))
            refuse(QStringLiteral("unknown column '%1' (name it C.<column> or V.<column>)").arg(token.text), token);
        ++m_next;
        const ConditionToken &columnToken = take();
        if (columnToken.kind != TokenKind::Word)
            refuse(QStringLiteral("expected a column name"), columnToken);
        if (token.text.compare(QLatin1String("C"), Qt::CaseInsensitive) == 0) {
            const std::optional<QString> column = knownColumn(containerColumns(), columnToken.text);
            if (!column)
                refuse(QStringLiteral("unknown column '%1' of Container").arg(columnToken.text), columnToken);
            // The mark is set for this one column, and predicate() needs it to allow IN with a
            // selection.
            return {QStringLiteral("C.") + *column, *column == QLatin1String("childID")};
        }
        // A child without a Version row gives null: "V.rating = 3" is then not true, while
        // "V.rating is null" is. For example, V.rating >= 4 becomes (select rating from Version
        // where id = C.childID) >= ?, with 4 among the values.
        if (token.text.compare(QLatin1String("V"), Qt::CaseInsensitive) == 0) {
            const std::optional<QString> column = knownColumn(versionColumns(), columnToken.text);
            if (!column)
                refuse(QStringLiteral("unknown column '%1' of Version").arg(columnToken.text), columnToken);
            // The Version row of the child: one row or none, by its key.
            return {QStringLiteral("(select %1 from Version where id = C.childID)").arg(columnSql(*column)),
                    false};
        }
        refuse(QStringLiteral("unknown table '%1'").arg(token.text), token);
    }

    // Reads the left operand, then decides by the next token. Comparisons cannot be chained, since
    // after the right operand control goes back to the and/or levels.
    QString predicate(Scope scope)
    {
        const ConditionToken &start = peek();
        const Operand left = operand(scope);
        const ConditionToken &token = peek();
        if (token.kind == TokenKind::Symbol && QStringList{"=", "==", "!=", "<>", "<", "<=", ">", ">="}.contains(token.text)) {
            ++m_next;
            QString op = token.text;
            if (op == QLatin1String("=="))
                op = QStringLiteral("=");
            else if (op == QLatin1String("<>"))
                op = QStringLiteral("!=");
            return left.sql + u' ' + op + u' ' + operand(scope).sql;
        }
        if (acceptKeyword("is")) {
            const bool negated = acceptKeyword("not");
            expectKeyword("null");
            return left.sql + (negated ? QStringLiteral(" is not null") : QStringLiteral(" is null"));
        }
        // The NOT of "not like" and "not in", which stands after the operand; a NOT in front of a
        // predicate was already taken by notExpression().
        const bool negated = acceptKeyword("not");
        const QString notText = negated ? QStringLiteral(" not") : QString();
        if (acceptKeyword("like")) {
            const ConditionToken &pattern = take();
            if (pattern.kind != TokenKind::Text)
                refuse(QStringLiteral("LIKE takes a quoted pattern"), pattern);
            // Both sides folded, so that LIKE ignores the case of every script as it does of
            // ASCII; the escape character is folded as the pattern is, to stay the same character.
            const QString fold = QLatin1String(sqlcasefold::kCaseFoldFunction);
            QString sql = fold + u'(' + left.sql + u')' + notText + QStringLiteral(" like ") + fold + u'('
                          + bind(pattern) + u')';
            if (acceptKeyword("escape")) {
                // A copy, because its text is replaced by the folded form. The length is tested
                // after folding and in UTF-16 units, so a character that folds to several, or that
                // takes a surrogate pair, is refused. It is bound after the pattern, matching the
                // order of the placeholders.
                ConditionToken escape = take();
                escape.text = sqlcasefold::folded(escape.text);
                if (escape.kind != TokenKind::Text || escape.text.size() != 1)
                    refuse(QStringLiteral("ESCAPE takes one quoted character"), escape);
                sql += QStringLiteral(" escape ") + bind(escape);
            }
            return sql;
        }
        if (acceptKeyword("in")) {
            expectSymbol("(");
            if (isKeyword(peek(), "select")) {
                // Inside a Browse selection, a row's metadata node may be matched against the
                // MetaData rows (the search's keyword and IPTC restriction); nothing nests further.
                const bool browseNode = scope == &browseColumns() && left.sql == QLatin1String("id");
                // Outside a selection only C.childID passes, and inside a Browse selection only
                // its id. A MetaData or Version selection allows no further one, so selections go
                // at most two deep.
                if (!browseNode && (!left.isChildId || scope))
                    refuse(QStringLiteral("a sub-select is not allowed here (only C.childID may be matched against "
                                          "its Browse or Version rows, and a Browse row's id against MetaData)"),
                           peek());
                const QString sql = left.sql + notText + QStringLiteral(" in (") + selection(start, browseNode) + u')';
                expectSymbol(")");
                return sql;
            }
            QStringList items;
            // At least one value is needed: "in ()" and a comma before the closing bracket both
            // bring a bracket where a value is expected. "C.type in (3, 4)" gives C.type in (?,?)
            // with 3 and 4.
            for (;;) {
                const ConditionToken &item = take();
                if (item.kind != TokenKind::Number && item.kind != TokenKind::Text)
                    refuse(QStringLiteral("IN takes a list of values"), item);
                items.append(bind(item));
                if (isSymbol(peek(), ")"))
                    break;
                expectSymbol(",");
            }
            expectSymbol(")");
            return left.sql + notText + QStringLiteral(" in (") + items.join(u',') + u')';
        }
        if (negated)
            refuse(QStringLiteral("expected LIKE or IN after NOT"), peek());
        // A value alone is true when it is not 0 (C.isStack).
        return left.sql;
    }

    // SELECT childID FROM Browse [WHERE ...] or SELECT id FROM Version [WHERE ...] (with
    // metaDataNode, only SELECT id FROM MetaData [WHERE ...]), up to the closing bracket, which
    // the caller takes.
    QString selection(const ConditionToken &start, bool metaDataNode = false)
    {
        // Counts as a level like a bracket, and a refusal for depth points at the start of the
        // predicate, which the caller passes for that purpose.
        enter(start);
        expectKeyword("select");
        const ConditionToken &column = take();
        expectKeyword("from");
        const ConditionToken &table = take();
        const KnownTable *scope = nullptr;
        QString selected;
        if (metaDataNode) {
            if (!isKeyword(table, "metadata"))
                refuse(QStringLiteral("a Browse row's id is matched against MetaData only"), table);
            scope = &metaDataColumns();
            selected = QStringLiteral("id");
        } else if (isKeyword(table, "browse")) {
            scope = &browseColumns();
            selected = QStringLiteral("childID");
        } else if (isKeyword(table, "version")) {
            scope = &versionColumns();
            selected = QStringLiteral("id");
        } else {
            refuse(QStringLiteral("unknown table '%1'").arg(table.text), table);
        }
        // Checked only now because the column allowed depends on the table, which comes later in
        // the text: childID for Browse, id for Version and MetaData.
        if (column.kind != TokenKind::Word || column.text.compare(selected, Qt::CaseInsensitive) != 0)
            refuse(QStringLiteral("a selection from %1 takes its %2 column").arg(QLatin1String(scope->name), selected),
                   column);
        QString sql = QStringLiteral("select %1 from %2").arg(selected, QLatin1String(scope->name));
        // The rows a version holds without storing them (implied ones, and 0 under the colour
        // label and the flag) are selected as stored ones.
        if (scope == &browseColumns())
            sql = QStringLiteral("select childID from %1 Browse").arg(BrowseTable::withDerivedRowsSql());
        // The inner condition goes through the same grammar with the table as scope. Its values
        // follow those already bound, in step with its place in the SQL.
        if (acceptKeyword("where"))
            sql += QStringLiteral(" where ") + orExpression(scope);
        if (!isSymbol(peek(), ")"))
            refuse(QStringLiteral("expected ')'"), peek());
        --m_depth;
        return sql;
    }

    std::vector<ConditionToken> m_tokens;
    size_t m_next = 0;
    int m_depth = 0;
    QVariantList &m_values;
};

} // namespace

ContainerCondition ContainerCondition::compile(const QString &text)
{
    ContainerCondition result;
    try {
        if (text.size() > kMaxConditionLength)
            throw ConditionRefused{QStringLiteral("the condition is too long"), int(kMaxConditionLength) + 1};
        ConditionParser parser(ConditionLexer(text).tokens(), result.values);
        // The outer brackets keep an "or" in the condition together when the caller joins it to
        // other terms with "and".
        result.sql = u'(' + parser.parse() + u')';
    } catch (const ConditionRefused &refused) {
        // The parser may have bound some values before the refusal; they are dropped so that a
        // failed result carries none.
        result.sql.clear();
        result.values.clear();
        result.errorPosition = refused.position;
        result.error = QStringLiteral("%1 at character %2").arg(refused.message).arg(refused.position);
    }
    return result;
}
