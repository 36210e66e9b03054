/*
 * Prints algorithm ids and file hash kinds for traces as a hexadecimal number followed by a name
 * in parentheses, so that a value without a known name can still be identified.
 */
#include "hash_ids.h"

namespace crypto::hash {

vyr::TextStream& operator<<(vyr::TextStream& stream, HashClassId id)
{
    return stream << vyr::text::format_hex(static_cast<std::uint32_t>(id)) << " (" << GetHashName(id) << ")";
}

} // namespace crypto::hash

namespace crypto::signature_checking {
namespace {

const char* GetName(FileHashType type) noexcept
{
    switch (type)
    {
    case FileHashType::Empty:
        return "Empty";
    case FileHashType::Sha1:
        return "Sha1";
    case FileHashType::Sha256:
        return "Sha256";
    case FileHashType::Sha384:
        return "Sha384";
    case FileHashType::Sha512:
        return "Sha512";
    case FileHashType::Md5:
        return "Md5";
    case FileHashType::Md2:
        return "Md2";
    case FileHashType::Sha1ForCatalog:
        return "Sha1ForCatalog";
    case FileHashType::Sha256ForCatalog:
        return "Sha256ForCatalog";
    case FileHashType::RawExternalSha256:
        return "RawExternalSha256";
    case FileHashType::NetSignatureHashFlag:
        return "NetSignatureHashFlag";
    case FileHashType::Formal:
        return "Formal";
    case FileHashType::Combined:
        return "Combined";
    }
    // Reached by a value that matches no case above. There is no default label, so a compiler can
    // still warn when a new enumerator is not handled.
    return "Unknown";
}

} // namespace

// The number shown is what ToHashId gives for the kind, while the name comes from the switch
// above.
vyr::TextStream& operator<<(vyr::TextStream& stream, FileHashType type)
{
    return stream << vyr::text::format_hex(ToHashId(type)) << " (" << GetName(type) << ")";
}

} // namespace crypto::signature_checking
