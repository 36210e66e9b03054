#include <internal/pwdlib/class_factories.h>

#include "common/password_complexity_utils.h"
#include "component_service_locator.h"
#include "internal_interfaces.h"

#include <vyr/framework.h>

namespace crypto::pwdlib {

namespace {

class PasswordEvaluatorImpl : public vyr::Implements<IPasswordEvaluator>
{
public:
    explicit PasswordEvaluatorImpl(const vyr::ObjectCreationArgs& args)
        : locator_(CreateComponentServiceLocator(args.GetLocator(), args.GetTracer())),
          tracer_(vyr::GetInterface<vyr::ITracer>(locator_.get())),
          evaluator_(CreateInternalPasswordEvaluator(locator_.get()))
    {}

    vyr::result_t EvaluatePassword(vyr::ByteRange password, PasswordEvaluationResult& result) override;
    vyr::result_t EvaluateComplexity(const PasswordRequirements& requirements, double& entropy) override;

private:
    vyr::result_t CheckComplexityLimits(const PasswordRequirements& requirements) const;

    vyr::intrusive_ptr<vyr::IServiceLocator> locator_;
    vyr::TracerHolder tracer_;
    vyr::intrusive_ptr<IInternalPasswordEvaluator> evaluator_;
};

vyr::result_t PasswordEvaluatorImpl::EvaluatePassword(vyr::ByteRange password, PasswordEvaluationResult& result)
try
{
    VYR_TRACE_BEGIN(tracer_, Info);
    impl::EvaluationResult evaluation;
    VYR_RETURN_IF_FAILED(tracer_, evaluator_->EvaluatePassword(password, evaluation));
    result = {evaluation.entropy, vyr::vector_t<Sequence>(evaluation.paths.begin(), evaluation.paths.end())};
    VYR_RETURN_END(tracer_, Info, vyr::sOK);
}
VYR_CATCH_ALL(tracer_)

vyr::result_t PasswordEvaluatorImpl::EvaluateComplexity(const PasswordRequirements& requirements, double& entropy)
try
{
    VYR_TRACE_BEGIN(tracer_, Info);
    VYR_PASS_IF_FAILED(CheckComplexityLimits(requirements));
    VYR_RETURN_IF_FAILED(tracer_, evaluator_->EvaluateComplexity(requirements, entropy));
    VYR_RETURN_END(tracer_, Info, vyr::sOK);
}
VYR_CATCH_ALL(tracer_)

vyr::result_t PasswordEvaluatorImpl::CheckComplexityLimits(const PasswordRequirements& requirements) const
{
    if (requirements.minLength > kMaxPasswordLength)
    {
        VYR_RETURN(tracer_, errLengthLimitExceeded,
                   " Maximal limit of evaluated password is exceeded by minimal password length!"
                       << impl::AboveMaxLength(requirements.minLength));
    }
    VYR_PASS_IF_FAILED(impl::CheckGroupCountLimits(tracer_, requirements));

    const size_t groupCount = requirements.groups.size();
    if (groupCount > kMaxGroups)
        VYR_RETURN(tracer_, errTooManyGroups,
                   " Maximal limit of groups is exceeded." << (impl::ExceededLimit{kMaxGroups, groupCount}));
    if (const size_t product = groupCount * requirements.minLength; product > kMaxPasswordLength)
        VYR_RETURN(tracer_, errComplexityLimitExceeded,
                   " Maximal limit is exceeded for complexity length !" << impl::AboveMaxLength(product));
    return vyr::sOK;
}

} // namespace

vyr::intrusive_ptr<vyr::IObject> CreatePasswordEvaluator(const vyr::ObjectCreationArgs& args)
{
    return vyr::MakeObject<PasswordEvaluatorImpl, vyr::IObject>(args);
}

} // namespace crypto::pwdlib
