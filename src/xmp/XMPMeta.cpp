// TXMPMeta over exempi: the toolkit's start, namespaces, properties, arrays, struct fields,
// qualifiers, localized text, parsing and serialising.

#include "XMPToolkit.h"
#include "XMPToolkitCalls.h"
#include "XMPPacketScan.h"

#include <cstring>
#include <limits>

using namespace xmptoolkit;

// Counts one start for each success, which one Terminate call takes back. A failed start leaves
// the count alone, so it must not be paired with a Terminate.
template <class S> bool TXMPMeta<S>::Initialize()
{
    // Installed before xmp_init, so that the filter is already in place during the toolkit's
    // start.
    installMessageFilter();
    Captured captured; // a failed start is answered by the result
    if (!xmp_init())
        return false;
    ++g_initCount;
    return true;
}

// Takes back one start. A call without a matching start finds the count at 0 and does nothing, so
// the count never turns negative.
template <class S> void TXMPMeta<S>::Terminate()
{
    // A failed exchange loads the present count into the local variable, and the loop tests it
    // again. With a count of 1 and two threads, one takes it from 1 to 0; the other then sees 0
    // and leaves without stopping the toolkit.
    int count = g_initCount.load();
    while (count > 0 && !g_initCount.compare_exchange_weak(count, count - 1)) {
    }
    // The variable still holds the value from before the decrement, so above 0 means that this
    // call took a start. Each start taken is answered by one xmp_terminate, as each was made by
    // one xmp_init.
    if (count > 0) {
        xmp_terminate();
        ++g_stops;
    }
}

template <class S> bool TXMPMeta<S>::IsInitialized() { return g_initCount.load() > 0; }

// Answers whether the suggested prefix was the one registered. The toolkit may settle on another
// prefix, for example when the URI already has one, so callers should build their paths with
// registeredPrefix and not with their suggestion.
template <class S>
bool TXMPMeta<S>::RegisterNamespace(XMP_StringPtr namespaceURI, XMP_StringPtr suggestedPrefix,
                                    S *registeredPrefix)
{
    static const char op[] = "RegisterNamespace";
    requireToolkit(op);
    requireSchema(namespaceURI, op);
    if (!suggestedPrefix || !*suggestedPrefix)
        fail(kXMPErr_BadParam, "empty suggested prefix", op, namespaceURI);
    Text prefix;
    // False is an answer here and not a failure, which is why the call goes through found and not
    // through check. The prefix is copied out in both cases.
    const bool asSuggested = found([&] { return xmp_register_namespace(namespaceURI, suggestedPrefix, prefix); }, op,
                                   namespaceURI, suggestedPrefix);
    prefix.copyTo(registeredPrefix);
    return asSuggested;
}

// Looks the URI up in the toolkit's own registry, which belongs to no single packet. For an
// unknown URI it answers false and leaves the output as it was.
template <class S> bool TXMPMeta<S>::GetNamespacePrefix(XMP_StringPtr namespaceURI, S *namespacePrefix)
{
    static const char op[] = "GetNamespacePrefix";
    requireToolkit(op);
    requireSchema(namespaceURI, op);
    Text prefix;
    if (!found([&] { return xmp_namespace_prefix(namespaceURI, prefix); }, op, namespaceURI))
        return false;
    prefix.copyTo(namespacePrefix);
    return true;
}

// The reverse lookup of GetNamespacePrefix, with the same answer for an unknown name. An empty
// prefix is refused as a bad parameter and not reported as unknown.
template <class S> bool TXMPMeta<S>::GetNamespaceURI(XMP_StringPtr namespacePrefix, S *namespaceURI)
{
    static const char op[] = "GetNamespaceURI";
    requireToolkit(op);
    if (!namespacePrefix || !*namespacePrefix)
        fail(kXMPErr_BadParam, "empty namespace prefix", op);
    Text uri;
    if (!found([&] { return xmp_prefix_namespace_uri(namespacePrefix, uri); }, op, namespacePrefix))
        return false;
    uri.copyTo(namespaceURI);
    return true;
}

// Each newly built object gets a Packet of its own, which holds the exempi handle and the bytes
// still waiting to be parsed.
template <class S> TXMPMeta<S>::TXMPMeta() : m_packet(std::make_shared<Packet>())
{
    m_packet->xmp = newEmpty("TXMPMeta");
}

// Delegates first, so the packet exists before the parse. When the parse throws, the finished
// delegated construction is undone by the destructor and the caller gets no object.
template <class S> TXMPMeta<S>::TXMPMeta(XMP_StringPtr buffer, XMP_StringLen length) : TXMPMeta()
{
    ParseFromBuffer(buffer, length);
}

// Copies share the Packet: a property set, a parse or an Erase through one copy shows in the
// others. Clone is the way to an independent packet.
template <class S> TXMPMeta<S>::TXMPMeta(const TXMPMeta &original) = default;
template <class S> TXMPMeta<S> &TXMPMeta<S>::operator=(const TXMPMeta &rhs) = default;
template <class S> TXMPMeta<S>::~TXMPMeta() = default;

// The base of the typed, array item, struct field and qualifier reads, which only build a path or
// convert the text. A missing property gives false with the outputs untouched; callers that need
// only the form bits pass a null value pointer.
template <class S>
bool TXMPMeta<S>::GetProperty(XMP_StringPtr schemaNS, XMP_StringPtr propName, S *propValue,
                              XMP_OptionBits *options) const
{
    static const char op[] = "GetProperty";
    requireSchema(schemaNS, op);
    requireName(propName, op, schemaNS);
    Text value;
    uint32_t bits = 0;
    if (!found([&] { return xmp_get_property(m_packet->xmp.get(), schemaNS, propName, value, &bits); }, op, schemaNS,
               propName))
        return false;
    value.copyTo(propValue);
    if (options)
        *options = bits;
    return true;
}

// The pointer form to which the string, typed, struct field and qualifier setters lead. A struct
// or array is made with an empty or null value and its form in the options; text together with a
// form bit is refused before the packet is touched.
template <class S>
void TXMPMeta<S>::SetProperty(XMP_StringPtr schemaNS, XMP_StringPtr propName, XMP_StringPtr propValue,
                              XMP_OptionBits options)
{
    static const char op[] = "SetProperty";
    requireSchema(schemaNS, op);
    requireName(propName, op, schemaNS);
    if ((options & kXMP_PropCompositeMask) && propValue && *propValue)
        fail(kXMPErr_BadOptions, "structs and arrays can't have string values", op, schemaNS, propName);
    // exempi turns an empty value with a struct or array form into the toolkit's "no value";
    // it must never be given a null pointer.
    check([&] { return xmp_set_property(m_packet->xmp.get(), schemaNS, propName, propValue ? propValue : "",
                           withImpliedForm(options)); },
          op, schemaNS, propName);
}

template <class S>
void TXMPMeta<S>::SetProperty(XMP_StringPtr schemaNS, XMP_StringPtr propName, const S &propValue,
                              XMP_OptionBits options)
{
    SetProperty(schemaNS, propName, propValue.c_str(), options);
}

// The delete functions for array items, struct fields and qualifiers end here with a composed
// path. Errors of the toolkit call then carry this function's name and that path.
template <class S> void TXMPMeta<S>::DeleteProperty(XMP_StringPtr schemaNS, XMP_StringPtr propName)
{
    static const char op[] = "DeleteProperty";
    requireSchema(schemaNS, op);
    requireName(propName, op, schemaNS);
    check([&] { return xmp_delete_property(m_packet->xmp.get(), schemaNS, propName); }, op, schemaNS, propName);
}

// Asks for the existence alone, without fetching the value. The array item, struct field and
// qualifier tests pass their composed paths to it.
template <class S>
bool TXMPMeta<S>::DoesPropertyExist(XMP_StringPtr schemaNS, XMP_StringPtr propName) const
{
    static const char op[] = "DoesPropertyExist";
    requireSchema(schemaNS, op);
    requireName(propName, op, schemaNS);
    return found([&] { return xmp_has_property(m_packet->xmp.get(), schemaNS, propName); }, op, schemaNS, propName);
}

// The typed forms go through the text forms of TXMPUtils, which do not depend on the C locale
// the way the toolkit's own number formatting does.
namespace {
// The common first half of the typed reads: false for a missing property, an exception for a
// struct or an array, otherwise the text. The options are written only after the form has been
// checked.
template <class S>
bool simpleText(const TXMPMeta<S> &meta, XMP_StringPtr schemaNS, XMP_StringPtr propName,
                std::string *text, XMP_OptionBits *options, const char *op)
{
    S value;
    XMP_OptionBits bits = 0;
    if (!meta.GetProperty(schemaNS, propName, &value, &bits))
        return false;
    // A struct or array has no text of its own; without this test its empty value would go on to
    // the number and truth value conversions.
    if (!XMP_PropIsSimple(bits))
        fail(kXMPErr_BadXPath, "property must be simple", op, schemaNS, propName);
    *text = value.c_str();
    if (options)
        *options = bits;
    return true;
}
} // namespace

template <class S>
bool TXMPMeta<S>::GetProperty_Bool(XMP_StringPtr schemaNS, XMP_StringPtr propName, bool *propValue,
                                   XMP_OptionBits *options) const
{
    std::string text;
    if (!simpleText(*this, schemaNS, propName, &text, options, "GetProperty_Bool"))
        return false;
    // Converted into a local first, so an exception from the conversion leaves propValue
    // unchanged. The conversion also runs for a null propValue, which lets a caller test the text
    // without taking the value. The options have already been written by then. The three number
    // reads below follow the same order.
    const bool value = TXMPUtils<S>::ConvertToBool(text.c_str());
    if (propValue)
        *propValue = value;
    return true;
}

template <class S>
bool TXMPMeta<S>::GetProperty_Int(XMP_StringPtr schemaNS, XMP_StringPtr propName, XMP_Int32 *propValue,
                                  XMP_OptionBits *options) const
{
    std::string text;
    if (!simpleText(*this, schemaNS, propName, &text, options, "GetProperty_Int"))
        return false;
    const XMP_Int32 value = TXMPUtils<S>::ConvertToInt(text.c_str());
    if (propValue)
        *propValue = value;
    return true;
}

template <class S>
bool TXMPMeta<S>::GetProperty_Int64(XMP_StringPtr schemaNS, XMP_StringPtr propName, XMP_Int64 *propValue,
                                    XMP_OptionBits *options) const
{
    std::string text;
    if (!simpleText(*this, schemaNS, propName, &text, options, "GetProperty_Int64"))
        return false;
    const XMP_Int64 value = TXMPUtils<S>::ConvertToInt64(text.c_str());
    if (propValue)
        *propValue = value;
    return true;
}

template <class S>
bool TXMPMeta<S>::GetProperty_Float(XMP_StringPtr schemaNS, XMP_StringPtr propName, double *propValue,
                                    XMP_OptionBits *options) const
{
    std::string text;
    if (!simpleText(*this, schemaNS, propName, &text, options, "GetProperty_Float"))
        return false;
    const double value = TXMPUtils<S>::ConvertToFloat(text.c_str());
    if (propValue)
        *propValue = value;
    return true;
}

// Makes the text form and stores it as an ordinary simple property. The text is never empty, so
// struct or array bits in the options end in SetProperty's refusal. The number setters below work
// alike.
template <class S>
void TXMPMeta<S>::SetProperty_Bool(XMP_StringPtr schemaNS, XMP_StringPtr propName, bool propValue,
                                   XMP_OptionBits options)
{
    std::string text;
    TXMPUtils<std::string>::ConvertFromBool(propValue, &text);
    SetProperty(schemaNS, propName, text.c_str(), options);
}

template <class S>
void TXMPMeta<S>::SetProperty_Int(XMP_StringPtr schemaNS, XMP_StringPtr propName, XMP_Int32 propValue,
                                  XMP_OptionBits options)
{
    std::string text;
    // The null format leaves the choice of the text form to the conversion. The std::string
    // variant serves both instantiations, because SetProperty needs only a C string.
    TXMPUtils<std::string>::ConvertFromInt(propValue, nullptr, &text);
    SetProperty(schemaNS, propName, text.c_str(), options);
}

template <class S>
void TXMPMeta<S>::SetProperty_Int64(XMP_StringPtr schemaNS, XMP_StringPtr propName, XMP_Int64 propValue,
                                    XMP_OptionBits options)
{
    std::string text;
    TXMPUtils<std::string>::ConvertFromInt64(propValue, nullptr, &text);
    SetProperty(schemaNS, propName, text.c_str(), options);
}

template <class S>
void TXMPMeta<S>::SetProperty_Float(XMP_StringPtr schemaNS, XMP_StringPtr propName, double propValue,
                                    XMP_OptionBits options)
{
    std::string text;
    TXMPUtils<std::string>::ConvertFromFloat(propValue, nullptr, &text);
    SetProperty(schemaNS, propName, text.c_str(), options);
}

// Reads the item as a property with an indexed path. An index without an item gives false, as any
// missing property does.
template <class S>
bool TXMPMeta<S>::GetArrayItem(XMP_StringPtr schemaNS, XMP_StringPtr arrayName, XMP_Index itemIndex,
                               S *itemValue, XMP_OptionBits *options) const
{
    const std::string path = arrayItemPath(schemaNS, arrayName, itemIndex, "GetArrayItem");
    return GetProperty(schemaNS, path.c_str(), itemValue, options);
}

// Replaces an item, or inserts one when an insert bit is set. Simple items go to exempi in one
// call; struct and array items need the path, and with an insert bit two steps.
template <class S>
void TXMPMeta<S>::SetArrayItem(XMP_StringPtr schemaNS, XMP_StringPtr arrayName, XMP_Index itemIndex,
                               XMP_StringPtr itemValue, XMP_OptionBits options)
{
    static const char op[] = "SetArrayItem";
    const std::string path = arrayItemPath(schemaNS, arrayName, itemIndex, op);
    // Kept apart from the form bits, because placing the item and giving it its form are separate
    // calls for a struct or array item.
    const XMP_OptionBits insert = options & (kXMP_InsertBeforeItem | kXMP_InsertAfterItem);
    if (!(options & kXMP_PropCompositeMask)) {
        check([&] { return xmp_set_array_item(m_packet->xmp.get(), schemaNS, arrayName, itemIndex,
                                 itemValue ? itemValue : "", options); },
              op, schemaNS, path.c_str());
        return;
    }
    if (itemValue && *itemValue)
        fail(kXMPErr_BadOptions, "structs and arrays can't have string values", op, schemaNS, path.c_str());
    // exempi hands the item value on as text, which the toolkit refuses for a struct or array
    // item. An inserted item is placed first as an empty simple item; the item then gets its
    // form through its path.
    std::string target = path;
    if (insert) {
        // Must be counted before the insertion, which makes the array one longer. Only the count
        // from before tells where the old last item stood.
        const XMP_Index countBefore = CountArrayItems(schemaNS, arrayName);
        check([&] { return xmp_set_array_item(m_packet->xmp.get(), schemaNS, arrayName, itemIndex, "", insert); }, op,
              schemaNS, path.c_str());
        // Finds the index of the new item. In an array of 3, inserting before item 2 puts it at 2,
        // and inserting after item 2 puts it at 3. With kXMP_ArrayLastItem the start is 3: before
        // the last gives 3, and after it gives 4.
        XMP_Index at = itemIndex == kXMP_ArrayLastItem ? countBefore : itemIndex;
        if (insert & kXMP_InsertAfterItem)
            ++at;
        target = arrayItemPath(schemaNS, arrayName, at, op);
    }
    // Gives the item its struct or array form. The insert bits are removed, because they place an
    // item among others and the path already names the exact one.
    check([&] { return xmp_set_property(m_packet->xmp.get(), schemaNS, target.c_str(), "", withImpliedForm(options & ~insert)); },
          op, schemaNS, target.c_str());
}

template <class S>
void TXMPMeta<S>::SetArrayItem(XMP_StringPtr schemaNS, XMP_StringPtr arrayName, XMP_Index itemIndex,
                               const S &itemValue, XMP_OptionBits options)
{
    SetArrayItem(schemaNS, arrayName, itemIndex, itemValue.c_str(), options);
}

// Adds an item at the end. For a simple item exempi takes the array options along and handles the
// array itself; for a struct or array item this function finds or creates the array and then
// writes to the index after the last.
template <class S>
void TXMPMeta<S>::AppendArrayItem(XMP_StringPtr schemaNS, XMP_StringPtr arrayName,
                                  XMP_OptionBits arrayOptions, XMP_StringPtr itemValue,
                                  XMP_OptionBits itemOptions)
{
    static const char op[] = "AppendArrayItem";
    requireSchema(schemaNS, op);
    requireName(arrayName, op, schemaNS);
    if (!(itemOptions & kXMP_PropCompositeMask)) {
        check([&] { return xmp_append_array_item(m_packet->xmp.get(), schemaNS, arrayName, arrayOptions,
                                    itemValue ? itemValue : "", itemOptions); },
              op, schemaNS, arrayName);
        return;
    }
    if (itemValue && *itemValue)
        fail(kXMPErr_BadOptions, "structs and arrays can't have string values", op, schemaNS, arrayName);
    // A struct or array item is made through its path (see SetArrayItem).
    XMP_OptionBits existing = 0;
    // Only the form is of interest, so no value is fetched for the caller. A missing array is
    // created only when arrayOptions name an array form; for an existing one arrayOptions are not
    // looked at in this branch.
    if (!GetProperty(schemaNS, arrayName, static_cast<S *>(nullptr), &existing)) {
        if (!(arrayOptions & kXMP_PropArrayFormMask))
            fail(kXMPErr_BadOptions, "explicit array options required to create a new array", op,
                 schemaNS, arrayName);
        // Only the array form bits are passed on, so other bits in arrayOptions have no effect on
        // the new array.
        SetProperty(schemaNS, arrayName, "", arrayOptions & kXMP_PropArrayFormMask);
    } else if (!XMP_PropIsArray(existing)) {
        fail(kXMPErr_BadXPath, "the named property is not an array", op, schemaNS, arrayName);
    }
    const XMP_Index count = CountArrayItems(schemaNS, arrayName);
    // Array indexes start at 1, so count + 1 is the first free place: a new array gives item 1, an
    // array of 3 gives item 4. Writing to that path creates the item.
    const std::string path = arrayItemPath(schemaNS, arrayName, count + 1, op);
    SetProperty(schemaNS, path.c_str(), "", itemOptions);
}

template <class S>
void TXMPMeta<S>::AppendArrayItem(XMP_StringPtr schemaNS, XMP_StringPtr arrayName,
                                  XMP_OptionBits arrayOptions, const S &itemValue,
                                  XMP_OptionBits itemOptions)
{
    AppendArrayItem(schemaNS, arrayName, arrayOptions, itemValue.c_str(), itemOptions);
}

// Removes the item through its path. The items behind it move up by one, so a loop that deletes
// several should run from the highest index down.
template <class S>
void TXMPMeta<S>::DeleteArrayItem(XMP_StringPtr schemaNS, XMP_StringPtr arrayName, XMP_Index itemIndex)
{
    const std::string path = arrayItemPath(schemaNS, arrayName, itemIndex, "DeleteArrayItem");
    DeleteProperty(schemaNS, path.c_str());
}

template <class S>
bool TXMPMeta<S>::DoesArrayItemExist(XMP_StringPtr schemaNS, XMP_StringPtr arrayName,
                                     XMP_Index itemIndex) const
{
    const std::string path = arrayItemPath(schemaNS, arrayName, itemIndex, "DoesArrayItemExist");
    return DoesPropertyExist(schemaNS, path.c_str());
}

// Counts by walking over the items, so the time grows with the length of the array. A missing
// array counts as 0, while a property of another form is an error.
template <class S>
XMP_Index TXMPMeta<S>::CountArrayItems(XMP_StringPtr schemaNS, XMP_StringPtr arrayName) const
{
    static const char op[] = "CountArrayItems";
    XMP_OptionBits bits = 0;
    if (!GetProperty(schemaNS, arrayName, static_cast<S *>(nullptr), &bits))
        return 0;
    if (!XMP_PropIsArray(bits))
        fail(kXMPErr_BadXPath, "the named property is not an array", op, schemaNS, arrayName);
    Cursor cursor;
    // Only direct children without qualifiers are visited. An alternative text with two languages
    // therefore counts 2; its xml:lang qualifiers, or the fields of struct items, would otherwise
    // be counted as well.
    check([&] {
        cursor.iterator = xmp_iterator_new(m_packet->xmp.get(), schemaNS, arrayName,
                                           XmpIterOptions(XMP_ITER_JUSTCHILDREN | XMP_ITER_OMITQUALIFIERS));
        return cursor.iterator != nullptr;
    }, op, schemaNS, arrayName);
    XMP_Index count = 0;
    // The outputs are null because only the number of steps matters. The first false ends the
    // count.
    while (found([&] { return xmp_iterator_next(cursor.iterator, nullptr, nullptr, nullptr, nullptr); }, op,
                 schemaNS, arrayName))
        ++count;
    return count;
}

// Composes the field's path and reads it like any property. An error while the path is built names
// this function, a later one names GetProperty and shows the composed path.
template <class S>
bool TXMPMeta<S>::GetStructField(XMP_StringPtr schemaNS, XMP_StringPtr structName, XMP_StringPtr fieldNS,
                                 XMP_StringPtr fieldName, S *fieldValue, XMP_OptionBits *options) const
{
    const std::string path = structFieldPath(schemaNS, structName, fieldNS, fieldName, "GetStructField");
    return GetProperty(schemaNS, path.c_str(), fieldValue, options);
}

// A null or empty fieldValue with a struct or array bit in the options makes a nested struct or
// array; SetProperty checks that combination.
template <class S>
void TXMPMeta<S>::SetStructField(XMP_StringPtr schemaNS, XMP_StringPtr structName, XMP_StringPtr fieldNS,
                                 XMP_StringPtr fieldName, XMP_StringPtr fieldValue, XMP_OptionBits options)
{
    const std::string path = structFieldPath(schemaNS, structName, fieldNS, fieldName, "SetStructField");
    SetProperty(schemaNS, path.c_str(), fieldValue, options);
}

template <class S>
void TXMPMeta<S>::SetStructField(XMP_StringPtr schemaNS, XMP_StringPtr structName, XMP_StringPtr fieldNS,
                                 XMP_StringPtr fieldName, const S &fieldValue, XMP_OptionBits options)
{
    SetStructField(schemaNS, structName, fieldNS, fieldName, fieldValue.c_str(), options);
}

template <class S>
void TXMPMeta<S>::DeleteStructField(XMP_StringPtr schemaNS, XMP_StringPtr structName,
                                    XMP_StringPtr fieldNS, XMP_StringPtr fieldName)
{
    const std::string path = structFieldPath(schemaNS, structName, fieldNS, fieldName, "DeleteStructField");
    DeleteProperty(schemaNS, path.c_str());
}

template <class S>
bool TXMPMeta<S>::DoesStructFieldExist(XMP_StringPtr schemaNS, XMP_StringPtr structName,
                                       XMP_StringPtr fieldNS, XMP_StringPtr fieldName) const
{
    const std::string path =
        structFieldPath(schemaNS, structName, fieldNS, fieldName, "DoesStructFieldExist");
    return DoesPropertyExist(schemaNS, path.c_str());
}

// A qualifier is addressed by a path below its property and then read like a property of its own,
// so GetProperty's rules for missing values and outputs hold here too.
template <class S>
bool TXMPMeta<S>::GetQualifier(XMP_StringPtr schemaNS, XMP_StringPtr propName, XMP_StringPtr qualNS,
                               XMP_StringPtr qualName, S *qualValue, XMP_OptionBits *options) const
{
    const std::string path = qualifierPath(schemaNS, propName, qualNS, qualName, "GetQualifier");
    return GetProperty(schemaNS, path.c_str(), qualValue, options);
}

template <class S>
void TXMPMeta<S>::SetQualifier(XMP_StringPtr schemaNS, XMP_StringPtr propName, XMP_StringPtr qualNS,
                               XMP_StringPtr qualName, XMP_StringPtr qualValue, XMP_OptionBits options)
{
    static const char op[] = "SetQualifier";
    const std::string path = qualifierPath(schemaNS, propName, qualNS, qualName, op);
    // A qualifier describes a property that is already there, so the property has to be set first.
    // The test comes before the write, which leaves the packet unchanged when it fails.
    if (!DoesPropertyExist(schemaNS, propName))
        fail(kXMPErr_BadXPath, "specified property does not exist", op, schemaNS, propName);
    SetProperty(schemaNS, path.c_str(), qualValue, options);
}

template <class S>
void TXMPMeta<S>::DeleteQualifier(XMP_StringPtr schemaNS, XMP_StringPtr propName, XMP_StringPtr qualNS,
                                  XMP_StringPtr qualName)
{
    const std::string path = qualifierPath(schemaNS, propName, qualNS, qualName, "DeleteQualifier");
    DeleteProperty(schemaNS, path.c_str());
}

template <class S>
bool TXMPMeta<S>::DoesQualifierExist(XMP_StringPtr schemaNS, XMP_StringPtr propName,
                                     XMP_StringPtr qualNS, XMP_StringPtr qualName) const
{
    const std::string path = qualifierPath(schemaNS, propName, qualNS, qualName, "DoesQualifierExist");
    return DoesPropertyExist(schemaNS, path.c_str());
}

// Picks one item of an alternative text by language. The specific language is required, the
// generic one may be null. The match need not be exact: asking for "en-GB" in an array that holds
// only "x-default" gives that item, and actualLang tells which language was taken.
template <class S>
bool TXMPMeta<S>::GetLocalizedText(XMP_StringPtr schemaNS, XMP_StringPtr altTextName,
                                   XMP_StringPtr genericLang, XMP_StringPtr specificLang,
                                   S *actualLang, S *itemValue, XMP_OptionBits *options) const
{
    static const char op[] = "GetLocalizedText";
    requireSchema(schemaNS, op);
    requireName(altTextName, op, schemaNS);
    if (!specificLang || !*specificLang)
        fail(kXMPErr_BadParam, "empty specific language", op, schemaNS, altTextName);
    Text lang, value;
    uint32_t bits = 0;
    if (!found([&] { return xmp_get_localized_text(m_packet->xmp.get(), schemaNS, altTextName,
                                      genericLang ? genericLang : "", specificLang, lang, value, &bits); },
               op, schemaNS, altTextName))
        return false;
    lang.copyTo(actualLang);
    value.copyTo(itemValue);
    if (options)
        *options = bits;
    return true;
}

// Writes the item for the specific language; the generic language only helps the toolkit to choose
// the item, and null stands for none. A null itemValue is stored as empty text and does not delete
// the item; DeleteLocalizedText does that.
template <class S>
void TXMPMeta<S>::SetLocalizedText(XMP_StringPtr schemaNS, XMP_StringPtr altTextName,
                                   XMP_StringPtr genericLang, XMP_StringPtr specificLang,
                                   XMP_StringPtr itemValue, XMP_OptionBits options)
{
    static const char op[] = "SetLocalizedText";
    requireSchema(schemaNS, op);
    requireName(altTextName, op, schemaNS);
    if (!specificLang || !*specificLang)
        fail(kXMPErr_BadParam, "empty specific language", op, schemaNS, altTextName);
    check([&] { return xmp_set_localized_text(m_packet->xmp.get(), schemaNS, altTextName, genericLang ? genericLang : "",
                                 specificLang, itemValue ? itemValue : "", options); },
          op, schemaNS, altTextName);
}

template <class S>
void TXMPMeta<S>::SetLocalizedText(XMP_StringPtr schemaNS, XMP_StringPtr altTextName,
                                   XMP_StringPtr genericLang, XMP_StringPtr specificLang,
                                   const S &itemValue, XMP_OptionBits options)
{
    SetLocalizedText(schemaNS, altTextName, genericLang, specificLang, itemValue.c_str(), options);
}

template <class S>
void TXMPMeta<S>::DeleteLocalizedText(XMP_StringPtr schemaNS, XMP_StringPtr altTextName,
                                      XMP_StringPtr genericLang, XMP_StringPtr specificLang)
{
    static const char op[] = "DeleteLocalizedText";
    requireSchema(schemaNS, op);
    requireName(altTextName, op, schemaNS);
    if (!specificLang || !*specificLang)
        fail(kXMPErr_BadParam, "empty specific language", op, schemaNS, altTextName);
    check([&] { return xmp_delete_localized_text(m_packet->xmp.get(), schemaNS, altTextName,
                                    genericLang ? genericLang : "", specificLang); },
          op, schemaNS, altTextName);
}

// Collects the pieces of a packet and parses them with the last call. The packet's tree is
// replaced only at the very end, so any exception on the way leaves the old properties in place.
// The collected bytes are gone after a failure, and the next call starts a new packet.
template <class S>
void TXMPMeta<S>::ParseFromBuffer(XMP_StringPtr buffer, XMP_StringLen length, XMP_OptionBits options)
{
    static const char op[] = "ParseFromBuffer";
    Packet &packet = *m_packet;
    // A null buffer is accepted with length 0 only, which lets a caller finish a sequence of
    // pieces without adding bytes. The test has to precede strlen, since kXMP_UseNullTermination
    // is not 0 either.
    if (!buffer && length != 0) {
        packet.pending.clear();
        fail(kXMPErr_BadParam, "null buffer", op);
    }
    const size_t size = length == kXMP_UseNullTermination ? std::strlen(buffer) : size_t(length);
    // Written as a subtraction so that a huge size cannot wrap around in a sum. The difference
    // itself cannot fall below 0, because this same test keeps the collected bytes within the
    // limit.
    if (size > xmppacket::kMaxBytes - packet.pending.size()) {
        const std::string bytes = std::to_string(packet.pending.size() + size) + " bytes";
        packet.pending.clear();
        fail(kXMPErr_BadXML, "packet larger than " + std::to_string(xmppacket::kMaxBytes >> 20) + " MiB", op,
             bytes.c_str());
    }
    if (size)
        packet.pending.append(buffer, size);
    // More pieces follow: nothing is parsed yet, and reads still see the old tree.
    if (options & kXMP_ParseMoreBuffers)
        return;

    // Empties the collected bytes before anything below can throw, so a malformed packet is not
    // put in front of the next one.
    std::string data;
    data.swap(packet.pending);
    // Parsed into a new packet, so that a malformed packet leaves this one untouched (the
    // toolkit stops halfway and would leave a partial tree).
    XmpHandle parsed = newEmpty(op);
    // Without any bytes the new, empty packet simply takes the place of the old one.
    if (!data.empty()) {
        const std::string bytes = std::to_string(data.size()) + " bytes";
        // UTF-16 and UTF-32 packets are parsed as UTF-8 (exempi reads no UTF-32), without the XML
        // declaration that names their old encoding.
        bool converted = false;
        std::string text = xmppacket::asUtf8(data, &converted);
        // After the conversion the declaration would name an encoding that the text no longer has,
        // and the parser could follow it.
        if (converted)
            text.erase(0, declarationEnd(text));
        // The scan runs on the text that exempi will get and before exempi sees it, so the limits
        // on document type, depth and crowding are applied before the costly parse.
        const xmppacket::Shape shape = xmppacket::scan(text);
        if (shape.doctype)
            fail(kXMPErr_BadXML, "DOCTYPE is not allowed", op, bytes.c_str());
        if (shape.depth > xmppacket::kMaxDepth)
            fail(kXMPErr_BadXML,
                 "elements nest deeper than " + std::to_string(xmppacket::kMaxDepth) + " levels", op,
                 bytes.c_str());
        if (shape.crowding > xmppacket::kMaxCrowding)
            fail(kXMPErr_BadXML,
                 "too many properties to read in time (more than 10,000 of one node, or as many "
                 "spread over nodes)",
                 op, bytes.c_str());
        check([&] { return xmp_parse(parsed.get(), text.data(), text.size()); }, op, bytes.c_str());
        // An empty result has several causes, which the scan's findings tell apart. An x:xmpmeta
        // element without properties is a valid empty packet and passes.
        if (isEmptyPacket(parsed.get())) {
            // A bare rdf:RDF root is wrapped and parsed a second time. With kXMP_RequireXMPMeta it
            // stays unread: if it holds properties, the next test throws for the absent x:xmpmeta
            // element; if it holds none, the packet becomes empty.
            if (shape.rootIsRdf && !(options & kXMP_RequireXMPMeta)) {
                const std::string wrapped = wrapInXmpMeta(text);
                XmpHandle again = newEmpty(op);
                check([&] { return xmp_parse(again.get(), wrapped.data(), wrapped.size()); }, op,
                      bytes.c_str());
                parsed = again;
            }
            // An empty read of a packet that holds properties would have a later write-back
            // wipe them.
            if (shape.properties && isEmptyPacket(parsed.get()))
                fail(kXMPErr_BadXMP,
                     shape.xmpMeta ? "the packet's properties could not be read" : "no x:xmpmeta element around rdf:RDF",
                     op, bytes.c_str());
            // Well-formed XML of another kind: the toolkit finds nothing in it and says nothing,
            // but it is no XMP packet.
            if (shape.anyElement && !shape.xmpMeta && !shape.rootIsRdf && !shape.properties)
                fail(kXMPErr_BadXMP, "no x:xmpmeta or rdf:RDF element in the buffer", op, bytes.c_str());
        }
    }
    // The only change to the tree, made after every test has passed. Since the Packet is shared,
    // copies of this object see the new tree too.
    packet.xmp = parsed;
}

// Writes into a local text first, so the caller's string stays unchanged when the toolkit fails.
template <class S>
void TXMPMeta<S>::SerializeToBuffer(S *rdfString, XMP_OptionBits options, XMP_StringLen padding) const
{
    Text out;
    check([&] { return xmp_serialize(m_packet->xmp.get(), out, options, padding); }, "SerializeToBuffer");
    out.copyTo(rdfString);
}

template <class S>
void TXMPMeta<S>::SerializeToBuffer(S *rdfString, XMP_OptionBits options, XMP_StringLen padding,
                                    XMP_StringPtr newline, XMP_StringPtr indent, XMP_Index baseIndent) const
{
    Text out;
    check([&] { return xmp_serialize_and_format(m_packet->xmp.get(), out, options, padding, newline ? newline : "",
                                   indent ? indent : "", baseIndent); },
          "SerializeToBuffer");
    out.copyTo(rdfString);
}

// The options are ignored. The copy gets a Packet of its own, without any bytes still waiting from
// an unfinished ParseFromBuffer.
template <class S> TXMPMeta<S> TXMPMeta<S>::Clone(XMP_OptionBits) const
{
    // exempi's xmp_copy shares the toolkit's packet instead of copying it; a serialised copy is
    // a true one (the data model survives serialisation unchanged).
    static const char op[] = "Clone";
    Text text;
    check([&] { return xmp_serialize(m_packet->xmp.get(), text, XMP_SERIAL_OMITPACKETWRAPPER, 0); }, op);
    TXMPMeta<S> copy;
    // Calls the toolkit directly, because the text was just written by it and needs none of
    // ParseFromBuffer's conversion, scan or wrapping.
    check([&] { return xmp_parse(copy.m_packet->xmp.get(), text.data(), text.size()); }, op);
    return copy;
}

// Empties the packet for all copies that share it. The pieces of an unfinished ParseFromBuffer are
// dropped as well; otherwise they would be put in front of the next buffer.
template <class S> void TXMPMeta<S>::Erase()
{
    m_packet->xmp = newEmpty("Erase");
    m_packet->pending.clear();
}

// A further string type needs its own line here, because the member definitions are visible in
// this source file only.
template class TXMPMeta<XQString>;
template class TXMPMeta<std::string>;
