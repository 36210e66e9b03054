// The host's services from which all qel roots come; the module has none of its own.
#pragma once

#include <vyr/flags.h>
#include <vyr/object.h>
#include <vyr/vector.h>

namespace crypto::qel {

/// Each is an X.509 certificate in DER.
using RootCertificates = vyr::vector_t<vyr::Bytes>;

/// The class that holds the roots of all classes. What the others mean is the host's affair.
inline constexpr std::uint32_t kAllRootsClassId = 0;

enum class TestRootHandlingPolicyFlag : std::uint32_t
{
    /// A test root needs a revocation database just as a trusted root does.
    CrlMustExist = 0x1,
};
VYR_DECLARE_FLAGS(TestRootHandlingPolicyFlags, TestRootHandlingPolicyFlag);

struct ITrustedRootsProvider : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0x915313E9;

    virtual vyr::result_t GetTrustedRoots(std::uint32_t classId, RootCertificates& roots) = 0;
};

/// Optional. Its roots are trusted like the others, but need no revocation database unless the flags say so.
struct ITestRootsProvider : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0x25F2EE25;

    virtual vyr::result_t GetTestRoots(std::uint32_t classId, RootCertificates& roots,
                                       TestRootHandlingPolicyFlags& flags) = 0;
};

} // namespace crypto::qel
