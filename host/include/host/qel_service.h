// Wiring the module's qel service into the host. Failures throw Error.
#pragma once

#include <crypto/qel/crl_provider.h>
#include <crypto/qel/service.h>
#include <host/host.h>
#include <host/qel_roots.h>
#include <storage/data_storage.h>

namespace host {

/// Registers `roots` as both roots providers, then creates and registers the service.
vyr::intrusive_ptr<crypto::qel::IQelService> RegisterQelService(const Host& host,
                                                                const vyr::intrusive_ptr<QelRoots>& roots);

/// After the service. The provider reads `storage` once; its IStorageUpdateDelegate takes later containers.
vyr::intrusive_ptr<crypto::qel::IQelCrlProvider> RegisterQelCrlProvider(const Host& host,
                                                                        storage::IDataStorage& storage);
/// The same for a container in a file of any name.
vyr::intrusive_ptr<crypto::qel::IQelCrlProvider> RegisterQelCrlProvider(const Host& host, const std::string& path);

/// The contents octets of an identifier in dotted decimal, the form in which a verifier takes a purpose.
vyr::Bytes EncodeOid(const std::string& text);

} // namespace host
