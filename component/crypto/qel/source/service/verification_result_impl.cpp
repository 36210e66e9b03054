#include "verification_result_impl.h"

#include <vyr/implements.h>

namespace crypto::qel::service {

class QelVerificationResultImpl : public vyr::Implements<IQelVerificationResult>
{
public:
    explicit QelVerificationResultImpl(const QelVerificationOutcome& outcome) noexcept : outcome_(outcome) {}

    vyr::result_t GetVerificationResultFlags(QelVerificationFlags& flags) override
    {
        flags = outcome_.flags;
        return vyr::sOK;
    }

    vyr::result_t GetCheckedContentSize(std::uint64_t& size) override
    {
        size = outcome_.checkedContentSize;
        return vyr::sOK;
    }

    vyr::result_t GetEmbeddedSignatureContainerSize(std::uint64_t& size) override
    {
        size = outcome_.embeddedSignatureContainerSize;
        return vyr::sOK;
    }

    vyr::result_t GetFileFormat(QelFileFormat& fileFormat) override
    {
        fileFormat = outcome_.fileFormat;
        return vyr::sOK;
    }

private:
    const QelVerificationOutcome outcome_;
};

VerificationResultPtr MakeVerificationResult(const QelVerificationOutcome& outcome)
{
    return vyr::MakeObject<QelVerificationResultImpl>(outcome);
}

void HandOver(VerificationResultPtr result, IQelVerificationResult** out) noexcept
{
    if (out)
        *out = result.detach();
}

} // namespace crypto::qel::service
