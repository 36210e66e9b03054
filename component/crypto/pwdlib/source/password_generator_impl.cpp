#include <internal/pwdlib/class_factories.h>

#include "common/password_complexity_utils.h"
#include "component_service_locator.h"
#include "internal_interfaces.h"

#include <vyr/framework.h>

namespace crypto::pwdlib {

namespace {

class PasswordGeneratorImpl : public vyr::Implements<IPasswordGenerator>
{
public:
    /// Unlike the evaluator, the generator takes its tracer from the locator even when there is an object provider.
    explicit PasswordGeneratorImpl(vyr::IServiceLocator* hostLocator)
        : locator_(CreateComponentServiceLocator(hostLocator, vyr::GetInterface<vyr::ITracer>(hostLocator))),
          tracer_(vyr::GetInterface<vyr::ITracer>(locator_.get())),
          randomSource_(CreateInternalRandomNumberGenerator(locator_.get())),
          generator_(CreateInternalPasswordGenerator(locator_.get()))
    {}

    vyr::result_t GeneratePassword(const PasswordRequirements* requirements, vyr::string_t* password) override;

private:
    vyr::intrusive_ptr<vyr::IServiceLocator> locator_;
    vyr::TracerHolder tracer_;
    vyr::intrusive_ptr<IInternalRandomNumberGenerator> randomSource_;
    vyr::intrusive_ptr<IInternalPasswordGenerator> generator_;
};

vyr::result_t PasswordGeneratorImpl::GeneratePassword(const PasswordRequirements* requirements, vyr::string_t* password)
try
{
    VYR_TRACE_BEGIN(tracer_, Info);
    if (!requirements || !password)
        VYR_RETURN(tracer_, vyr::errInvalidArgument);
    if (requirements->minLength > kMaxPasswordLength)
    {
        VYR_RETURN(tracer_, errLengthLimitExceeded,
                   " Maximal limit of generated password is exceeded by minimal password length!"
                       << impl::AboveMaxLength(requirements->minLength));
    }
    if (requirements->maxLength > kMaxPasswordLength)
    {
        VYR_RETURN(tracer_, errLengthLimitExceeded,
                   " Maximal limit of generated password is exceeded by maximal password length!"
                       << impl::AboveMaxLength(requirements->maxLength));
    }
    VYR_PASS_IF_FAILED(impl::CheckGroupCountLimits(tracer_, *requirements));

    VYR_RETURN_IF_FAILED(tracer_, generator_->GeneratePassword(randomSource_.get(), *requirements, *password));
    VYR_RETURN_END(tracer_, Info, vyr::sOK);
}
VYR_CATCH_ALL(tracer_)

} // namespace

vyr::intrusive_ptr<vyr::IObject> CreatePasswordGenerator(const vyr::ObjectCreationArgs& args)
{
    return vyr::MakeObject<PasswordGeneratorImpl, vyr::IObject>(args.GetLocator());
}

} // namespace crypto::pwdlib
