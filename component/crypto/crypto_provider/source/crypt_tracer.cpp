#include <internal/crypto_provider/crypt_tracer.h>
#include <vyr/framework.h>

namespace crypto::crypto_provider {
namespace {

constexpr std::string_view kComponentName = "crypt";

class ComponentServiceLocator : public vyr::Implements<vyr::IServiceLocator>
{
public:
    explicit ComponentServiceLocator(vyr::IServiceLocator* locator)
        : locator_(locator), tracer_(CreateCryptTracer(vyr::GetInterface<vyr::ITracer>(locator).get()))
    {}

    vyr::result_t GetInterface(vyr::iid_t iid, std::uint32_t serviceKey, void** out) override
    {
        if (iid != vyr::ITracer::kIid)
            return locator_->GetInterface(iid, serviceKey, out);
        *out = vyr::TracerHolder(tracer_).detach();
        return vyr::sOK;
    }

private:
    vyr::intrusive_ptr<vyr::IServiceLocator> locator_;
    vyr::TracerHolder tracer_;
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
