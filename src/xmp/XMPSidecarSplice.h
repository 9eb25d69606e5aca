#pragma once

// Writing properties into a sidecar that other software wrote too. Parsing a packet with the
// toolkit and serialising it again rewrites what other writers put there (exempi folds alias
// properties into their base ones and loses a language of a two-language alternative), so a
// sidecar is never written back from a parsed packet as a whole. Instead the old text stays as it
// was, byte for byte, except that the top-level properties being replaced are taken out of each
// rdf:Description and one new rdf:Description carrying the new values goes in before the end of
// the rdf:RDF. The XML is read by a streaming parser (expat), which reports where every tag lies,
// so comments, whitespace, attribute order and namespace declarations of the rest stay untouched.

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

class XQString;
template <class tStringObj> class TXMPMeta;

namespace xmpsplice {

// Whether a top-level property, named by its namespace URI and local name, is one of those the
// writer replaces.
using Replaces = std::function<bool(std::string_view uri, std::string_view local)>;

// The old sidecar's bytes ready for both readers: UTF-16 and UTF-32 packets become UTF-8 (their
// XML declaration then names UTF-8), and trailing NUL padding goes.
std::string normalisedDocument(std::string_view bytes);

// The old document (normalised) with the properties that `replaces` names taken out of each
// rdf:Description directly below its first rdf:RDF, and those properties of the new packet (the
// toolkit's serialisation of the merged packet) added as one rdf:Description before the end of
// that rdf:RDF. A description that held replaced properties and nothing else goes whole.
// The new description takes the rdf:about of the old ones, and each namespace the prefix the
// document uses for it, unless that prefix is bound to another namespace somewhere in the
// document; a namespace the document does not know gets the new packet's prefix, or that prefix
// with a number when the document binds it otherwise. Throws XMP_Error (kXMPErr_BadXML) when
// either text is not well-formed XML, has a document type, or holds no rdf:RDF.
std::string splice(std::string_view oldDocument, std::string_view newPacket, const Replaces &replaces);

// The top-level properties of a packet as (namespace URI, local name).
using PropertyNames = std::set<std::pair<std::string, std::string>>;
PropertyNames topLevelProperties(const TXMPMeta<XQString> &meta);
// The top-level properties whose value, items, fields or qualifiers differ between the two
// packets, those only one of them has included.
PropertyNames changedProperties(const TXMPMeta<XQString> &before, const TXMPMeta<XQString> &after);

// The sidecar's text after a write. merged is the old sidecar parsed by the toolkit with the
// writer's changes made in it; the properties of it that `replaces` names are written into the
// old document (normalised). A new sidecar (an empty old document) is the merged packet as the
// toolkit serialises it (compact, without packet wrapper), which then holds only what the writer
// set. The result is parsed once more by the
// toolkit before it is handed back. Throws XMP_Error for toolkit errors and refused XML.
std::string sidecarText(std::string_view oldDocument, const TXMPMeta<XQString> &merged, const Replaces &replaces);

} // namespace xmpsplice
