// A certificate chain, its elements, and the alternative chains of one certificate. None of them takes a lock: one
// thread fills them before they are shared.
#pragma once

#include <crypto/crypto_provider/certificate.h>
#include <crypto/crypto_provider/chain_status.h>

namespace crypto::crypto_provider {

/// Serves wherever a certificate does, but answers no query for ICertificate.
struct ICertificateInChain : ICertificate
{
    static constexpr vyr::iid_t kIid = 0x4F46691A;

    virtual vyr::result_t GetStatusFlags(ChainStatus* status) = 0;
    virtual vyr::result_t SetStatusFlags(ChainStatus status) = 0;
    /// The wrapped certificate; adds no reference.
    virtual ICertificate* GetCertificate() = 0;
};

enum class Duplicates : std::uint32_t
{
    /// A certificate that the chain already holds gives errFound.
    Refuse = 0,
    Allow = 1,
};

/// Element 0 is the certificate that the chain was built for, the last one is the top.
struct ICertificateChain : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0xC9908905;

    virtual vyr::result_t GetCertificatesCount(std::uint32_t* count) = 0;
    virtual vyr::result_t GetCertificate(std::uint32_t index, ICertificateInChain** element) = 0;
    virtual vyr::result_t AddCertificate(ICertificate* certificate, Duplicates duplicates) = 0;
    /// A new chain of the first `count` certificates, with this chain's status but without its trust flag.
    virtual vyr::result_t PartiallyDuplicate(std::uint32_t count, ICertificateChain** chain) = 0;
    /// Adds no reference; null for an empty chain.
    virtual ICertificateInChain* GetLastCertificate() = 0;
    /// A stored true is final.
    virtual vyr::result_t SetTrustFlag(bool trusted) = 0;
    /// errInvalidState when none was stored.
    virtual vyr::result_t GetTrustFlag(bool* trusted) = 0;
    virtual vyr::result_t AddNewCertificate(vyr::ByteRange body, Duplicates duplicates) = 0;
    virtual vyr::result_t GetChainStatusFlags(ChainStatus* status) = 0;
    virtual vyr::result_t SetChainStatusFlags(ChainStatus status) = 0;
};

using ChainList = vyr::vector_t<vyr::intrusive_ptr<ICertificateChain>>;

/// Who built the chains of a collection.
enum class ChainsOrigin : std::uint32_t
{
    System = 0,
    Own = 1,
};

struct ICertificateChains : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0x6BADAB0D;

    virtual vyr::result_t GetChainsCount(std::uint32_t* count) = 0;
    virtual vyr::result_t GetChain(std::uint32_t index, ICertificateChain** chain) = 0;
    virtual vyr::result_t AddChain(ICertificateChain* chain) = 0;
    /// A new empty chain of the class that the collection holds. It is not added.
    virtual vyr::result_t CreateChain(ICertificateChain** chain) = 0;
    virtual ChainsOrigin GetChainsOrigin() = 0;
};

} // namespace crypto::crypto_provider
