#include "openssl_ptr.h"

#include <host/pki_files.h>
#include <host/revocation_checker.h>
#include <vyr/implements.h>
#include <vyr/manage_exception.h>

#include <openssl/err.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>
#include <system_trust/chain.h>

#include <set>

namespace host {

using namespace crypto::chain_verifier;

namespace {

void FreeCertificates(STACK_OF(X509) * certificates)
{
    sk_X509_pop_free(certificates, X509_free);
}

void FreeCrls(STACK_OF(X509_CRL) * crls)
{
    sk_X509_CRL_pop_free(crls, X509_CRL_free);
}

using CertificateStack = OpenSslPtr<STACK_OF(X509), FreeCertificates>;

/// Null when one of them does not decode.
CertificateStack DecodeCertificates(std::span<const vyr::ByteRange> bodies)
{
    CertificateStack stack(sk_X509_new_reserve(nullptr, static_cast<int>(bodies.size())));
    for (const vyr::ByteRange body : bodies)
    {
        auto certificate = DecodeDer<d2i_X509, X509_free>(body);
        if (!stack || !certificate)
            return nullptr;
        sk_X509_push(stack.get(), certificate.release());
    }
    return stack;
}

/// What OpenSSL holds against the certificates below the anchor, for which no CRL can speak.
struct Findings
{
    int anchorDepth = 0;
    /// The depths of the certificates that the system trust layer's rule cleared. There OpenSSL may still see a hold
    /// that a later list lifted: it reads a delta list for its complete list only through a Freshest CRL pointer.
    std::set<int> cleared = {};
    bool revoked = false;
    bool doubtful = false;
    /// The depths at which a listing proves nothing, since the CRL itself may be at fault.
    std::set<int> unreliable = {};

    void Add(int error, int depth, bool held)
    {
        if (depth == anchorDepth || (error == X509_V_ERR_CERT_REVOKED && held && cleared.contains(depth)))
            return;
        doubtful = true;
        if (error == X509_V_ERR_CERT_REVOKED)
            revoked = revoked || !unreliable.contains(depth);
        else if (error != X509_V_ERR_CRL_HAS_EXPIRED)
            unreliable.insert(depth);
    }
};

/// The list by which OpenSSL found the current certificate revoked holds it (RFC 5280 §5.3.1, certificateHold), and is
/// one that the system trust layer weighs too: the issuer's own, not an indirect list, whose entries it does not read.
bool IsHeldByItsIssuer(X509_STORE_CTX* context)
{
    X509_REVOKED* entry = nullptr;
    X509_CRL* const crl = X509_STORE_CTX_get0_current_crl(context);
    X509* const certificate = X509_STORE_CTX_get_current_cert(context);
    if (!crl || !certificate || X509_NAME_cmp(X509_CRL_get_issuer(crl), X509_get_issuer_name(certificate)) != 0 ||
        X509_CRL_get0_by_cert(crl, &entry, certificate) != 1)
        return false;
    const OpenSslPtr<ISSUING_DIST_POINT, ISSUING_DIST_POINT_free> scope(
        static_cast<ISSUING_DIST_POINT*>(X509_CRL_get_ext_d2i(crl, NID_issuing_distribution_point, nullptr, nullptr)));
    const OpenSslPtr<ASN1_ENUMERATED, ASN1_ENUMERATED_free> reason(
        static_cast<ASN1_ENUMERATED*>(X509_REVOKED_get_ext_d2i(entry, NID_crl_reason, nullptr, nullptr)));
    return (!scope || !scope->indirectCRL) && reason &&
           ASN1_ENUMERATED_get(reason.get()) == CRL_REASON_CERTIFICATE_HOLD;
}

/// Notes each error and goes on, so that a missing CRL does not hide a revocation further up.
int NoteError(int ok, X509_STORE_CTX* context) noexcept
try
{
    // The path of a CRL's signer is checked in a context of its own, where every error must count.
    if (ok || X509_STORE_CTX_get0_parent_ctx(context))
        return ok;
    const int error = X509_STORE_CTX_get_error(context);
    static_cast<Findings*>(X509_STORE_CTX_get_app_data(context))
        ->Add(error, X509_STORE_CTX_get_error_depth(context),
              error == X509_V_ERR_CERT_REVOKED && IsHeldByItsIssuer(context));
    return true;
}
catch (...)
{
    return false;
}

/// OpenSSL builds its own path, and its answer counts only if that is the one we were asked about.
bool IsSamePath(const STACK_OF(X509) * leafFirst, const STACK_OF(X509) * anchorFirst)
{
    const int size = sk_X509_num(anchorFirst);
    bool same = sk_X509_num(leafFirst) == size;
    for (int i = 0; same && i < size; ++i)
        same = X509_cmp(sk_X509_value(leafFirst, i), sk_X509_value(anchorFirst, size - 1 - i)) == 0;
    return same;
}

class FinishedOperation : public vyr::Implements<vyr::IAsyncOperationController>
{
public:
    vyr::result_t Wait() override { return vyr::sOK; }
    vyr::result_t WaitFor(std::uint32_t) override { return vyr::sOK; }
    vyr::result_t Cancel() override { return vyr::sOK; }
    vyr::result_t GetRequestProgress(vyr::RequestProgressInfo&) override { return vyr::errNotSupported; }
};

using CertContextPtr = OpenSslPtr<const system_trust::CertContext, system_trust::CertFreeCertificateContext>;
using CrlSetPtr = OpenSslPtr<const system_trust::CrlSet, system_trust::CrlSetFree>;

CrlSetPtr CreateCrlSet(const std::vector<PkiObject>& crls)
{
    std::vector<system_trust::Blob> lists;
    lists.reserve(crls.size());
    for (const PkiObject& object : crls)
        lists.push_back({object.der.data(), object.der.size()});
    CrlSetPtr set(system_trust::CrlSetCreate(static_cast<std::uint32_t>(lists.size()), lists.data()));
    if (!set)
        throw std::bad_alloc();
    return set;
}

/// What the system trust layer's rule says of each certificate below the anchor.
struct Judged
{
    bool revoked = false;
    /// By depth, as OpenSSL counts: the leaf at 0.
    std::set<int> cleared = {};
};

/// An entry that revokes counts by the rule that the system trust layer applies to a file's chains, also in a delta
/// list or one that OpenSSL would not choose: the order and the kind of the lists must not hide a revocation, and a
/// hold that a later list lifted is lifted on every road.
Judged JudgeByRule(std::span<const vyr::ByteRange> anchorFirst, const system_trust::CrlSet& crls,
                   vyr::datetime::TimeValue time)
{
    std::vector<CertContextPtr> contexts;
    for (const vyr::ByteRange body : anchorFirst)
    {
        contexts.emplace_back(
            system_trust::CertCreateCertificateContext(system_trust::kX509Encoding, body.data(), body.size()));
        if (!contexts.back())
            return {};
    }

    Judged judged;
    const system_trust::FileTime at = time.count();
    for (std::size_t i = 1; i < contexts.size(); ++i)
    {
        const system_trust::CertContext* const certificate = contexts[i].get();
        const system_trust::RevocationParameters parameters{
            .issuer = contexts[i - 1].get(), .time = &at, .crls = &crls};
        system_trust::RevocationStatus status;
        if (system_trust::CertVerifyRevocation(system_trust::kAnyAsnEncoding, system_trust::kRevocationOfCertificates,
                                               1, &certificate, 0, &parameters, &status))
            judged.cleared.insert(static_cast<int>(contexts.size() - 1 - i));
        else if (status.error == system_trust::kErrorRevoked)
            judged.revoked = true;
    }
    return judged;
}

class RevocationChecker : public vyr::Implements<ICertificatesRevocationChecker>
{
public:
    explicit RevocationChecker(const std::vector<PkiObject>& crls)
        : crls_(sk_X509_CRL_new_reserve(nullptr, static_cast<int>(crls.size()))), crlSet_(CreateCrlSet(crls))
    {
        for (const PkiObject& object : crls)
        {
            auto crl = DecodeDer<d2i_X509_CRL, X509_CRL_free>(object.der);
            if (!crls_ || !crl)
                throw std::bad_alloc();
            sk_X509_CRL_push(crls_.get(), crl.release());
        }
    }

    vyr::result_t CheckCertificatesRevocation(std::span<const vyr::ByteRange> certificates, vyr::ByteRange,
                                              std::uint32_t, vyr::datetime::TimeValue time,
                                              ICertificatesRevocationCheckerCallback* callback,
                                              vyr::IAsyncOperationController** controller) override
    try
    {
        if (certificates.empty() || !callback || !controller)
            return vyr::errInvalidArgument;

        auto operation = vyr::MakeObject<FinishedOperation>();
        const RevocationStatus status = Check(certificates, time);
        ERR_clear_error();
        callback->CertificateChecked(status);
        *controller = operation.detach();
        return vyr::sOK;
    }
    VYR_CATCH_ALL(vyr::TracerHolder())

private:
    RevocationStatus Check(std::span<const vyr::ByteRange> bodies, vyr::datetime::TimeValue time) const
    {
        Judged judged = JudgeByRule(bodies, *crlSet_, time);
        if (judged.revoked)
            return RevocationStatus::Revoked;

        Findings findings{.anchorDepth = static_cast<int>(bodies.size()) - 1, .cleared = std::move(judged.cleared)};
        const CertificateStack chain = DecodeCertificates(bodies);
        const OpenSslPtr<X509_STORE, X509_STORE_free> anchor(X509_STORE_new());
        const OpenSslPtr<X509_STORE_CTX, X509_STORE_CTX_free> context(X509_STORE_CTX_new());
        if (!chain || !anchor || !context || !X509_STORE_add_cert(anchor.get(), sk_X509_value(chain.get(), 0)) ||
            !X509_STORE_CTX_init(context.get(), anchor.get(), sk_X509_value(chain.get(), findings.anchorDepth),
                                 chain.get()) ||
            !X509_STORE_CTX_set_app_data(context.get(), &findings))
        {
            return RevocationStatus::Unknown;
        }

        X509_STORE_CTX_set_flags(context.get(), X509_V_FLAG_CRL_CHECK | X509_V_FLAG_CRL_CHECK_ALL |
                                                    X509_V_FLAG_EXTENDED_CRL_SUPPORT | X509_V_FLAG_USE_DELTAS |
                                                    X509_V_FLAG_PARTIAL_CHAIN);
        X509_STORE_CTX_set_time(context.get(), 0, (time - vyr::datetime::kUnixEpoch).TotalSeconds());
        X509_STORE_CTX_set0_crls(context.get(), crls_.get());
        X509_STORE_CTX_set_verify_cb(context.get(), &NoteError);
        if (X509_verify_cert(context.get()) <= 0 || !IsSamePath(X509_STORE_CTX_get0_chain(context.get()), chain.get()))
            return RevocationStatus::Unknown;

        if (findings.revoked)
            return RevocationStatus::Revoked;
        return findings.doubtful ? RevocationStatus::Unknown : RevocationStatus::NotRevoked;
    }

    OpenSslPtr<STACK_OF(X509_CRL), FreeCrls> crls_;
    CrlSetPtr crlSet_;
};

} // namespace

vyr::intrusive_ptr<ICertificatesRevocationChecker> CreateRevocationChecker(const std::vector<std::string>& crlPaths)
{
    return vyr::MakeObject<RevocationChecker>(ReadPkiObjects(crlPaths, PkiKind::Crl));
}

} // namespace host
