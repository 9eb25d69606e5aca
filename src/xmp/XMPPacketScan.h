#pragma once

// A light look at a packet's markup before exempi parses it. exempi's parser recurses once per
// nesting level of the XML (a sidecar of 40,000 nested elements overflows the stack) and decides
// on its own whether a packet without x:xmpmeta holds anything; the scan answers both questions
// from the element structure, without building a tree.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace xmppacket {

// Packets are refused above this size: exempi's tree takes about 36 bytes per byte of small
// elements, so 16 MiB of XML already costs some 600 MB.
inline constexpr std::size_t kMaxBytes = 16 * 1024 * 1024;
// and when their elements nest deeper than this (the root is level 1). Settings packets, the
// deepest the program writes, use about 15 levels.
inline constexpr int kMaxDepth = 256;
// and when their properties crowd their nodes past this: the sum over the nodes of the square of
// each node's number of properties. The toolkit looks each property up among its node's others
// before it adds it, so its parse takes time by that sum: 10,000 properties of one node take a
// quarter of a second, 40,000 four seconds. Array items are added without a look-up and count
// for nothing; the program's own sidecar (some hundred settings a version) stays far below.
inline constexpr std::uint64_t kMaxCrowding = std::uint64_t(10000) * 10000;

struct Shape
{
    int depth = 0;           // deepest element level reached; kMaxDepth + 1 when the scan stopped there
    bool doctype = false;    // a document type declaration (the scan stops at it)
    bool anyElement = false; // at least one element
    bool rootIsRdf = false;  // the first element is an rdf:RDF, without x:xmpmeta around it
    bool xmpMeta = false;    // an x:xmpmeta (or the older x:xapmeta) element at any level
    // A property inside an rdf:RDF: an element below one of its node elements, or an attribute
    // of a node element other than namespaces, rdf:about, rdf:ID, rdf:nodeID and xml:lang.
    bool properties = false;
    // The properties (element and attribute ones below an rdf:RDF, array items aside), and the
    // sum over the nodes they join of the square of each node's count; the scan stops once that
    // sum is past the limit it was given.
    std::uint64_t propertyCount = 0;
    std::uint64_t crowding = 0;
};

// Scans the markup of a UTF-8 (or other 8-bit) packet. Names are matched by their local part,
// whatever their prefix ("xmp:xmpmeta" counts as x:xmpmeta, as the toolkit reads it). Malformed
// markup ends the scan with what was seen up to there; the toolkit refuses such a packet itself.
Shape scan(std::string_view text, int maxDepth = kMaxDepth, std::uint64_t maxCrowding = kMaxCrowding);

// The packet as UTF-8 text. A packet in UTF-16 or UTF-32 (told by its first bytes, as the toolkit
// tells them) is converted; any other packet is 8-bit text and comes back unchanged, with
// *converted false.
std::string asUtf8(std::string_view bytes, bool *converted);

} // namespace xmppacket
