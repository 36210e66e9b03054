/*
 * Creates two services through the host and publishes them in its locator, where other code can
 * ask for them. The roots are registered before the service that follows them is created. The
 * provider overload that takes a path wraps the file in a storage with one item and passes it to
 * the overload that takes a storage. EncodeOid stands apart from these and turns dotted text into
 * the encoded bytes of an object identifier.
 */
#include <host/file_problem.h>
#include <host/qel_service.h>
#include <host/streams.h>

#include "openssl_ptr.h"

#include <openssl/objects.h>

namespace host {
namespace {

using namespace crypto::qel;

/// A storage whose only item is the container.
class ContainerStorage : public vyr::Implements<storage::IDataStorage>
{
public:
    explicit ContainerStorage(const std::string& path) : container_(OpenFile(path)) {}

    vyr::result_t OpenItem(const vyr::u16string_t& name, std::uint32_t, vyr::IIO** item) override
    {
        // The detach() below leaves container_ null, so a repeated request for the right name ends
        // here too.
        if (name.view() != kCrlContainerItemName || !container_)
            return vyr::errNotFound;
        *item = container_.detach();
        return vyr::sOK;
    }

private:
    /// Handed out once.
    vyr::intrusive_ptr<vyr::IIO> container_;
};

} // namespace

vyr::intrusive_ptr<IQelService> RegisterQelService(const Host& host, const vyr::intrusive_ptr<QelRoots>& roots)
{
    host.GetLocator().Register<ITrustedRootsProvider>(roots);
    host.GetLocator().Register<ITestRootsProvider>(roots);
    auto service = host.Create<IQelService>(kQelServiceClassId);
    host.GetLocator().Register<IQelService>(service);
    return service;
}

vyr::intrusive_ptr<IQelCrlProvider> RegisterQelCrlProvider(const Host& host, storage::IDataStorage& storage)
{
    auto provider = host.Create<IQelCrlProvider>(kCrlProviderClassId, nullptr, &storage);
    host.GetLocator().Register<IQelCrlProvider>(provider);
    return provider;
}

vyr::intrusive_ptr<IQelCrlProvider> RegisterQelCrlProvider(const Host& host, const std::string& path)
try
{
    return RegisterQelCrlProvider(host, *vyr::MakeObject<ContainerStorage>(path));
}
catch (const Error& error)
{
    throw Error(error.Code(), DescribePathFailure(path, error.Code()), Error::kWhole);
}

vyr::Bytes EncodeOid(const std::string& text)
{
    // OpenSSL would read an empty arc as 0 and a blank as a dot.
    const bool strict = text.find_first_not_of("0123456789.") == std::string::npos &&
                        text.find("..") == std::string::npos && !text.ends_with('.');
    const OpenSslPtr<ASN1_OBJECT, ASN1_OBJECT_free> oid(strict ? OBJ_txt2obj(text.c_str(), 1) : nullptr);
    if (!oid)
        throw Error(vyr::errInvalidArgument, "object identifier '" + text + "'");
    // These are the content bytes alone, without a DER tag and length: "1.2.840" gives 2A 86 48,
    // since 1 * 40 + 2 is 2A and 840 takes two base-128 digits.
    return vyr::ToBytes({OBJ_get0_data(oid.get()), OBJ_length(oid.get())});
}

} // namespace host
