#include <crypto/cdb2/results.h>
#include <crypto/crypto_provider/provider_result.h>
#include <crypto/file_signature_verifier/results.h>
#include <crypto/pwdlib/result_code.h>
#include <crypto/qel/results.h>
#include <host/error.h>
#include <os/error.h>
#include <vyr/format.h>
#include <vyr/host_native_io.h>

#include <array>
#include <span>

namespace host {
namespace {

using crypto::crypto_provider::ProviderResult;

struct ResultText
{
    vyr::result_t code;
    std::string_view text;
};

/// The codes of the components, which the framework's table leaves out, so that no code the module returns is
/// printed without its meaning.
constexpr ResultText kComponentTexts[] = {
    {vyr::kHostEndOfFile, "End of file"},

    {ProviderResult::TrustFailure, "Trust check failed"},
    {ProviderResult::EncodingError, "Encoding error"},
    {ProviderResult::CertificateInvalid, "Certificate invalid"},
    {ProviderResult::Revoked, "Revoked"},
    {ProviderResult::Untrusted, "Untrusted"},
    {ProviderResult::BadDigest, "Digest does not match"},
    {ProviderResult::Expired, "Expired"},
    {ProviderResult::ExplicitlyDistrusted, "Explicitly distrusted"},
    {ProviderResult::NotSigned, "Not signed"},
    {ProviderResult::UnknownError, "Unknown trust error"},
    {ProviderResult::UnsupportedAlgorithm, "Unsupported algorithm"},
    {ProviderResult::FileNotAccessible, "File not accessible"},
    {ProviderResult::CatalogSearchFailed, "Catalogue search failed"},
    {ProviderResult::RevocationUnknown, "Revocation unknown: the check did not end"},
    {ProviderResult::NoCustomStatus, "No reputation status"},
    {ProviderResult::RevocationCheckSkipped, "Revocation check skipped"},
    {ProviderResult::FormatNotMatched, "Format not matched"},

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
};

/// The system's error numbers that the framework passes on wrapped, having no code of its own for them.
const std::array<ResultText, 4>& WrappedSystemTexts()
{
    const auto wrap = [](os::Error error) { return vyr::ResultFromWin32Error(static_cast<std::uint32_t>(error)); };
    static const std::array<ResultText, 4> texts = {{
        {wrap(os::Error::TooManyOpenFiles), "Too many open files"},
        {wrap(os::Error::NotSameDevice), "Not the same device"},
        {wrap(os::Error::NegativeSeek), "Negative seek"},
        {wrap(os::Error::FileTooLarge), "File too large"},
    }};
    return texts;
}

const ResultText* Find(std::span<const ResultText> table, vyr::result_t code) noexcept
{
    for (const ResultText& row : table)
    {
        if (row.code == code)
            return &row;
    }
    return nullptr;
}

std::string_view ToText(vyr::result_t code)
{
    // The framework's own codes lie in other facilities; this one wraps the system's error number in its low half.
    constexpr std::uint32_t kSystemErrorFacility = 7;
    const ResultText* row = Find(kComponentTexts, code);
    if (!row)
        row = Find(WrappedSystemTexts(), code);
    if (row)
        return row->text;
    return vyr::ResultFacility(code) == kSystemErrorFacility ? "System error" : vyr::ResultCodeToText(code);
}

} // namespace

std::string DescribeResult(vyr::result_t code)
{
    return vyr::Format(vyr::ResultCodeFormat{code, &ToText}).c_str();
}

Error::Error(vyr::result_t code, const std::string& subject)
    : std::runtime_error(subject + ": " + DescribeResult(code)), code_(code)
{}

Error::Error(vyr::result_t code, const std::string& message, Whole) : std::runtime_error(message), code_(code) {}

void Check(vyr::result_t code, const std::string& subject)
{
    if (vyr::FAILED(code))
        throw Error(code, subject);
}

} // namespace host
