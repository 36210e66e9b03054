/*
 * Implements the shared fixture: raw DER goes in, and provider objects such as certificates,
 * stores and chains come out. The fake caller answers from public fields that a test fills in
 * beforehand, both for trust decisions and for trusted parents. BuildOwn joins the two sides by
 * running the chain builder over the given certificates and the caller's roots, then collecting
 * the chains it left in the container. Setup calls go through VYR_CHECK_RESULT, while results that
 * a test may want to judge are returned.
 */
#include "provider_fixture.h"

#include "common/certificate_impl.h"
#include "common/external_store_wrapper.h"
#include "common/own_chain_builder.h"

#include <vyr/text/encoding.h>

namespace crypto::crypto_provider {

vyr::datetime::TimeValue StartOfYear(std::uint16_t year)
{
    // Month and time of day are left at their defaults.
    return vyr::datetime::FromUtcTime({.year = year, .day = 1});
}

vyr::datetime::TimeValue AddTicks(vyr::datetime::TimeValue time, std::int64_t ticks)
{
    return time + vyr::datetime::TimeSpan(ticks);
}

// A subject without an entry in `verdicts` leaves *status as the asker set it. checkerResult is
// returned in either case, so a test can combine a verdict with a failing call.
vyr::result_t FakeCaller::GetCertificateStatus(const CertificateCheckInfo* info, CustomCertificateStatus* status)
{
    // Recorded before the lookup, so a question without a prepared answer is noted too. Repeated
    // questions are kept, in the order asked.
    askedTypes.push_back(info->certificateType);
    if (const auto found = verdicts.find(vyr::text::ToUtf8(info->subjectName).c_str()); found != verdicts.end())
        *status = found->second;
    return checkerResult;
}

// The child is ignored: each one is offered the same roots, and choosing the real issuer is left
// to the builder.
vyr::result_t FakeCaller::FindParentCertificates(vyr::ByteRange, vyr::vector_t<vyr::ByteRange>* parents)
{
    // Replaces whatever the list held. With no roots set, the answer is an empty list and still a
    // success.
    parents->assign(roots.begin(), roots.end());
    return vyr::sOK;
}

vyr::intrusive_ptr<ICertificate> ProviderFixture::Load(const test::Bytes& body) const
{
    vyr::intrusive_ptr<ICertificate> certificate;
    VYR_CHECK_RESULT(provider_->CreateCertificate(body, certificate.put()));
    return certificate;
}

vyr::intrusive_ptr<ICertificateStore> ProviderFixture::MakeStore(const std::vector<test::Bytes>& bodies) const
{
    vyr::intrusive_ptr<ICertificateStore> store;
    VYR_CHECK_RESULT(provider_->CreateCertificateStore(store.put()));
    // What the store refuses stays out: PKITS spoils one CA's signature so that it is no DER any more.
    for (const test::Bytes& body : bodies)
        store->AddCertificate(Load(body).get());
    return store;
}

vyr::intrusive_ptr<ICertificateChain> ProviderFixture::Wrap(const std::vector<test::Bytes>& bodies,
                                                            ChainStatus status) const
{
    vyr::intrusive_ptr<ICertificateChain> chain;
    // `status` is what the chain starts with; a later validation adds its findings to it.
    VYR_CHECK_RESULT(provider_->WrapExistingChain({bodies.begin(), bodies.end()}, status, chain.put()));
    return chain;
}

ProviderFixture::Built ProviderFixture::BuildOwn(const test::Bytes& leaf,
                                                 const std::vector<test::Bytes>& untrusted) const
{
    vyr::intrusive_ptr<ICertificateChains> chains;
    // Starts with no chains and origin Own. The builder below receives this container and puts its
    // results there.
    VYR_CHECK_RESULT(provider_->WrapExistingChains({}, ChainsOrigin::Own, chains.put()));
    // Presents the caller's FindParentCertificates answers as a certificate store, so the builder
    // can search it like the untrusted one.
    const auto trusted =
        vyr::MakeObject<common::ExternalCertificateStoreWrapper>(tracer_, caller_.get(), common::CreateNewCertificate);
    const CertificateStatusGetter getter(tracer_, static_cast<ICertificateChecker2*>(caller_.get()), {false, now_},
                                         ChainType::Content);

    common::OwnCertificateChainBuilder builder(chains.get(), tracer_, openssl::CreateDigestVerifier(tracer_));
    // The temporary store and leaf live until this initialization ends, hence for the whole
    // BuildChains call. The result is kept rather than checked, so that a test can look at a
    // failed build.
    Built built{builder.BuildChains({MakeStore(untrusted).get(), trusted.get()}, getter, Load(leaf).get()), {}};

    std::uint32_t count = 0;
    VYR_CHECK_RESULT(chains->GetChainsCount(&count));
    // emplace_back appends an empty pointer and GetChain fills it in place, so the list keeps the
    // container's order.
    for (std::uint32_t i = 0; i < count; ++i)
        VYR_CHECK_RESULT(chains->GetChain(i, built.chains.emplace_back().put()));
    return built;
}

ChainStatus ProviderFixture::StatusOf(const vyr::intrusive_ptr<ICertificateChain>& chain)
{
    ChainStatus status;
    VYR_CHECK_RESULT(chain->GetChainStatusFlags(&status));
    return status;
}

std::uint32_t ProviderFixture::LengthOf(const vyr::intrusive_ptr<ICertificateChain>& chain)
{
    std::uint32_t count = 0;
    VYR_CHECK_RESULT(chain->GetCertificatesCount(&count));
    return count;
}

} // namespace crypto::crypto_provider
