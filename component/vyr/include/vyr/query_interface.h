// Typed queries for another interface of an object. The source is a plain or an owning interface pointer.
#pragma once

#include <vyr/exception.h>
#include <vyr/object.h>

namespace vyr {

class BadQueryInterfaceException : public exception
{
public:
    BadQueryInterfaceException(SourceLocation location, iid_t iid);
};

/// Returns the object's own answer; a null source gives null and sOK.
template <class I, class Source>
result_t QueryInterface(const Source& source, I** out) noexcept
{
    void* found = nullptr;
    const result_t result = source ? source->QueryInterface(I::kIid, &found) : sOK;
    *out = static_cast<I*>(found);
    return result;
}

/// Null when the source is null or lacks the interface.
template <class I, class Source>
intrusive_ptr<I> TryQueryInterface(const Source& source) noexcept
{
    intrusive_ptr<I> found;
    QueryInterface(source, found.put());
    return found;
}

/// Null for a null source; throws BadQueryInterfaceException when the object lacks the interface.
template <class I, class Source>
intrusive_ptr<I> query_interface_cast(const Source& source)
{
    intrusive_ptr<I> found;
    if (FAILED(QueryInterface(source, found.put())))
        throw BadQueryInterfaceException(VYR_HERE, I::kIid);
    return found;
}

/// Never null: throws BadQueryInterfaceException instead.
template <class I, class Source>
intrusive_ptr<I> QueryInterfaceOrThrow(const Source& source)
{
    intrusive_ptr<I> found = query_interface_cast<I>(source);
    if (!found)
        throw BadQueryInterfaceException(VYR_HERE, I::kIid);
    return found;
}

} // namespace vyr
