// The tracer of this component's public classes.
#pragma once

#include <vyr/creation_args.h>

namespace crypto::cdb2::internal {

inline vyr::TracerHolder MakeTracer(const vyr::ObjectCreationArgs& args)
{
    return vyr::trace::MakeComponentTracer(args.GetTracer(), "cdb2");
}

} // namespace crypto::cdb2::internal
