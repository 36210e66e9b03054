#include <crypto/current_time_provider/current_time_provider.h>
#include <internal/crypto_provider/class_factories.h>
#include <vyr/implements.h>

namespace crypto::crypto_provider {
namespace {

class SystemTimeProvider : public vyr::Implements<current_time_provider::ICurrentTimeProvider>
{
public:
    vyr::datetime::TimeValue GetCurrentTime() override { return vyr::datetime::Now(); }
};

} // namespace

vyr::intrusive_ptr<vyr::IObject> CreateCurrentTimeProvider(const vyr::ObjectCreationArgs&)
{
    return vyr::MakeObject<SystemTimeProvider, vyr::IObject>();
}

} // namespace crypto::crypto_provider
