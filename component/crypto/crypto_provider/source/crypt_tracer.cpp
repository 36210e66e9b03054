#include <internal/crypto_provider/crypt_tracer.h>
#include <vyr/framework.h>
#include <vyr/object_holders.h>

namespace crypto::crypto_provider {
namespace {

constexpr std::string_view kComponentName = "crypt";

class ComponentServiceLocator : public vyr::Implements<vyr::IServiceLocator>
{
public:
    explicit ComponentServiceLocator(vyr::IServiceLocator* locator)
        : host_{locator, CreateCryptTracer(vyr::GetInterface<vyr::ITracer>(locator).get())}
    {}

    vyr::result_t GetInterface(vyr::iid_t iid, std::uint32_t serviceKey, void** out) override
    {
        if (iid != vyr::ITracer::kIid)
            return host_.object->GetInterface(iid, serviceKey, out);
        *out = vyr::TracerHolder(host_.tracer).detach();
        return vyr::sOK;
    }

private:
    /// The host's locator, which answers for every other service, and the tracer that stands in for the host's.
    vyr::detail::ObjectHolder<vyr::IServiceLocator> host_;
};

} // namespace

vyr::TracerHolder CreateCryptTracer(vyr::ITracer* tracer)
{
    if (const auto prefixed = vyr::TryQueryInterface<vyr::trace::IPrefixedTracer>(tracer))
    {
        // Most callers already hold this very tracer, and every certificate asks for one.
        const std::string_view prefix = prefixed->GetPrefix();
        if (prefix.starts_with(kComponentName) && prefix.substr(kComponentName.size()) == "\t")
            return tracer;
        return vyr::trace::MakeComponentTracer(prefixed->GetTracer(), kComponentName);
    }
    return vyr::trace::MakeComponentTracer(tracer, kComponentName);
}

vyr::intrusive_ptr<vyr::IServiceLocator> CreateComponentServiceLocator(vyr::IServiceLocator* locator)
{
    return vyr::MakeObject<ComponentServiceLocator>(locator);
}

} // namespace crypto::crypto_provider
