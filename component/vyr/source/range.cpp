/*
 * Throws standard exceptions from plain functions that never return, with the operation's name as
 * message where one is given.
 */
#include <vyr/range.h>

#include <new>
#include <stdexcept>

namespace vyr::detail {

void ThrowOutOfRange(const char* operation)
{
    throw std::out_of_range(operation);
}

void ThrowLengthError(const char* operation)
{
    throw std::length_error(operation);
}

void ThrowBadAlloc()
{
    throw std::bad_alloc();
}

} // namespace vyr::detail
