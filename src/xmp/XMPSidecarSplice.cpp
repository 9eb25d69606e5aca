/*
 * Replaces selected properties of an existing XMP sidecar by cutting and inserting bytes, so that
 * the text around them stays as it was. One expat pass over the old document collects the ranges
 * to cut, the insertion point and the prefixes in use. A second pass over the newly serialised
 * packet rewrites the replaced properties under prefixes that fit the old document. The splice
 * then joins the two, with the new properties in one description of their own. The old document
 * has to be parsed first, because the choice of prefixes rests on its bindings.
 */
#include "XMPSidecarSplice.h"

#include "XMPPacketScan.h"
#include "XQString.h"
#include "XMPToolkit.h"

#include <expat.h>

#include <algorithm>
#include <limits>
#include <map>
#include <set>
#include <vector>

namespace xmpsplice {

namespace {

// expat reports a qualified name as "uri SEP local SEP prefix".
constexpr char kSeparator = '\x01';
// The xml prefix needs no declaration in a document, so the scope tables cannot be relied on to
// hold it; the code below maps prefix and namespace to each other by hand.
constexpr std::string_view kXmlNamespace = "http://www.w3.org/XML/1998/namespace";

struct QName
{
    std::string uri;
    std::string local;
    std::string prefix;
};

// Splits expat's triplet. A name without a separator has no namespace and fills local alone; a
// name in the default namespace has one separator, so prefix stays empty. With "|" for the
// separator, "u|title|dc" gives uri "u", local "title", prefix "dc".
QName splitName(const XML_Char *raw)
{
    const std::string_view text(raw);
    QName name;
    const size_t first = text.find(kSeparator);
    if (first == std::string_view::npos) {
        name.local = text;
        return name;
    }
    name.uri = text.substr(0, first);
    const size_t second = text.find(kSeparator, first + 1);
    name.local = text.substr(first + 1, second == std::string_view::npos ? std::string_view::npos : second - first - 1);
    if (second != std::string_view::npos)
        name.prefix = text.substr(second + 1);
    return name;
}

// Compares the namespace, not the prefix, so a document that binds RDF to another prefix is read
// the same way.
bool isRdf(const QName &name, std::string_view local)
{
    return name.uri == kXMP_NS_RDF && name.local == local;
}

// These four characters are the whole of XML's white space; isspace() would accept more and
// depends on the locale.
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// True for empty text too. The range code relies on this: when two elements touch, the gap between
// them counts as blank.
bool allBlank(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), isBlank);
}

[[noreturn]] void refuse(const std::string &why)
{
    throw XMP_Error(kXMPErr_BadXML, "sidecar splice: " + why);
}

// Escapes for the value to survive being parsed again. A parser turns a bare carriage return into
// a line feed, and tabs and line feeds in an attribute into spaces, so these are written as
// character references. Element text keeps its tabs, line feeds and quotes as they are.
std::string escaped(std::string_view text, bool attribute)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '\r': out += "&#xD;"; break;
        case '"': out += attribute ? "&quot;" : "\""; break;
        case '\n': out += attribute ? "&#xA;" : "\n"; break;
        case '\t': out += attribute ? "&#x9;" : "\t"; break;
        default: out += c;
        }
    }
    return out;
}

// One attribute of a start tag as written: its qualified name and its bytes, the blanks before it
// included.
struct RawAttribute
{
    std::string_view name;
    size_t begin = 0;
    size_t end = 0;
};

// The attributes of a well-formed start tag (expat has read it already), with offsets into tag.
std::vector<RawAttribute> rawAttributes(std::string_view tag)
{
    // Works on the raw tag because expat's attribute array holds names and values but no offsets.
    // In the tag text <a b="1" c='2'> the result is b with 2 to 8 and c with 8 to 14: a range
    // starts at the blank before the name and ends behind the closing quote, so cutting it leaves
    // a well-formed tag.
    std::vector<RawAttribute> attributes;
    size_t i = 1;
    while (i < tag.size() && !isBlank(tag[i]) && tag[i] != '/' && tag[i] != '>')
        ++i;
    while (i < tag.size()) {
        const size_t begin = i;
        while (i < tag.size() && isBlank(tag[i]))
            ++i;
        if (i >= tag.size() || tag[i] == '/' || tag[i] == '>')
            break;
        const size_t nameBegin = i;
        while (i < tag.size() && !isBlank(tag[i]) && tag[i] != '=')
            ++i;
        const std::string_view name = tag.substr(nameBegin, i - nameBegin);
        while (i < tag.size() && tag[i] != '"' && tag[i] != '\'')
            ++i;
        if (i >= tag.size())
            break;
        // The value ends at the same kind of quote that opened it. Jumping there keeps a slash, an
        // equals sign or a ">" inside a value from being taken for the end of the tag.
        const size_t close = tag.find(tag[i], i + 1);
        if (close == std::string_view::npos)
            break;
        i = close + 1;
        attributes.push_back({name, begin, i});
    }
    return attributes;
}

// A parse with expat's namespace processing, reporting qualified names as triplets. A document
// type is refused: sidecars have none, and none may expand entities here.
class Parser
{
public:
    Parser()
    {
        // The encoding given here overrides the one in the XML declaration, so the input has to be
        // UTF-8 whatever it declares.
        const XML_Char separator[] = {kSeparator, 0};
        m_parser = XML_ParserCreateNS("UTF-8", separator[0]);
        XML_SetReturnNSTriplet(m_parser, 1);
        // The handlers are plain functions without captures; the user data is their way back to
        // this object.
        XML_SetUserData(m_parser, this);
        XML_SetParamEntityParsing(m_parser, XML_PARAM_ENTITY_PARSING_NEVER);
        XML_SetStartDoctypeDeclHandler(m_parser, [](void *self, const XML_Char *, const XML_Char *,
                                                     const XML_Char *, int) {
            auto *parser = static_cast<Parser *>(self);
            // The flag lets parse() name the document type as the reason, since expat itself would
            // just report an aborted parse.
            parser->m_doctype = true;
            XML_StopParser(parser->m_parser, XML_FALSE);
        });
    }
    virtual ~Parser() { XML_ParserFree(m_parser); }
    Parser(const Parser &) = delete;
    Parser &operator=(const Parser &) = delete;

    void parse(std::string_view text, const char *what)
    {
        // Handlers are installed here and reach the derived class through the virtual start(),
        // end(), bind(), unbind() and characters(). Each goes through guarded().
        XML_SetElementHandler(
            m_parser,
            [](void *self, const XML_Char *name, const XML_Char **attributes) {
                guarded(self, [&](Parser &parser) { parser.start(splitName(name), attributes); });
            },
            [](void *self, const XML_Char *name) {
                guarded(self, [&](Parser &parser) { parser.end(splitName(name)); });
            });
        XML_SetNamespaceDeclHandler(
            m_parser,
            [](void *self, const XML_Char *prefix, const XML_Char *uri) {
                // A null prefix means the default namespace and is kept under the empty string. A
                // null uri means that the default namespace is switched off; it is pushed as an
                // empty string so that the matching unbind() has something to pop.
                guarded(self, [&](Parser &parser) { parser.bind(prefix ? prefix : "", uri ? uri : ""); });
            },
            [](void *self, const XML_Char *prefix) {
                guarded(self, [&](Parser &parser) { parser.unbind(prefix ? prefix : ""); });
            });
        XML_SetCharacterDataHandler(m_parser, [](void *self, const XML_Char *text, int length) {
            guarded(self, [&](Parser &parser) { parser.characters(std::string_view(text, size_t(length))); });
        });
        // XML_Parse takes its length as an int, so a larger size could not be passed on correctly.
        if (text.size() > size_t(std::numeric_limits<int>::max()))
            refuse(std::string(what) + " too large");
        // The text goes in as one final chunk, which makes expat's byte index an offset into this
        // very text.
        const XML_Status status = XML_Parse(m_parser, text.data(), int(text.size()), XML_TRUE);
        // The two causes recorded by the handlers come before expat's status: a stopped parser
        // also reports an error, and its general message would hide the real reason.
        if (m_doctype)
            refuse(std::string(what) + " has a document type");
        if (!m_failure.empty())
            refuse(std::string(what) + ": " + m_failure);
        if (status != XML_STATUS_OK) {
            refuse(std::string(what) + ": " + XML_ErrorString(XML_GetErrorCode(m_parser)) + " at line "
                   + std::to_string(XML_GetCurrentLineNumber(m_parser)));
        }
    }

protected:
    // Derived classes raise m_depth on entry to start() and lower it on leaving end(), so both see
    // the depth of the element they are called for.
    virtual void start(const QName &name, const XML_Char **attributes) = 0;
    virtual void end(const QName &name) = 0;
    virtual void characters(std::string_view) {}
    // expat reports an element's declarations before its start and takes them back after its end.
    // In start() the element's own bindings are therefore already in force.
    virtual void bind(const std::string &prefix, const std::string &uri)
    {
        m_scope[prefix].push_back(uri);
    }
    virtual void unbind(const std::string &prefix)
    {
        // Popping uncovers the outer binding of the same prefix, if there is one.
        auto found = m_scope.find(prefix);
        if (found != m_scope.end() && !found->second.empty())
            found->second.pop_back();
    }

    // Runs a handler unless the parse was stopped; what it throws stops the parse instead of
    // unwinding through expat's frames.
    template <typename Handler>
    static void guarded(void *self, Handler handler)
    {
        auto &parser = *static_cast<Parser *>(self);
        // expat may still deliver a few events after XML_StopParser, for instance the end of an
        // empty element; they must not touch the state of a failed parse.
        if (!parser.m_failure.empty())
            return;
        try {
            handler(parser);
        } catch (const std::exception &error) {
            parser.stop(error.what());
        }
    }

    // Ends the parse from inside a handler; parse() then throws. Nothing is thrown through
    // expat's own frames.
    void stop(const std::string &why)
    {
        // The first reason is kept, as later ones may just follow from it.
        if (m_failure.empty())
            m_failure = why;
        XML_StopParser(m_parser, XML_FALSE);
    }

    // Where the current event's text lies in the input, and how long it is (0 for the end of an
    // empty element).
    size_t position() const { return size_t(XML_GetCurrentByteIndex(m_parser)); }
    size_t length() const { return size_t(XML_GetCurrentByteCount(m_parser)); }
    // The namespace bound to the prefix where the parse stands; empty when none.
    std::string uriOf(const std::string &prefix) const
    {
        const auto found = m_scope.find(prefix);
        return found == m_scope.end() || found->second.empty() ? std::string() : found->second.back();
    }
    // The bindings in force where the parse stands.
    std::map<std::string, std::string> scope() const
    {
        std::map<std::string, std::string> inForce;
        for (const auto &[prefix, uris] : m_scope) {
            if (!uris.empty())
                inForce[prefix] = uris.back();
        }
        return inForce;
    }

    // Number of elements open, the current one included; the root element is at depth 1.
    int m_depth = 0;

private:
    XML_Parser m_parser;
    bool m_doctype = false;
    // Empty while the parse goes well; any text here makes guarded() drop further events.
    std::string m_failure;
    // For each prefix a stack of its bindings, the innermost last. An emptied stack stays in the
    // map, so readers check for that.
    std::map<std::string, std::vector<std::string>> m_scope;
};

// A half-open stretch of bytes in the old document: begin belongs to it, end does not.
struct Range
{
    size_t begin;
    size_t end;
    bool operator<(const Range &other) const { return begin < other.begin; }
};

// Reads the old document: where the replaced properties lie, where the new description goes and
// which prefixes the document binds.
class OldDocument : public Parser
{
public:
    // Keeps a view and a reference, so text and callback must outlive the object. The text must be
    // the one later given to parse(), because expat's positions are used to index it.
    OldDocument(std::string_view text, const Replaces &replaces) : m_text(text), m_replaces(replaces) {}

    // Disjoint ranges, filled as descriptions close; a description contributes either its single
    // properties or itself as a whole.
    std::vector<Range> removals;
    // Stays npos when the document has no rdf:RDF, which splice() tests for.
    size_t insertAt = std::string::npos;
    std::string indent = "\n";
    // The subject with references already resolved, so it has to be escaped again when written.
    std::string about;
    // Every namespace each prefix is bound to anywhere, and the bindings in force inside rdf:RDF.
    std::map<std::string, std::set<std::string>> bound;
    std::map<std::string, std::string> inScope;

protected:
    void bind(const std::string &prefix, const std::string &uri) override
    {
        Parser::bind(prefix, uri);
        // Unlike the scope this is not undone when an element ends, since Prefixes must know of a
        // binding that holds in just one corner of the document.
        bound[prefix].insert(uri);
    }

    void start(const QName &name, const XML_Char **attributes) override
    {
        ++m_depth;
        const size_t at = position();
        // Remembers by depth where each open element's start tag ends; end() needs it for an empty
        // element, whose end event has no text of its own.
        m_startEnd.resize(size_t(m_depth) + 1);
        m_startEnd[size_t(m_depth)] = at + length();
        // Takes the first rdf:RDF outside any other. m_rdfDone keeps a later one from moving the
        // insertion point or the scope.
        if (m_rdfDepth == 0 && !m_rdfDone && isRdf(name, "RDF")) {
            m_rdfDepth = m_depth;
            inScope = scope();
            m_siblingEnd[0] = at + length();
        } else if (m_rdfDepth > 0 && m_depth == m_rdfDepth + 1) {
            const std::string_view before = between(m_siblingEnd[0], at);
            // The blanks before the first child serve as the model for the new description. If a
            // comment stands there, or nothing, the default of one line feed stays.
            if (!m_sawChild && allBlank(before) && !before.empty())
                indent = before;
            m_sawChild = true;
            m_inDescription = isRdf(name, "Description");
            if (m_inDescription)
                openDescription(at, attributes);
            m_siblingEnd[1] = at + length();
        } else if (m_inDescription && m_depth == m_rdfDepth + 2) {
            // The range grows back over the blanks before the property, so that cutting it leaves
            // no empty line. If a comment stands in between, the range starts at the property
            // itself and the comment stays.
            m_property = {at, 0};
            const std::string_view before = between(m_siblingEnd[1], at);
            if (allBlank(before))
                m_property.begin = m_siblingEnd[1];
            // Decided once for the whole property; deeper elements are not looked at and go or
            // stay with it.
            m_removeProperty = m_replaces(name.uri, name.local);
        }
    }

    void end(const QName &) override
    {
        const size_t at = position();
        const size_t count = length();
        // A normal end tag ends at its position plus its length. For an empty element the length
        // is 0 and the end of its start tag counts.
        const size_t endAt = count > 0 ? at + count : m_startEnd[size_t(m_depth)];
        if (m_inDescription && m_depth == m_rdfDepth + 2) {
            m_property.end = endAt;
            if (m_removeProperty) {
                m_descriptionRemovals.push_back(m_property);
                m_removedSome = true;
            } else {
                // One kept property is enough for the description to survive in
                // closeDescription().
                m_keptProperties = true;
            }
            m_siblingEnd[1] = endAt;
        } else if (m_rdfDepth > 0 && m_depth == m_rdfDepth + 1) {
            if (m_inDescription)
                closeDescription(endAt);
            m_inDescription = false;
            m_siblingEnd[0] = endAt;
        } else if (m_rdfDepth > 0 && m_depth == m_rdfDepth) {
            // An rdf:RDF written as a single empty tag has no inside where a description could go,
            // so the document is refused.
            if (count == 0)
                stop("the old rdf:RDF is empty");
            // Directly behind the last child if just blanks follow, which leaves the line break
            // before the end tag in place. Behind other text, such as a comment, the insertion
            // point is the end tag itself.
            insertAt = allBlank(between(m_siblingEnd[0], at)) ? m_siblingEnd[0] : at;
            m_rdfDepth = 0;
            m_rdfDone = true;
        }
        --m_depth;
    }

private:
    std::string_view between(size_t from, size_t to) const
    {
        return to > from ? m_text.substr(from, to - from) : std::string_view();
    }

    // Must run inside the start event of the description, because length() refers to the current
    // event.
    void openDescription(size_t at, const XML_Char **attributes)
    {
        m_descriptionRemovals.clear();
        m_removedSome = false;
        m_keptProperties = false;
        const std::string_view before = between(m_siblingEnd[0], at);
        // Starts at the blanks before the description, as for a property; the end is filled in by
        // closeDescription().
        m_description = {allBlank(before) ? m_siblingEnd[0] : at, 0};
        for (const XML_Char **attribute = attributes; *attribute; attribute += 2) {
            const QName name = splitName(attribute[0]);
            if (m_aboutFound)
                break;
            // Accepts the old unqualified form as well as rdf:about. The first one found in the
            // document counts, even if its value is empty.
            if ((name.uri.empty() && name.local == "about") || isRdf(name, "about")) {
                about = attribute[1];
                m_aboutFound = true;
            }
        }
        const std::string_view tag = m_text.substr(at, length());
        for (const RawAttribute &raw : rawAttributes(tag)) {
            const size_t colon = raw.name.find(':');
            if (colon == std::string_view::npos || raw.name.substr(0, colon) == "xmlns")
                continue; // a declaration, or the old unqualified about=
            const std::string prefix(raw.name.substr(0, colon));
            const std::string local(raw.name.substr(colon + 1));
            // The tag's own declarations are already in scope here, so a prefix declared on this
            // same tag resolves too.
            const std::string uri = prefix == "xml" ? std::string(kXmlNamespace) : uriOf(prefix);
            // These attributes describe the node and are no properties. They are not counted as
            // kept either; otherwise an rdf:about alone would hold an emptied description in the
            // document.
            if (uri == kXmlNamespace
                || (uri == kXMP_NS_RDF && (local == "about" || local == "ID" || local == "nodeID" || local == "bagID"
                                           || local == "parseType")))
                continue;
            if (m_replaces(uri, local)) {
                m_descriptionRemovals.push_back({at + raw.begin, at + raw.end});
                m_removedSome = true;
            } else {
                m_keptProperties = true;
            }
        }
    }

    void closeDescription(size_t endAt)
    {
        // A description that loses nothing is left alone, even if it was empty before.
        if (!m_removedSome)
            return;
        // Either the single ranges or the whole element are recorded, not both: they would
        // overlap, and splice() needs disjoint ranges.
        if (m_keptProperties) {
            removals.insert(removals.end(), m_descriptionRemovals.begin(), m_descriptionRemovals.end());
        } else {
            m_description.end = endAt;
            removals.push_back(m_description);
        }
    }

    std::string_view m_text;
    const Replaces &m_replaces;
    // Indexed by depth; entry 0 is unused because the root has depth 1.
    std::vector<size_t> m_startEnd;
    int m_rdfDepth = 0;
    bool m_rdfDone = false;
    bool m_sawChild = false;
    bool m_aboutFound = false;
    // Where the last child ended: [0] of rdf:RDF, [1] of the description being read.
    size_t m_siblingEnd[2] = {0, 0};
    bool m_inDescription = false;
    Range m_description{0, 0};
    std::vector<Range> m_descriptionRemovals;
    bool m_removedSome = false;
    bool m_keptProperties = false;
    Range m_property{0, 0};
    bool m_removeProperty = false;
};

// Chooses the prefix of each namespace of the new description against the old document.
class Prefixes
{
public:
    // Refers to the results of the old document, which must be parsed before the first prefixOf().
    explicit Prefixes(const OldDocument &document) : m_document(document) {}

    std::string prefixOf(const std::string &uri, const std::string &suggested)
    {
        if (uri == kXmlNamespace)
            return "xml";
        // A namespace keeps the prefix it first got, so names already written stay valid.
        if (const auto known = m_chosen.find(uri); known != m_chosen.end())
            return known->second;
        std::string chosen;
        // The document's own prefix, the one in force at the insertion first.
        for (const auto &[prefix, uri2] : m_document.inScope) {
            // A prefix in force at the insertion point is still passed over if it means another
            // namespace elsewhere in the document.
            if (uri2 == uri && usable(prefix, uri)) {
                chosen = prefix;
                break;
            }
        }
        for (const auto &[prefix, uris] : m_document.bound) {
            if (!chosen.empty())
                break;
            if (uris.count(uri) && usable(prefix, uri))
                chosen = prefix;
        }
        const std::string base = suggested.empty() ? std::string("ns") : suggested;
        // Tries the suggestion, then numbers from 2 on: if "photo" is bound to another namespace,
        // the next candidate is "photo2". The loop ends because just finitely many prefixes are
        // taken.
        for (int n = 1; chosen.empty(); ++n) {
            const std::string candidate = n == 1 ? base : base + std::to_string(n);
            if (usable(candidate, uri))
                chosen = candidate;
        }
        // Both records change together: the map answers for a known namespace, the set stops a
        // second namespace from getting the same prefix.
        m_chosen[uri] = chosen;
        m_taken.insert(chosen);
        return chosen;
    }

    // The declarations the new description needs: namespaces whose chosen prefix is not already
    // bound to them where the description goes.
    std::vector<std::pair<std::string, std::string>> declarations() const
    {
        // Complete only after the last prefixOf() call, as it lists what has been chosen up to
        // now.
        std::vector<std::pair<std::string, std::string>> needed;
        for (const auto &[uri, prefix] : m_chosen) {
            if (prefix == "xml")
                continue;
            const auto inForce = m_document.inScope.find(prefix);
            if (inForce == m_document.inScope.end() || inForce->second != uri)
                needed.emplace_back(prefix, uri);
        }
        // The map is ordered by namespace; sorting the pairs orders the output by prefix.
        std::sort(needed.begin(), needed.end());
        return needed;
    }

private:
    // A prefix may stand for the namespace when it is not the default namespace, names no other
    // namespace anywhere in the document, and no other namespace of the new description has it.
    bool usable(const std::string &prefix, const std::string &uri) const
    {
        // The default namespace is ruled out because an attribute without a prefix belongs to no
        // namespace.
        if (prefix.empty() || prefix == "xml" || prefix == "xmlns" || m_taken.count(prefix))
            return false;
        const auto bound = m_document.bound.find(prefix);
        return bound == m_document.bound.end() || (bound->second.size() == 1 && *bound->second.begin() == uri);
    }

    const OldDocument &m_document;
    std::map<std::string, std::string> m_chosen;
    std::set<std::string> m_taken;
};

// Reads the new packet and writes the properties that are replaced again under the chosen
// prefixes: the attributes of its descriptions (simple properties) and their child elements, with
// the whitespace inside them. Other properties of the packet are left out.
class NewProperties : public Parser
{
public:
    // The Prefixes object is shared with splice(): each name written here also registers its
    // namespace for the declarations there.
    NewProperties(Prefixes &prefixes, const Replaces &replaces) : m_prefixes(prefixes), m_replaces(replaces) {}

    std::vector<std::pair<std::string, std::string>> attributes; // qualified name, escaped value
    std::string children;

protected:
    void start(const QName &name, const XML_Char **attributeList) override
    {
        // Counted inside skipped properties too, so that end() can recognise where the skipping
        // stops.
        ++m_depth;
        if (m_skipFrom > 0)
            return;
        // A child element shows that the element before it is not empty, so its open tag gets its
        // ">" now.
        closePendingTag();
        if (m_rdfDepth == 0) {
            if (isRdf(name, "RDF"))
                m_rdfDepth = m_depth;
            return;
        }
        if (m_depth == m_rdfDepth + 1) {
            m_inDescription = isRdf(name, "Description");
            m_space.clear();
            if (!m_inDescription)
                return;
            for (const XML_Char **attribute = attributeList; *attribute; attribute += 2) {
                const QName attributeName = splitName(attribute[0]);
                // Drops rdf:about and its like, since splice() writes the subject itself, taken
                // from the old document.
                if (attributeName.uri.empty() || attributeName.uri == kXMP_NS_RDF
                    || !m_replaces(attributeName.uri, attributeName.local))
                    continue;
                // Attributes of several descriptions are gathered in one list, because the result
                // has a single description.
                attributes.emplace_back(qualified(attributeName), escaped(attribute[1], true));
            }
            return;
        }
        if (!m_inDescription || m_depth <= m_rdfDepth + 1)
            return;
        if (m_depth == m_rdfDepth + 2) {
            if (!m_replaces(name.uri, name.local)) {
                // Marks the depth of the property to leave out; until its end nothing is written.
                // The blanks before it are dropped along with it.
                m_skipFrom = m_depth;
                m_space.clear();
                return;
            }
            children += m_space;
            m_space.clear();
        }
        // Nested names go through qualified() as well, so rdf:Seq or a structure's fields follow
        // the old document's prefixes.
        children += '<';
        children += qualified(name);
        for (const XML_Char **attribute = attributeList; *attribute; attribute += 2) {
            children += ' ';
            children += qualified(splitName(attribute[0]));
            children += "=\"";
            children += escaped(attribute[1], true);
            children += '"';
        }
        // The tag is left open until it is known whether anything follows: text or a child closes
        // it with ">", an immediate end with "/>".
        m_pendingTag = true;
    }

    void end(const QName &name) override
    {
        if (m_skipFrom > 0) {
            // The skipped property ends at the depth where it began; elements below it have a
            // greater depth.
            if (m_depth == m_skipFrom)
                m_skipFrom = 0;
        } else if (m_rdfDepth > 0 && m_inDescription && m_depth > m_rdfDepth + 1) {
            if (m_pendingTag) {
                children += "/>";
                m_pendingTag = false;
            } else {
                children += "</" + qualified(name) + '>';
            }
        } else if (m_rdfDepth > 0 && m_depth == m_rdfDepth + 1) {
            // The blanks before the packet's own end tag are kept, so the new end tag stands on
            // its line as before. Without children they would be pointless.
            if (m_inDescription && !children.empty())
                children += m_space;
            m_space.clear();
            m_inDescription = false;
        } else if (m_depth == m_rdfDepth) {
            m_rdfDepth = 0;
        }
        --m_depth;
    }

    void characters(std::string_view text) override
    {
        // expat may deliver one text in several pieces, so this appends and never assumes a
        // complete value.
        if (m_skipFrom > 0 || m_rdfDepth == 0 || !m_inDescription || m_depth < m_rdfDepth + 1)
            return;
        // Whitespace between properties goes out only before a property that is written.
        if (m_depth == m_rdfDepth + 1) {
            m_space += escaped(text, false);
            return;
        }
        closePendingTag();
        children += escaped(text, false);
    }

private:
    void closePendingTag()
    {
        if (m_pendingTag) {
            children += '>';
            m_pendingTag = false;
        }
    }

    std::string qualified(const QName &name)
    {
        // An empty namespace means a name without prefix, which needs no declaration.
        if (name.uri.empty())
            return name.local;
        return m_prefixes.prefixOf(name.uri, name.prefix) + ':' + name.local;
    }

    Prefixes &m_prefixes;
    const Replaces &m_replaces;
    int m_rdfDepth = 0;
    // Depth of the property being skipped, 0 for none; a property lies below rdf:RDF, so 0 cannot
    // be a real depth.
    int m_skipFrom = 0;
    bool m_inDescription = false;
    bool m_pendingTag = false;
    // Blanks seen since the last property, held back until it is known whether the next one is
    // written.
    std::string m_space;
};

// The text of the XML declaration's encoding set to UTF-8.
void declareUtf8(std::string &text)
{
    // Does nothing unless the declaration stands at the very start, as XML requires.
    if (text.compare(0, 5, "<?xml") != 0)
        return;
    const size_t close = text.find("?>");
    const size_t encoding = text.find("encoding", 0);
    // The word must lie inside the declaration; the same word later in the document is left alone.
    if (close == std::string::npos || encoding == std::string::npos || encoding > close)
        return;
    const size_t open = text.find_first_of("\"'", encoding);
    if (open == std::string::npos || open > close)
        return;
    const size_t end = text.find(text[open], open + 1);
    if (end == std::string::npos || end > close)
        return;
    // Replaces just what is between the quotes, so encoding="UTF-16" becomes encoding="UTF-8" and
    // the quote style stays.
    text.replace(open + 1, end - open - 1, "UTF-8");
}

} // namespace

std::string normalisedDocument(std::string_view bytes)
{
    bool converted = false;
    std::string text = xmppacket::asUtf8(bytes, &converted);
    // A NUL is not allowed in XML, so padding at the end would make expat refuse the document.
    while (!text.empty() && text.back() == '\0')
        text.pop_back();
    // Text that asUtf8() did not convert keeps its declaration untouched.
    if (converted)
        declareUtf8(text);
    return text;
}

std::string splice(std::string_view oldDocument, std::string_view newPacket, const Replaces &replaces)
{
    OldDocument old(oldDocument, replaces);
    old.parse(oldDocument, "the old sidecar");
    // A well-formed document without rdf:RDF gets through the parse, so this has to be tested
    // separately.
    if (old.insertAt == std::string::npos)
        refuse("the old sidecar holds no rdf:RDF");

    Prefixes prefixes(old);
    // RDF gets its prefix before the packet is read, so no other namespace can claim it. If the
    // document uses RDF just as the default namespace, a prefix is chosen and declared on the new
    // description.
    const std::string rdf = prefixes.prefixOf(kXMP_NS_RDF, "rdf");
    NewProperties fresh(prefixes, replaces);
    fresh.parse(newPacket, "the new packet");

    std::string description;
    // Attributes go on lines of their own, indented below the description.
    const std::string lineStart = '\n' + old.indent.substr(old.indent.rfind('\n') + 1);
    // If the packet holds none of the replaced properties, nothing is inserted and the splice
    // merely removes. Otherwise, with an indent of two line feeds and two spaces, the attribute
    // lines begin with one line feed and those two spaces.
    if (!fresh.attributes.empty() || !fresh.children.empty()) {
        description = '<' + rdf + ":Description " + rdf + ":about=\"" + escaped(old.about, true) + '"';
        // Comes after the packet was parsed, because the parse is what collects the namespaces
        // needed.
        for (const auto &[prefix, uri] : prefixes.declarations())
            description += lineStart + "    xmlns:" + prefix + "=\"" + escaped(uri, true) + '"';
        for (const auto &[name, value] : fresh.attributes)
            description += lineStart + "   " + name + "=\"" + value + '"';
        if (fresh.children.empty())
            description += "/>";
        else
            description += '>' + fresh.children + "</" + rdf + ":Description>";
    }

    std::vector<Range> removals = old.removals;
    // The copy loop below moves forward through the document and needs the ranges in ascending
    // order.
    std::sort(removals.begin(), removals.end());
    std::string out;
    out.reserve(oldDocument.size() + description.size() + 64);
    size_t cursor = 0;
    bool inserted = description.empty();
    // Copies the old text up to the given offset, then adds indent and description. upTo must not
    // lie before cursor, as the unsigned difference would wrap; hence the std::max at the calls.
    const auto insert = [&](size_t upTo) {
        out.append(oldDocument.substr(cursor, upTo - cursor));
        cursor = upTo;
        out += old.indent;
        out += description;
        inserted = true;
    };
    // With 100 bytes, a cut from 40 to 60 and the insertion at 80, the output is bytes 0 to 40,
    // then 60 to 80, the indent and the description, then 80 to 100.
    for (const Range &range : removals) {
        if (!inserted && old.insertAt <= range.begin)
            insert(std::max(cursor, old.insertAt));
        out.append(oldDocument.substr(cursor, range.begin - cursor));
        cursor = range.end;
    }
    if (!inserted)
        insert(std::max(cursor, old.insertAt));
    out.append(oldDocument.substr(cursor));
    return out;
}

PropertyNames topLevelProperties(const SXMPMeta &meta)
{
    PropertyNames names;
    SXMPIterator nodes(meta, kXMP_IterOmitQualifiers);
    XQString schema;
    XQString path;
    XMP_OptionBits options = 0;
    while (nodes.Next(&schema, &path, nullptr, &options)) {
        if (XMP_NodeIsSchema(options) || path.isEmpty())
            continue;
        const std::string name = path.toStdString();
        // These characters occur in paths below the top level: "dc:title" passes, "dc:title[1]" is
        // an item and does not.
        if (name.find_first_of("/[?") != std::string::npos)
            continue;
        // The prefix is dropped, as namespace and local name identify the property whatever prefix
        // is registered.
        const size_t colon = name.find(':');
        names.emplace(schema.toStdString(), colon == std::string::npos ? name : name.substr(colon + 1));
    }
    return names;
}

namespace {

// Every node of each top-level property, in the toolkit's order: path, value and form.
std::map<std::pair<std::string, std::string>, std::vector<std::string>> propertyTrees(const SXMPMeta &meta)
{
    std::map<std::pair<std::string, std::string>, std::vector<std::string>> trees;
    // No option is set, so qualifiers are visited too and a changed language, for example, shows
    // up as a difference.
    SXMPIterator nodes(meta, XMP_OptionBits(0));
    XQString schema;
    XQString path;
    XQString value;
    XMP_OptionBits options = 0;
    while (nodes.Next(&schema, &path, &value, &options)) {
        if (XMP_NodeIsSchema(options) || path.isEmpty())
            continue;
        const std::string name = path.toStdString();
        // A node is filed under its top-level property: "dc:title[1]/?xml:lang" belongs to
        // "dc:title" and lands under the local name "title".
        const std::string top = name.substr(0, name.find_first_of("/[?"));
        const size_t colon = top.find(':');
        trees[{schema.toStdString(), colon == std::string::npos ? top : top.substr(colon + 1)}].push_back(
                name + '\n' + value.toStdString() + '\n' + std::to_string(options));
    }
    return trees;
}

} // namespace

// Returns properties that were removed, added or differ in some node. The node lists are compared
// in order, so an array whose items merely changed places counts as changed.
PropertyNames changedProperties(const SXMPMeta &before, const SXMPMeta &after)
{
    const auto old = propertyTrees(before);
    const auto now = propertyTrees(after);
    PropertyNames names;
    for (const auto &[name, tree] : old) {
        const auto found = now.find(name);
        if (found == now.end() || found->second != tree)
            names.insert(name);
    }
    for (const auto &[name, tree] : now)
        if (!old.count(name))
            names.insert(name);
    return names;
}

std::string sidecarText(std::string_view oldDocument, const SXMPMeta &merged, const Replaces &replaces)
{
    XQString packet;
    // The compact form writes simple properties as attributes of the description, which is why
    // NewProperties collects attributes besides child elements.
    merged.SerializeToBuffer(&packet, kXMP_OmitPacketWrapper | kXMP_UseCompactFormat, 0);
    // Owns the bytes that packetText looks into, so it has to live until the text is built.
    const QByteArray packetBytes = packet.toUtf8();
    const std::string_view packetText(packetBytes.constData(), size_t(packetBytes.size()));
    // Without an old document the packet holds nothing but what the writer set.
    std::string text = oldDocument.empty() ? std::string(packetText) : splice(oldDocument, packetText, replaces);
    // Parsed just for its errors: if the toolkit cannot read the result, it throws here and the
    // text is not returned.
    SXMPMeta check;
    check.ParseFromBuffer(text.data(), XMP_StringLen(text.size()));
    return text;
}

} // namespace xmpsplice
