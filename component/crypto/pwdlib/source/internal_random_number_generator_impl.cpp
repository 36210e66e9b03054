#include "internal_interfaces.h"

#include <cryptolib_binding/cryptolib.h>
#include <vyr/framework.h>

namespace crypto::pwdlib {

namespace {

class InternalRandomNumberGeneratorImpl : public vyr::Implements<IInternalRandomNumberGenerator>
{
public:
    explicit InternalRandomNumberGeneratorImpl(vyr::IServiceLocator* locator)
        : tracer_(vyr::GetInterface<vyr::ITracer>(locator))
    {}

    vyr::result_t GenerateRandomBytes(uint32_t size, uint8_t* buffer) override;

private:
    vyr::TracerHolder tracer_;
};

vyr::result_t InternalRandomNumberGeneratorImpl::GenerateRandomBytes(uint32_t size, uint8_t* buffer)
try
{
    VYR_TRACE_BEGIN(tracer_, Info, "size=" << size);
    if (size == 0)
        VYR_RETURN(tracer_, vyr::sOK);
    if (!buffer)
        VYR_RETURN(tracer_, vyr::errInvalidArgument);
    if (!std::in_range<int>(size))
        VYR_RETURN(tracer_, vyr::errInvalidArgument, " Size exceeds max int value!");
    if (RAND_bytes(buffer, static_cast<int>(size)) != 1)
        VYR_RETURN(tracer_, vyr::errInvalidResult);
    VYR_RETURN_END(tracer_, Info, vyr::sOK);
}
VYR_CATCH_ALL(tracer_)

} // namespace

vyr::intrusive_ptr<IInternalRandomNumberGenerator> CreateInternalRandomNumberGenerator(vyr::IServiceLocator* locator)
{
    return vyr::MakeObject<InternalRandomNumberGeneratorImpl>(locator);
}

} // namespace crypto::pwdlib
