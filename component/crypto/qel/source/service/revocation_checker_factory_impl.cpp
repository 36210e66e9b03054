/*
 * Loads revocation databases from a container and proves each one against a root certificate
 * before a checker may use it. Databases start in unverified_, keyed by root serial number, and
 * move to verified_ when a root with that serial validates them. A checker is a fixed snapshot of
 * verified_, rebuilt when that map has grown. The constructor tries the roots that the providers
 * give, and later CreateRevocationChecker calls try the roots they are passed, under a lock that
 * guards both maps and the current checker.
 */
#include "revocation_checker_factory_impl.h"

#include "common_objects/core_library_objects.h"
#include "common_objects/result_codes.h"
#include "common_objects/revocation_databases.h"
#include "internal_factory.h"

#include <vyr/framework.h>
#include <vyr/sync.h>

namespace crypto::qel::service {
namespace {

using namespace common_objects;
using asn1::der::AsndResult;
using vyr::text::hex_bytes;

// The map never changes after construction, so one object can be given to several callers, and a
// later rebuild leaves theirs as it was. Databases are held by shared_ptr and live on for as long
// as a checker lists them.
class RevocationCheckerObject final : public QelRevocationChecker
{
public:
    using Databases = HierarchyMap<std::shared_ptr<const LoadedDatabase>>;

    explicit RevocationCheckerObject(Databases databases) noexcept
        : QelRevocationChecker(TableOf<RevocationCheckerObject>()), databases_(std::move(databases))
    {}

    // CreateRevocationChecker compares this with the size of verified_. That map never loses or
    // replaces an entry, so equal counts mean that the checker is up to date, while 3 against 4
    // calls for a rebuild.
    std::size_t DatabaseCount() const noexcept { return databases_.size(); }

    QelResult CheckCertificate(ByteSpan rootSerial, ByteSpan certificateSerial, std::uint64_t time,
                               QelVerificationFlags& flags) const noexcept
    {
        return QelCheckCertificateInDatabase(Find(rootSerial), certificateSerial, time, flags);
    }

    QelResult CheckCertificateAndHash(ByteSpan rootSerial, ByteSpan certificateSerial, QelHashAlgorithm hashAlgorithm,
                                      ByteSpan hash, QelVerificationFlags& flags) const noexcept
    {
        return QelCheckCertificateAndHashInDatabase(Find(rootSerial), certificateSerial, hashAlgorithm, hash, flags);
    }

private:
    // A root without a verified database gives null, which goes to the core as it is; this class
    // draws no conclusion of its own.
    const QelRevocationDb* Find(ByteSpan hierarchy) const noexcept
    {
        const auto found = databases_.find(hierarchy);
        return found != databases_.end() ? found->second->database.get() : nullptr;
    }

    const Databases databases_;
};

// Pairs a database with the exact certificate that validated it, because a serial number alone
// does not tell two roots apart.
struct VerifiedDatabase
{
    std::shared_ptr<const LoadedDatabase> loaded;
    vyr::Bytes rootCertificate;
};

} // namespace

class QelRevocationCheckerFactoryImpl : public vyr::Implements<IQelRevocationCheckerFactory>
{
public:
    QelRevocationCheckerFactoryImpl(vyr::ITracer* tracer, const RootsProviders& providers, vyr::ByteRange container);

    vyr::result_t CreateRevocationChecker(const SelectedRoots& roots, QelRevocationCheckerPtr& checker) override;

private:
    vyr::result_t Setup(const RootsProviders& providers);
    vyr::result_t ValidateWithRoots(const SelectedRoots& roots);
    /// sFalse when the root has no database that waits for it.
    vyr::result_t ValidateWithRoot(vyr::ByteRange root);
    vyr::result_t CheckAllRequiredRootsArePresent(const RootCertificates& requiredRoots) const;
    void UpdateRevocationChecker();

    const vyr::TracerHolder tracer_;
    const CoreLibraryObjectBase library_;
    // With an empty container the check for required roots is skipped; otherwise a required root
    // without a database would end the call with errNotFound.
    const bool noContainer_;

    vyr::sync::CriticalSection lock_;
    /// Only grows, by what leaves `unverified_`.
    HierarchyMap<VerifiedDatabase> verified_;
    HierarchyMap<UnverifiedDatabase> unverified_;
    // Non-null once the constructor is done, since Setup builds a checker even when nothing was
    // verified.
    vyr::intrusive_ptr<RevocationCheckerObject> checker_;
};

QelRevocationCheckerFactoryImpl::QelRevocationCheckerFactoryImpl(vyr::ITracer* tracer, const RootsProviders& providers,
                                                                 vyr::ByteRange container)
    : tracer_(tracer), library_(tracer), noContainer_(container.empty())
{
    // This is the only place that fills unverified_; the later steps just take entries out.
    VYR_CHECK_RESULT(LoadDatabasesFromContainer(tracer_, container, unverified_));
    VYR_TRACE_INFO(tracer_, unverified_.size() << " database(s) loaded");
    VYR_CHECK_RESULT(Setup(providers));
}

vyr::result_t QelRevocationCheckerFactoryImpl::CreateRevocationChecker(const SelectedRoots& roots,
                                                                       QelRevocationCheckerPtr& checker)
try
{
    const vyr::sync::LockGuard guard(lock_);
    VYR_PASS_IF_FAILED(ValidateWithRoots(roots));
    // Not only after this call's own work: an earlier call may have verified a database and then failed.
    if (checker_->DatabaseCount() != verified_.size())
        UpdateRevocationChecker();
    if (!noContainer_)
        VYR_RETURN_IF_FAILED(tracer_, CheckAllRequiredRootsArePresent(roots.required));
    checker = checker_;
    return vyr::sOK;
}
VYR_CATCH_ALL(tracer_)

vyr::result_t QelRevocationCheckerFactoryImpl::Setup(const RootsProviders& providers)
{
    SelectedRoots roots;
    VYR_RETURN_IF_FAILED(tracer_, utils::GetRequiredAndOptionalRoots(tracer_, providers, kAllRootsClassId, roots),
                         "GetRequiredAndOptionalRoots failed");
    VYR_PASS_IF_FAILED(ValidateWithRoots(roots));
    UpdateRevocationChecker();
    return vyr::sOK;
}

vyr::result_t QelRevocationCheckerFactoryImpl::ValidateWithRoots(const SelectedRoots& roots)
{
    // Spares parsing the roots again once no database is waiting.
    if (unverified_.empty())
        return vyr::sOK;
    for (const vyr::ByteRange root : ToViews(roots.required, roots.optional))
        VYR_RETURN_IF_FAILED(tracer_, ValidateWithRoot(root), "ValidateWithRoot() failed");
    return vyr::sOK;
}

vyr::result_t QelRevocationCheckerFactoryImpl::ValidateWithRoot(vyr::ByteRange root)
{
    AsndCertificate certificate;
    if (AsndParseAndValidateCertificate(root, certificate) != AsndResult::Ok)
        VYR_RETURN(tracer_, QelErrorToResultCode(qelErrInvalidFormat),
                   "AsndParseAndValidateCertificate() failed. Certificate size=" << root.size() << ", CertificateBody="
                                                                                 << hex_bytes(root));

    const hex_bytes hierarchy(certificate.serialNumber);
    const auto found = unverified_.find(certificate.serialNumber);
    // The loop in ValidateWithRoots does not stop at sFalse and goes on to the next root. The same
    // code covers a root whose database was verified by an earlier call, as that entry has already
    // left unverified_.
    if (found == unverified_.end())
        VYR_RETURN(tracer_, vyr::sFalse, "hierarchy=" << hierarchy);
    // A failure leaves the database in unverified_ and ends the whole call, for an optional root
    // as well as a required one. What earlier roots verified stays in verified_.
    VYR_RETURN_IF_FAILED(tracer_, GetInternalFactory()->ValidateRevocationDatabase(tracer_, found->second.blob, root),
                         "ValidateRevocationDatabase(hierarchy=" << hierarchy << ") failed");
    VYR_TRACE_INFO(tracer_, "Validated revocation database with hierarchy=" << hierarchy);

    // The entry has to be stored before the erase, which destroys the key and value that the
    // iterator refers to.
    verified_.emplace(found->first, VerifiedDatabase{found->second.loaded, vyr::ToBytes(root)});
    unverified_.erase(found);
    return vyr::sOK;
}

vyr::result_t
QelRevocationCheckerFactoryImpl::CheckAllRequiredRootsArePresent(const RootCertificates& requiredRoots) const
{
    for (const vyr::Bytes& root : requiredRoots)
    {
        AsndCertificate certificate;
        if (AsndParseAndValidateCertificate(root, certificate) != AsndResult::Ok)
            VYR_RETURN(tracer_, QelErrorToResultCode(qelErrInvalidFormat), "AsndParseAndValidateCertificate() failed");

        const hex_bytes hierarchy(certificate.serialNumber);
        const auto found = verified_.find(certificate.serialNumber);
        if (found == verified_.end())
            VYR_RETURN(tracer_, vyr::errNotFound,
                       "Required revocation database with hierarchy=" << hierarchy << " not found");
        // Suppose two roots share serial 05 and the first validated the database. The second gets
        // sFalse in ValidateWithRoot, its serial is found here, and the comparison of the
        // certificate bytes ends in errNotMatched.
        if (found->second.rootCertificate != root)
            VYR_RETURN(tracer_, vyr::errNotMatched,
                       "Certificate for revocation database with hierarchy=" << hierarchy << " not matched");
    }
    return vyr::sOK;
}

// Needs lock_ to be held, except in Setup, which runs inside the constructor.
void QelRevocationCheckerFactoryImpl::UpdateRevocationChecker()
{
    VYR_TRACE_INFO(tracer_, "Created new revocation checker:");
    RevocationCheckerObject::Databases databases;
    for (const auto& [hierarchy, database] : verified_)
    {
        VYR_TRACE_INFO(tracer_, "  Hierarchy Id (Root Serial)=" << hex_bytes(hierarchy) << ", Issued="
                                                                << IssueDateText(*database.loaded) << ".");
        databases.emplace(hierarchy, database.loaded);
    }
    checker_ = vyr::intrusive_ptr<RevocationCheckerObject>::attach(new RevocationCheckerObject(std::move(databases)));
    VYR_TRACE_INFO(tracer_, "  Revocation Checker Object=" << checker_);
}

// Construction failures leave here as exceptions, so the caller has to catch them, as
// InternalFactory does.
CheckerFactoryPtr MakeRevocationCheckerFactory(vyr::ITracer* tracer, const RootsProviders& providers,
                                               vyr::ByteRange container)
{
    return vyr::MakeObject<QelRevocationCheckerFactoryImpl>(tracer, providers, container);
}

} // namespace crypto::qel::service
