// The objects that do the work behind the public evaluator and generator.
#pragma once

#include "evaluation/evaluation_result.h"

#include <vyr/service_locator.h>

namespace crypto::pwdlib {

struct IInternalPasswordEvaluator : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0x505390D9;

    virtual vyr::result_t EvaluatePassword(vyr::ByteRange password, impl::EvaluationResult& result) = 0;
    virtual vyr::result_t EvaluateComplexity(const PasswordRequirements& requirements, double& entropy) = 0;
};

struct IInternalRandomNumberGenerator : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0x73B1A91F;

    virtual vyr::result_t GenerateRandomBytes(uint32_t size, uint8_t* buffer) = 0;
};

struct IInternalPasswordGenerator : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0xEFF673A6;

    virtual vyr::result_t GeneratePassword(IInternalRandomNumberGenerator* randomSource,
                                           const PasswordRequirements& requirements, vyr::string_t& password) = 0;
};

// Each takes its tracer from `locator`.
vyr::intrusive_ptr<IInternalPasswordEvaluator> CreateInternalPasswordEvaluator(vyr::IServiceLocator* locator);
vyr::intrusive_ptr<IInternalRandomNumberGenerator> CreateInternalRandomNumberGenerator(vyr::IServiceLocator* locator);
vyr::intrusive_ptr<IInternalPasswordGenerator> CreateInternalPasswordGenerator(vyr::IServiceLocator* locator);

} // namespace crypto::pwdlib
