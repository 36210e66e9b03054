#include <internal/crypto_provider/name_comparison.h>
#include <vyr/hash.h>
#include <vyr/text/ascii.h>

#include <algorithm>

namespace crypto::crypto_provider::certificate {
namespace {

constexpr unsigned char kLastAsciiCode = 0x7F;

/// The characters of a PrintableString after case folding, and the asterisk, which certificates use all the same.
bool IsPrintable(char character)
{
    constexpr std::string_view kAllowed = "abcdefghijklmnopqrstuvwxyz0123456789 '()*+,-./:=?";
    return kAllowed.find(character) != kAllowed.npos;
}

bool IsAscii(char character)
{
    return static_cast<unsigned char>(character) <= kLastAsciiCode;
}

/// Folds ASCII letters, drops the blanks at both ends and collapses the other runs of them.
vyr::string_t NormalizeNameText(std::string_view text)
{
    vyr::string_t normalized;
    normalized.reserve(text.size());
    bool pendingBlank = false;
    for (const char character : text)
    {
        if (character == ' ')
        {
            pendingBlank = !normalized.empty();
            continue;
        }
        if (std::exchange(pendingBlank, false))
            normalized.push_back(' ');
        normalized.push_back(vyr::text::to_lower_ascii(character));
    }
    return normalized;
}

NormalizationState NormalizeAttributeValue(DirectoryStringType type, vyr::string_t& value)
{
    using enum DirectoryStringType;
    const bool isUnicode = type == UniversalString || type == Utf8String || type == BmpString;
    if (!isUnicode && type != PrintableString && type != Ia5String)
        return NormalizationState::NotString;

    vyr::string_t normalized = NormalizeNameText(value);
    if (!isUnicode && !std::all_of(normalized.begin(), normalized.end(), type == Ia5String ? IsAscii : IsPrintable))
        return NormalizationState::Invalid;
    value = std::move(normalized);
    return NormalizationState::Normalized;
}

/// False for a value that its string type does not allow: such a value matches nothing, not even itself.
bool EnsureNormalized(AttributeTypeAndValue& attribute)
{
    if (attribute.normalization == NormalizationState::NotChecked)
        attribute.normalization = NormalizeAttributeValue(attribute.valueType, attribute.value);
    return attribute.normalization != NormalizationState::Invalid;
}

using Attributes = vyr::vector_t<const AttributeTypeAndValue*>;

Attributes Sorted(const RelativeDistinguishedName& rdn)
{
    Attributes sorted;
    sorted.reserve(rdn.size());
    for (const AttributeTypeAndValue& attribute : rdn)
        sorted.push_back(&attribute);
    std::sort(sorted.begin(), sorted.end(), [](const auto* a, const auto* b) {
        return a->type != b->type ? vyr::BytesLess()(a->type, b->type) : a->value.view() < b->value.view();
    });
    return sorted;
}

bool MatchRdn(RelativeDistinguishedName& a, RelativeDistinguishedName& b)
{
    if (a.size() != b.size() || !std::all_of(a.begin(), a.end(), EnsureNormalized) ||
        !std::all_of(b.begin(), b.end(), EnsureNormalized))
        return false;

    // Sorted rather than tried pair by pair, because a hostile certificate chooses how many attributes there are.
    const Attributes first = Sorted(a);
    const Attributes second = Sorted(b);
    return std::equal(first.begin(), first.end(), second.begin(),
                      [](const auto* x, const auto* y) { return x->type == y->type && x->value == y->value; });
}

} // namespace

bool AreNamesEqual(X501Name& a, X501Name& b)
{
    return a.size() == b.size() && IsNameInSubtree(a, b);
}

bool IsNameInSubtree(X501Name& name, X501Name& subtree)
{
    return subtree.size() <= name.size() && std::equal(subtree.begin(), subtree.end(), name.begin(), MatchRdn);
}

} // namespace crypto::crypto_provider::certificate
