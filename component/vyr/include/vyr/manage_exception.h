// The boundary of an interface, where exceptions become result codes.
#pragma once

#include <vyr/exception.h>
#include <vyr/trace.h>

namespace vyr {

struct IServiceLocator;

/// Traces the current exception and those nested in it as one line behind `label`, and returns the code of the
/// outermost. Tracer, locator and label may be null.
result_t ManageException(ITracer* tracer, const char* label = nullptr) noexcept;
result_t ManageException(IServiceLocator* locator, const char* label = nullptr) noexcept;
result_t ManageException() noexcept;

template <class Source>
result_t ManageException(const intrusive_ptr<Source>& tracerOrLocator, const char* label = nullptr) noexcept
{
    return ManageException(tracerOrLocator.get(), label);
}

namespace detail {

/// The code of one exception. Its text goes to `stream`, unless that is null.
result_t ResultFromExceptionPtr(const std::exception_ptr& error, TextStream* stream) noexcept;

} // namespace detail
} // namespace vyr

/// Inside a handler: manages the current exception and returns its code.
#define VYR_RETURN_MANAGED(tracer)                                                                                     \
    VYR_RETURN(tracer, ::vyr::ManageException(tracer, VYR_TRACE_LABEL), "Exception managed! ")

/// The handler that ends every interface method:
///
///     vyr::result_t Store::Add(const Item& item)
///     try
///     {
///         items_.push_back(item);
///         return vyr::sOK;
///     }
///     VYR_CATCH_ALL(tracer_)
#define VYR_CATCH_ALL(tracer)                                                                                          \
    catch (...)                                                                                                        \
    {                                                                                                                  \
        VYR_RETURN_MANAGED(tracer);                                                                                    \
    }
