#include "hash_calculator_impl.h"

namespace crypto::hash::detail {

vyr::result_t CheckRange(const vyr::TracerHolder& tracer, vyr::ByteRange range, const char* name)
{
    // As integers, because the end of such a range is not a pointer that may be formed.
    const auto begin = reinterpret_cast<uintptr_t>(range.data());
    const uintptr_t end = begin + range.size();
    if (begin == 0)
        VYR_RETURN_RESULT(tracer, vyr::errInvalidArgument, name << ".begin() == nullptr");
    if (end == 0)
        VYR_RETURN_RESULT(tracer, vyr::errInvalidArgument, name << ".end() == nullptr");
    if (begin > end)
        VYR_RETURN_RESULT(tracer, vyr::errInvalidArgument, name << ".begin() > " << name << ".end()");
    return vyr::sOK;
}

} // namespace crypto::hash::detail
