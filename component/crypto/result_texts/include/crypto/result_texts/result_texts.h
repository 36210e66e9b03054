// The texts of the components' result codes, which the framework's table leaves out: the module's trace and the host
// print each code that the module returns with its meaning.
#pragma once

#include <crypto/cdb2/results.h>
#include <crypto/crypto_provider/provider_result.h>
#include <crypto/file_signature_verifier/results.h>
#include <crypto/pwdlib/result_code.h>
#include <crypto/qel/results.h>
#include <crypto/signature_checking/results.h>

#include <string_view>

namespace crypto {

struct ResultText
{
    vyr::result_t code;
    std::string_view text;
};

/// The codes of the components, which the framework's table leaves out, so that no code the module returns is
/// printed without its meaning.
inline constexpr ResultText kComponentTexts[] = {
    {crypto::crypto_provider::ProviderResult::TrustFailure, "Trust check failed"},
    {crypto::crypto_provider::ProviderResult::EncodingError, "Encoding error"},
    {crypto::crypto_provider::ProviderResult::CertificateInvalid, "Certificate invalid"},
    {crypto::crypto_provider::ProviderResult::Revoked, "Revoked"},
    {crypto::crypto_provider::ProviderResult::Untrusted, "Untrusted"},
    {crypto::crypto_provider::ProviderResult::BadDigest, "Digest does not match"},
    {crypto::crypto_provider::ProviderResult::Expired, "Expired"},
    {crypto::crypto_provider::ProviderResult::ExplicitlyDistrusted, "Explicitly distrusted"},
    {crypto::crypto_provider::ProviderResult::NotSigned, "Not signed"},
    {crypto::crypto_provider::ProviderResult::UnknownError, "Unknown trust error"},
    {crypto::crypto_provider::ProviderResult::UnsupportedAlgorithm, "Unsupported algorithm"},
    {crypto::crypto_provider::ProviderResult::FileNotAccessible, "File not accessible"},
    {crypto::crypto_provider::ProviderResult::CatalogSearchFailed, "Catalogue search failed"},
    {crypto::crypto_provider::ProviderResult::RevocationUnknown,
     "Revocation unknown: the check could not start or end, or a list that names a certificate cannot be verified"},
    {crypto::crypto_provider::ProviderResult::NoCustomStatus, "No reputation status"},
    {crypto::crypto_provider::ProviderResult::RevocationCheckSkipped, "Revocation check skipped"},
    {crypto::crypto_provider::ProviderResult::FormatNotMatched, "Format not matched"},

    {filesystem_services::authenticode::eZipInvalidFormat, "Malformed archive"},

    {crypto::cdb2::errIncompleteWrite, "Incomplete write"},
    {crypto::cdb2::errDataNotAtEnd, "Data not at the end"},
    {crypto::cdb2::errMalformedRecord, "Malformed record"},
    {crypto::cdb2::errNoRecord, "No record"},
    {crypto::cdb2::errDamagedContainer, "Damaged database"},
    {crypto::cdb2::errNotSupportedByIndex, "Not supported by the index"},
    {crypto::cdb2::errKeyNotFound, "Key not found"},
    {crypto::cdb2::errUnknownFormat, "Not a database of a known format"},
    {crypto::cdb2::errOtherContainer, "Database of another kind"},

    {crypto::qel::sQelSignatureNotFound, "Signature not found"},
    {crypto::qel::sQelIncompleteSignature, "Incomplete signature"},
    {crypto::qel::errQelInvalidFormat, "Invalid qel format"},
    {crypto::qel::errQelInvalidValue, "Invalid qel value"},
    {crypto::qel::errQelCryptoLibrary, "GOST arithmetic failed"},
    {crypto::qel::errQelSigningFailed, "Signing failed"},
    {crypto::qel::errQelReadFailed, "Content could not be read"},
    {crypto::qel::errQelRevocationDatabaseAbsent, "Revocation database absent"},
    {crypto::qel::errQelRevocationDatabaseExists, "Revocation database already exists"},
    {crypto::qel::errQelUnnamed, "Unnamed qel error"},

    {crypto::pwdlib::errInvalidSymbol, "Not UTF-8"},
    {crypto::pwdlib::errNoGroups, "No symbol groups"},
    {crypto::pwdlib::errZeroMinLength, "Minimum length is 0"},
    {crypto::pwdlib::errMinLengthAboveMaxLength, "Minimum length above maximum length"},
    {crypto::pwdlib::errMinCountsAboveMinLength, "Minimum counts above minimum length"},
    {crypto::pwdlib::errMaxCountsBelowMaxLength, "Maximum counts below maximum length"},
    {crypto::pwdlib::errMinCountAboveMaxCount, "Minimum count above maximum count"},
    {crypto::pwdlib::errZeroMaxCount, "Maximum count is 0"},
    {crypto::pwdlib::errEmptyGroup, "Empty symbol group"},
    {crypto::pwdlib::errDuplicateSymbol, "Symbol repeated in a group"},
    {crypto::pwdlib::errSymbolInEarlierGroup, "Symbol in two groups"},
    {crypto::pwdlib::errTooManySymbols, "Too many symbols"},
    {crypto::pwdlib::errAlphabetTooSmall, "Fewer than two symbols"},
    {crypto::pwdlib::errTooManyGroups, "Too many symbol groups"},
    {crypto::pwdlib::errLengthLimitExceeded, "Length above the limit"},
    {crypto::pwdlib::errPasswordTooLong, "Password too long"},
    {crypto::pwdlib::errComplexityLimitExceeded, "Requirements too complex"},

    {crypto::signature_checking::errCertificateNotInStore, "Certificate not in the system store"},
    {crypto::signature_checking::errCannotOpenStore, "System store cannot be opened"},
};

/// The text of a component's code, or empty.
constexpr std::string_view ComponentResultText(vyr::result_t code) noexcept
{
    for (const ResultText& row : kComponentTexts)
    {
        if (row.code == code)
            return row.text;
    }
    return {};
}

} // namespace crypto
