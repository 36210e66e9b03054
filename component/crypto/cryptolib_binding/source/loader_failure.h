// How the loader, which runs before there is any tracer, reports a failure.
#pragma once

#include <vyr/format.h>

#include <stdexcept>

namespace crypto::cryptolib {

template <class... Items>
[[noreturn]] void RaiseLoaderFailure(const Items&... items)
{
    throw std::runtime_error(vyr::Format("Quenta-loader: ", items...).c_str());
}

} // namespace crypto::cryptolib
