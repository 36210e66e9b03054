/*
 * Turns failures into error numbers at the library's border, and brackets OpenSSL's error queue
 * with a mark so that entries a call adds are dropped.
 */
#include "call.h"

#include <openssl/err.h>

#include <new>
#include <utility>

namespace system_trust {

uint32_t SystemTrustGetLastError()
{
    return os::LastError();
}

// Call it only inside a catch handler: the bare rethrow needs a current exception, else the
// process terminates.
uint32_t CurrentExceptionError() noexcept
{
    try
    {
        throw;
    }
    catch (const Failure& failure)
    {
        return failure.Error();
    }
    catch (const std::bad_alloc&)
    {
        return kErrorOutOfMemory;
    }
    catch (...)
    {
        return kErrorUnexpected;
    }
}

OpenSslErrorScope::OpenSslErrorScope() noexcept
{
    ERR_set_mark();
}

OpenSslErrorScope::~OpenSslErrorScope()
{
    ERR_pop_to_mark();
}

bool ReserveOutput(const void* buffer, uint32_t* size, size_t needed)
{
    Require(size && needed <= UINT32_MAX);
    // Stored before the capacity check, so a caller offering 20 bytes for 32 fails but learns 32.
    const uint32_t capacity = std::exchange(*size, static_cast<uint32_t>(needed));
    Require(!buffer || capacity >= needed, kErrorMoreData);
    return buffer != nullptr;
}

} // namespace system_trust
