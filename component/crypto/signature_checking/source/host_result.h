// The texts of the result codes of the host's task, settings and service managers.
#pragma once

#include <vyr/format.h>
#include <vyr/result.h>

namespace crypto::signature_checking {

/// Prints as "failed, Settings not found (0xa6430001)".
struct HostResult
{
    vyr::result_t code;
};

vyr::TextStream& operator<<(vyr::TextStream& stream, const HostResult& result);

} // namespace crypto::signature_checking
