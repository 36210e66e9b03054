// The tracer under whose name all objects of the crypto provider write.
#pragma once

#include <vyr/tracer.h>

namespace vyr {
struct IServiceLocator;
}

namespace crypto::crypto_provider {

/// Lines start with "crypt" alone, also when `tracer` is another component's. Null gives null.
vyr::TracerHolder CreateCryptTracer(vyr::ITracer* tracer);

/// The creator's locator, except that it answers with the "crypt" tracer. Throws when the creator has no tracer.
vyr::intrusive_ptr<vyr::IServiceLocator> CreateComponentServiceLocator(vyr::IServiceLocator* locator);

} // namespace crypto::crypto_provider
