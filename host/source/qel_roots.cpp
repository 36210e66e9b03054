/*
 * Keeps trusted and test root certificates in two lists, each entry tagged with the class it was
 * added for, and selects from them by class. One mutex guards both lists and the policy.
 */
#include <host/error.h>
#include <host/pki_files.h>
#include <host/qel_roots.h>
#include <vyr/manage_exception.h>

namespace host {

using namespace crypto::qel;

void QelRoots::AddTrustedRoots(std::uint32_t classId, const std::vector<std::string>& paths)
{
    Add(trusted_, classId, paths);
}

void QelRoots::AddTestRoots(std::uint32_t classId, const std::vector<std::string>& paths)
{
    Add(test_, classId, paths);
}

void QelRoots::SetTestRootPolicy(TestRootHandlingPolicyFlags policy)
{
    const std::lock_guard lock(mutex_);
    policy_ = policy;
}

vyr::result_t QelRoots::GetTrustedRoots(std::uint32_t classId, RootCertificates& roots)
{
    const std::lock_guard lock(mutex_);
    return Select(trusted_, classId, roots);
}

vyr::result_t QelRoots::GetTestRoots(std::uint32_t classId, RootCertificates& roots, TestRootHandlingPolicyFlags& flags)
{
    const std::lock_guard lock(mutex_);
    // Read under the same lock as the roots, so both answers belong to one moment.
    flags = policy_;
    return Select(test_, classId, roots);
}

void QelRoots::Add(std::vector<Root>& list, std::uint32_t classId, const std::vector<std::string>& paths)
{
    // Files are read before locking, so slow reading holds up no lookup, and a file that throws
    // leaves the list unchanged.
    const std::vector<PkiObject> certificates = ReadPkiObjects(paths, PkiKind::Certificate, PkiUse::Grant);
    if (certificates.empty() && !paths.empty())
        throw Error(vyr::errNotFound, paths.front() + ": holds no certificate, in PEM or DER", Error::kWhole);
    const std::lock_guard lock(mutex_);
    for (const PkiObject& certificate : certificates)
        list.push_back({classId, vyr::ToBytes(certificate.der)});
}

// The caller must hold mutex_. An unmatched class yields an empty result and sOK; kAllRootsClassId
// matches roots of every class.
vyr::result_t QelRoots::Select(const std::vector<Root>& list, std::uint32_t classId, RootCertificates& roots)
try
{
    roots.clear();
    for (const Root& root : list)
    {
        if (classId == kAllRootsClassId || classId == root.classId)
            roots.push_back(root.der);
    }
    return vyr::sOK;
}
VYR_CATCH_ALL(vyr::TracerHolder())

} // namespace host
