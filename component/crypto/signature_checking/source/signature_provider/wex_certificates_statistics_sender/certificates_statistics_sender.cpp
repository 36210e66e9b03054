#include "certificates_statistics_sender.h"

#include "signature_provider/details/printers.h"

#include <ulvan/certificate_status_statistics.h>
#include <vyr/framework.h>

namespace crypto::signature_checking::internal {
namespace wex_stat_impl {
namespace {

using namespace ulvan::statistics;
using vyr::text::hex_bytes;

vyr::TextStream& operator<<(vyr::TextStream& stream, const CertificateStatusStatistic& record)
{
    return stream << "status = " << static_cast<std::uint32_t>(record.status)
                  << ", baseRevision = " << record.baseRevision
                  << ", thumbprintHashType = " << static_cast<std::uint32_t>(record.thumbprintHashType)
                  << ", thumbprintHash = " << BytesText{record.thumbprintHash}
                  << ", publicKeyType = " << static_cast<std::uint32_t>(record.publicKeyType)
                  << ", publicKeyValue = " << BytesText{record.publicKeyValue} << ", issuerName = " << record.issuerName
                  << ", serialNumber = " << record.serialNumber << ", subjectName = " << record.subjectName
                  << ", md5 = " << hex_bytes(record.md5) << ", signingTime = " << record.signingTime;
}

class RealImpl final : public ICertificatesStatisticsSender
{
public:
    explicit RealImpl(vyr::ITracer* tracer) noexcept : tracer_(tracer) {}

    static vyr::result_t Create(vyr::ITracer* tracer, vyr::IServiceLocator* locator,
                                std::shared_ptr<ICertificatesStatisticsSender>& out)
    {
        auto sender = std::make_shared<RealImpl>(tracer);
        VYR_RETURN_IF_FAILED(tracer, vyr::TryGetInterface(locator, sender->hashProvider_.put()),
                             "Failed to get IO hash provider");
        VYR_RETURN_IF_FAILED(tracer, vyr::TryGetInterface(locator, sender->checker_.put()),
                             "Failed to get certificate status statistics checker");
        out = std::move(sender);
        return vyr::sOK;
    }

    vyr::result_t SendStatusStatistics(CertificateStatus status, const CertificateCheckInfo& query,
                                       std::uint64_t baseRevision, vyr::IIO* io) override
    {
        vyr::intrusive_ptr<ICertificateStatusStatisticsSender> sender;
        const vyr::result_t wanted = checker_->GetSender(&status, sender.put());
        VYR_RETURN_IF_FAILED(tracer_, wanted, "Failed to get statistic sender");
        if (wanted == vyr::sFalse)
            VYR_RETURN(tracer_, wanted, "Sending skipped due to amount/time or probability");
        if (!sender)
            VYR_RETURN(tracer_, vyr::errUnexpected, "Invalid statistic sender!");

        CertificateStatusStatistic record;
        VYR_RETURN_IF_FAILED(tracer_, PrepareStatisticData(status, query, baseRevision, io, record),
                             "Failed to prepare statistic data");
        VYR_TRACE_INFO(tracer_, "Sending statistics: " << record);
        VYR_RETURN_IF_FAILED(tracer_, sender->Send(&record), "Failed to send statistic data");
        return vyr::sOK;
    }

private:
    vyr::result_t PrepareStatisticData(CertificateStatus status, const CertificateCheckInfo& query,
                                       std::uint64_t baseRevision, vyr::IIO* io,
                                       CertificateStatusStatistic& record) const
    {
        VYR_TRACE_BEGIN(tracer_, Debug);
        VYR_PASS_IF_FAILED(HashFile(io, record));
        record.signingTime = query.signingTime;
        record.serialNumber = ConvertSerialNumber(query.certificateSerialNumber);
        record.issuerName = query.issuerName;
        record.thumbprintHashType = query.thumbprintHashType;
        record.thumbprintHash.assign(query.certificateThumbprint);
        record.publicKeyType = query.publicKeyType;
        record.publicKeyValue.assign(query.certificatePublicKey);
        record.subjectName = query.subjectName;
        record.baseRevision = baseRevision;
        record.status = status;
        VYR_RETURN_END(tracer_, Debug, vyr::sOK);
    }

    vyr::result_t HashFile(vyr::IIO* io, CertificateStatusStatistic& record) const
    {
        // The verifier is in the middle of reading this stream.
        std::uint64_t position = 0;
        VYR_RETURN_IF_FAILED(tracer_, io->GetPosition(&position));
        std::optional<ulvan::Md5Digest> md5;
        std::optional<ulvan::Sha256Digest> sha256;
        const vyr::result_t hashed = hashProvider_->GetHash(io, &md5, &sha256);
        VYR_RETURN_IF_FAILED(tracer_, io->Seek(vyr::SeekOrigin::Begin, static_cast<std::int64_t>(position), nullptr));
        VYR_RETURN_IF_FAILED(tracer_, hashed, "Failed to get hash");

        if (md5)
        {
            record.md5 = *md5;
            VYR_TRACE_DEBUG(tracer_, "md5=" << hex_bytes(record.md5));
        }
        if (sha256)
        {
            record.sha256 = *sha256;
            VYR_TRACE_DEBUG(tracer_, "sha256=" << hex_bytes(record.sha256));
        }
        if (!md5 && !sha256)
            VYR_TRACE_INFO(tracer_, "Warning: ulvan::IIoHashProvider::GetHash has not returned any hash");
        return vyr::sOK;
    }

    const vyr::TracerHolder tracer_;
    vyr::intrusive_ptr<ICertificateStatusStatisticsChecker> checker_;
    vyr::intrusive_ptr<ulvan::IIoHashProvider> hashProvider_;
};

} // namespace
} // namespace wex_stat_impl

std::shared_ptr<ICertificatesStatisticsSender>
CertificatesStatisticsSenderCreator::Create(vyr::ITracer* tracer, vyr::IServiceLocator* locator)
{
    std::shared_ptr<ICertificatesStatisticsSender> sender;
    VYR_TRACE_IF_FAILED(tracer, Error, wex_stat_impl::RealImpl::Create(tracer, locator, sender),
                        "Failed to create real implementation object. Ignoring...");
    return sender;
}

} // namespace crypto::signature_checking::internal
