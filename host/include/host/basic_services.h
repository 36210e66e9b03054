// The services that have nothing to set: memory and environment variables.
#pragma once

#include <vyr/allocator.h>
#include <vyr/environment.h>

namespace host {

vyr::intrusive_ptr<vyr::IAllocator> CreateAllocator();
/// The variables of this process.
vyr::intrusive_ptr<vyr::IEnvironment> CreateEnvironment();

} // namespace host
