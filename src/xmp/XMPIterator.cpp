// TXMPIterator over exempi's iterators.

#include "XMPToolkit.h"
#include "XMPToolkitCalls.h"

using namespace xmptoolkit;

namespace {
// Opens the iterator and keeps the packet's handle beside it. The handle is the one held at this
// moment: a later ParseFromBuffer or Erase puts a new one into the packet, and the iteration goes
// on over the old tree.
std::shared_ptr<Cursor> openCursor(const XmpHandle &xmp, XMP_StringPtr schemaNS, XMP_StringPtr propName,
                                   XMP_OptionBits options)
{
    static const char op[] = "TXMPIterator";
    if (propName && *propName && (!schemaNS || !*schemaNS))
        fail(kXMPErr_BadSchema, "a property iteration needs its schema", op, nullptr, propName);
    auto cursor = std::make_shared<Cursor>();
    cursor->xmp = xmp;
    // Empty strings become null, so "no schema" and "no property" have one form for exempi.
    check([&] {
        cursor->iterator = xmp_iterator_new(xmp.get(), schemaNS && *schemaNS ? schemaNS : nullptr,
                                            propName && *propName ? propName : nullptr, XmpIterOptions(options));
        return cursor->iterator != nullptr;
    }, op, schemaNS, propName);
    return cursor;
}
} // namespace

template <class S>
TXMPIterator<S>::TXMPIterator(const TXMPMeta<S> &xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr propName,
                              XMP_OptionBits options)
    : m_cursor(openCursor(xmpObj.m_packet->xmp, schemaNS, propName, options))
{
}

template <class S>
TXMPIterator<S>::TXMPIterator(const TXMPMeta<S> &xmpObj, XMP_StringPtr schemaNS, XMP_OptionBits options)
    : m_cursor(openCursor(xmpObj.m_packet->xmp, schemaNS, nullptr, options))
{
}

template <class S>
TXMPIterator<S>::TXMPIterator(const TXMPMeta<S> &xmpObj, XMP_OptionBits options)
    : m_cursor(openCursor(xmpObj.m_packet->xmp, nullptr, nullptr, options))
{
}

// Copies share one cursor, so Next or Skip on one copy also moves the others.
template <class S> TXMPIterator<S>::TXMPIterator(const TXMPIterator &original) = default;
template <class S> TXMPIterator<S> &TXMPIterator<S>::operator=(const TXMPIterator &rhs) = default;
template <class S> TXMPIterator<S>::~TXMPIterator() = default;

template <class S> bool TXMPIterator<S>::Next(S *schemaNS, S *propPath, S *propValue, XMP_OptionBits *options)
{
    Text schema, path, value;
    uint32_t bits = 0;
    // False is the normal end of the iteration; the caller's outputs are then left untouched.
    if (!found([&] { return xmp_iterator_next(m_cursor->iterator, schema, path, value, &bits); }, "TXMPIterator::Next"))
        return false;
    schema.copyTo(schemaNS);
    path.copyTo(propPath);
    value.copyTo(propValue);
    if (options)
        *options = bits;
    return true;
}

template <class S> void TXMPIterator<S>::Skip(XMP_OptionBits options)
{
    // Acts on the shared cursor and so decides what the following Next calls visit.
    check([&] { return xmp_iterator_skip(m_cursor->iterator, XmpIterSkipOptions(options)); }, "TXMPIterator::Skip");
}

// The member definitions live in this source file, so only the string types instantiated here can
// be linked.
template class TXMPIterator<XQString>;
template class TXMPIterator<std::string>;
