#include "XMPPacketScan.h"

#include <QStringDecoder>

#include <algorithm>
#include <vector>

namespace xmppacket {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string_view localName(std::string_view name)
{
    const size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Whether an attribute of a node element states a property (rather than a namespace, the node's
// identity or its language).
bool isPropertyAttribute(std::string_view name)
{
    if (name == "xmlns" || name.substr(0, 6) == "xmlns:" || name.substr(0, 4) == "xml:")
        return false;
    const std::string_view local = localName(name);
    return !(local == "about" || local == "ID" || local == "nodeID");
}

// One start tag, from just after its "<" to its closing ">", with quoted values skipped whole.
struct StartTag
{
    std::string_view name;
    bool empty = false;              // ends in "/>"
    int propertyAttributes = 0;
    size_t end = std::string_view::npos; // just after the ">"; npos when the tag does not end
};

StartTag readStartTag(std::string_view text, size_t at)
{
    StartTag tag;
    size_t i = at;
    while (i < text.size() && !isBlank(text[i]) && text[i] != '/' && text[i] != '>')
        ++i;
    tag.name = text.substr(at, i - at);
    while (i < text.size()) {
        const char c = text[i];
        if (c == '>') {
            tag.empty = text[i - 1] == '/';
            tag.end = i + 1;
            return tag;
        }
        if (c == '"' || c == '\'') {
            const size_t close = text.find(c, i + 1);
            if (close == std::string_view::npos)
                return tag;
            i = close + 1;
            continue;
        }
        if (isBlank(c) || c == '/') {
            ++i;
            continue;
        }
        const size_t nameStart = i;
        while (i < text.size() && !isBlank(text[i]) && text[i] != '=' && text[i] != '>' && text[i] != '/')
            ++i;
        if (isPropertyAttribute(text.substr(nameStart, i - nameStart)))
            ++tag.propertyAttributes;
        while (i < text.size() && (isBlank(text[i]) || text[i] == '='))
            ++i;
    }
    return tag;
}

// Whether the element stands for a node (a description or an array) rather than a property.
bool isNodeElement(std::string_view local)
{
    return local == "Description" || local == "Bag" || local == "Seq" || local == "Alt";
}

// One property more of a node that had `count`: the crowding grows by (count + 1)^2 - count^2.
void addChild(Shape &shape, std::uint64_t &count)
{
    ++shape.propertyCount;
    shape.crowding += 2 * count + 1;
    ++count;
}

// The position just after the terminator searched from `from`, or npos.
size_t after(std::string_view text, std::string_view terminator, size_t from)
{
    const size_t found = text.find(terminator, from);
    return found == std::string_view::npos ? found : found + terminator.size();
}

} // namespace

Shape scan(std::string_view text, int maxDepth, std::uint64_t maxCrowding)
{
    Shape shape;
    // By element level (the root is 1): the level of the element whose node the element's
    // properties join, and how many properties a node at that level has so far.
    std::vector<int> nodeOf(size_t(std::max(maxDepth, 1)) + 2, 0);
    std::vector<std::uint64_t> children(nodeOf.size(), 0);
    int depth = 0;
    int rdfDepth = 0; // level of the open rdf:RDF element; 0 when none is open
    size_t at = text.find('<');
    while (at != std::string_view::npos && at + 1 < text.size()) {
        const std::string_view rest = text.substr(at);
        size_t next = std::string_view::npos;
        if (rest.substr(0, 4) == "<!--") {
            next = after(text, "-->", at + 4);
        } else if (rest.substr(0, 9) == "<![CDATA[") {
            next = after(text, "]]>", at + 9);
        } else if (rest.substr(0, 9) == "<!DOCTYPE") {
            shape.doctype = true;
            return shape;
        } else if (rest[1] == '!') {
            next = after(text, ">", at + 2);
        } else if (rest[1] == '?') {
            next = after(text, "?>", at + 2);
        } else if (rest[1] == '/') {
            if (depth > 0) {
                if (depth == rdfDepth)
                    rdfDepth = 0;
                --depth;
            }
            next = after(text, ">", at + 2);
        } else {
            const StartTag tag = readStartTag(text, at + 1);
            const int level = depth + 1;
            if (level > shape.depth)
                shape.depth = level;
            if (level > maxDepth)
                return shape;
            const std::string_view local = localName(tag.name);
            if (!shape.anyElement) {
                shape.anyElement = true;
                shape.rootIsRdf = local == "RDF";
            }
            if (local == "xmpmeta" || local == "xapmeta")
                shape.xmpMeta = true;
            if (rdfDepth > 0 && (level >= rdfDepth + 2 || (level == rdfDepth + 1 && tag.propertyAttributes > 0)))
                shape.properties = true;
            if (rdfDepth > 0 && level > rdfDepth) {
                // Node elements stand for the node of the property around them (the RDF's own
                // node for the top-level descriptions, which the toolkit merges by schema); an
                // array item is a node of its own that the toolkit adds without a look-up.
                const bool node = isNodeElement(local);
                const bool item = local == "li";
                nodeOf[level] = node ? nodeOf[level - 1] : level;
                children[level] = 0;
                if (!node && !item)
                    addChild(shape, children[nodeOf[level - 1]]);
                for (int attribute = 0; attribute < tag.propertyAttributes; ++attribute)
                    addChild(shape, children[nodeOf[level]]);
                if (shape.crowding > maxCrowding)
                    return shape;
            } else if (rdfDepth == 0 && local == "RDF" && !tag.empty) {
                nodeOf[level] = level;
                children[level] = 0;
            }
            if (!tag.empty) {
                depth = level;
                if (rdfDepth == 0 && local == "RDF")
                    rdfDepth = level;
            }
            next = tag.end;
        }
        if (next == std::string_view::npos)
            break;
        at = text.find('<', next);
    }
    return shape;
}

std::string asUtf8(std::string_view bytes, bool *converted)
{
    *converted = false;
    if (bytes.size() < 2)
        return std::string(bytes);
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const bool four = bytes.size() >= 4;
    QStringDecoder::Encoding encoding;
    if (byte(0) == 0) {
        // 00 nn: UTF-16 big-endian; 00 00 ...: UTF-32 big-endian.
        encoding = (!four || byte(1) != 0) ? QStringDecoder::Utf16BE : QStringDecoder::Utf32BE;
    } else if (byte(0) < 0x80) {
        // nn mm: 8-bit; nn 00 mm: UTF-16 little-endian; nn 00 00: UTF-32 little-endian.
        if (byte(1) != 0)
            return std::string(bytes);
        encoding = (!four || byte(2) != 0) ? QStringDecoder::Utf16LE : QStringDecoder::Utf32LE;
    } else if (byte(0) == 0xEF) {
        return std::string(bytes); // UTF-8 byte-order mark
    } else if (byte(0) == 0xFE) {
        encoding = QStringDecoder::Utf16BE;
    } else {
        encoding = (!four || byte(2) != 0) ? QStringDecoder::Utf16LE : QStringDecoder::Utf32LE;
    }
    QStringDecoder decoder(encoding);
    const QString text = decoder.decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    *converted = true;
    return text.toUtf8().toStdString();
}

} // namespace xmppacket
