// The system's verdict on a whole file. This layer knows no file format that the module does not, so it never gives a
// positive one; the records describe what a system that can would report.
#pragma once

#include <system_trust/chain.h>

namespace system_trust {

struct TrustState;
struct ProviderData;

constexpr Guid kActionGenericVerify = {0x00AAC56B, 0xCD44, 0x11D0, {0x8C, 0xC2, 0x00, 0xC0, 0x4F, 0xC2, 0x95, 0xEE}};

constexpr uint32_t kUserInterfaceNone = 2;
constexpr uint32_t kSubjectFile = 1;
constexpr uint32_t kSubjectCatalogMember = 2;
constexpr uint32_t kStateVerify = 1; ///< Verify and leave a state, which `kStateClose` ends.
constexpr uint32_t kStateClose = 2;
constexpr uint32_t kProviderNoRevocationCheck = 0x10;
constexpr uint32_t kProviderCacheOnlyUrlRetrieval = 0x1000;

struct FileSubject
{
    uint32_t size = sizeof(FileSubject);
    const char16_t* path = nullptr;
    FileHandle file = nullptr; ///< When given, it is read in place of the path.
};

struct CatalogMemberSubject
{
    uint32_t size = sizeof(CatalogMemberSubject);
    const char16_t* catalogPath = nullptr;
    const char16_t* memberTag = nullptr;
    const char16_t* memberPath = nullptr;
    FileHandle memberFile = nullptr;
    Blob memberHash;
};

struct TrustRequest
{
    uint32_t size = sizeof(TrustRequest);
    uint32_t userInterface = 0;
    uint32_t revocationChecks = 0;
    uint32_t subjectKind = 0;
    const FileSubject* file = nullptr;
    const CatalogMemberSubject* catalogMember = nullptr;
    uint32_t stateAction = 0;
    TrustState* state = nullptr;
    uint32_t providerFlags = 0;
};

struct ProviderCertificate
{
    const CertContext* certificate = nullptr;
    ChainElement* chainElement = nullptr;
};

struct ProviderSigner
{
    FileTime verifiedAsOf = 0;
    uint32_t certificateCount = 0;
    const ProviderCertificate* certificates = nullptr;
    const SignerInfo* signerInfo = nullptr;
    uint32_t counterSignerCount = 0;
    const ProviderSigner* counterSigners = nullptr;
    const ChainContext* chainContext = nullptr;
};

/// 0 would mean trusted. A verification answers `kErrorSubjectFormUnknown`, or `kErrorFileUnreadable`, and leaves no
/// state.
SYSTEM_TRUST_API uint32_t WinVerifyTrust(void* window, const Guid* action, TrustRequest* request);
SYSTEM_TRUST_API ProviderData* WTHelperProvDataFromStateData(TrustState* state);
SYSTEM_TRUST_API const ProviderSigner* WTHelperGetProvSignerFromChain(ProviderData* data, uint32_t signerIndex,
                                                                      bool counterSigner, uint32_t counterSignerIndex);

} // namespace system_trust
