#include "internal_interfaces.h"

#include "evaluation/complexity_evaluator.h"
#include "evaluation/password_evaluator.h"

#include <vyr/framework.h>

namespace crypto::pwdlib {

namespace {

class InternalPasswordEvaluatorImpl : public vyr::Implements<IInternalPasswordEvaluator>
{
public:
    explicit InternalPasswordEvaluatorImpl(vyr::IServiceLocator* locator)
        : tracer_(vyr::GetInterface<vyr::ITracer>(locator)), evaluator_(tracer_)
    {}

    vyr::result_t EvaluatePassword(vyr::ByteRange password, impl::EvaluationResult& result) override;
    vyr::result_t EvaluateComplexity(const PasswordRequirements& requirements, double& entropy) override;

private:
    vyr::TracerHolder tracer_;
    const impl::PasswordEvaluator evaluator_;
};

vyr::result_t InternalPasswordEvaluatorImpl::EvaluatePassword(vyr::ByteRange password, impl::EvaluationResult& result)
try
{
    VYR_TRACE_BEGIN(tracer_, Info);
    VYR_RETURN_IF_FAILED(tracer_, evaluator_.CheckEntropy(password, result));
    VYR_TRACE_DEBUG(tracer_, result);
    VYR_RETURN_END(tracer_, Info, vyr::sOK);
}
VYR_CATCH_ALL(tracer_)

vyr::result_t InternalPasswordEvaluatorImpl::EvaluateComplexity(const PasswordRequirements& requirements,
                                                                double& entropy)
try
{
    VYR_TRACE_BEGIN(tracer_, Info);
    impl::Utf32Groups groups;
    VYR_RETURN_IF_FAILED(tracer_, impl::ValidateAndPrepareUtf32Groups(tracer_, requirements, groups));
    entropy = impl::EstimateComplexity(requirements.minLength, groups);
    VYR_RETURN_END(tracer_, Info, vyr::sOK);
}
VYR_CATCH_ALL(tracer_)

} // namespace

vyr::intrusive_ptr<IInternalPasswordEvaluator> CreateInternalPasswordEvaluator(vyr::IServiceLocator* locator)
{
    return vyr::MakeObject<InternalPasswordEvaluatorImpl>(locator);
}

} // namespace crypto::pwdlib
