#include <crypto/asn1/der/asnd/signatures_catalog.h>
#include <crypto/asn1/der/elements.h>

#include "results.h"

namespace crypto::asn1::der {
namespace {
// A catalogue can hold many thousands of entries, so its arrays grow by a small share instead of doubling.
constexpr std::size_t kGrowthStep = 8;
constexpr std::size_t kGrowthDivisor = 16;

template <class T>
T& Append(qel::QelVector<T>& array, T element)
{
    if (array.size() == array.capacity())
        array.reserve(array.size() + kGrowthStep + array.size() / kGrowthDivisor);
    return array.emplace_back(std::move(element));
}

AsndResult ParseEntry(ByteSpan& cursor, AsndSignaturesCatalog::Group& group)
{
    ByteSpan body;
    ByteSpan hash;
    ByteSpan attributes;
    ASND_REQUIRE(GetSequence(cursor, body) && ByteSpanGetAsn1(body, &hash, kAsn1OctetString));
    ASND_REQUIRE(body.empty() || ByteSpanGetOnlyAsn1(body, attributes, kAsn1Set));

    AsndSignaturesCatalog::Entry& entry = Append(group.entries, {.hash = hash});
    while (!attributes.empty())
    {
        AsndSignaturesCatalog::Attribute attribute;
        ASND_TRY(AsndParseAttribute(attributes, attribute.type, attribute.value));
        Append(entry.attributes, attribute);
    }
    return AsndResult::Ok;
}

AsndResult ParseGroup(ByteSpan& cursor, AsndSignaturesCatalog& catalog)
{
    ByteSpan body;
    ByteSpan entries;
    AsndAlgorithmIdentifier algorithm;
    ASND_REQUIRE(GetSequence(cursor, body));
    ASND_TRY(AsndParseAlgorithmIdentifier(body, algorithm));
    ASND_REQUIRE(ByteSpanGetOnlyAsn1(body, entries, kAsn1Set));

    AsndSignaturesCatalog::Group& group = Append(catalog.groups, {.hashAlgorithm = algorithm});
    while (!entries.empty())
        ASND_TRY(ParseEntry(entries, group));
    return AsndResult::Ok;
}
} // namespace

AsndResult AsndParseSignaturesCatalog(ByteSpan input, AsndSignaturesCatalog& catalog)
{
    ByteSpan groups;
    ASND_REQUIRE(ByteSpanGetOnlyAsn1(input, groups, kAsn1Set));
    try
    {
        while (!groups.empty())
            ASND_TRY(ParseGroup(groups, catalog));
        return AsndResult::Ok;
    }
    catch (const std::bad_alloc&)
    {
        return AsndResult::NoMemory;
    }
}
} // namespace crypto::asn1::der
