// Parses the input as a run of signatures, nested ones included, once for each kind of content, with what each signs.
#include <internal/crypto_provider/pkcs_processor.h>

#include <cstdlib>
#include <typeinfo>

using namespace crypto::crypto_provider;

namespace {

struct MemberChecker : IFieldCallback
{
    vyr::result_t ProcessCatalogueDate(const vyr::datetime::TimeValue&) override { return vyr::sOK; }

    vyr::result_t ProcessHash(const crypto::HashValue& hash) override
    {
        if (hash.digest.size() != GetDigestSize(static_cast<HashType>(hash.id)))
            std::abort();
        return vyr::sOK;
    }
};

/// What the signer signs lies inside the bytes parsed, in order and without overlaps.
void CheckSignedParts(vyr::ByteRange input, const SignedDataInfo& info)
{
    const std::uint8_t* position = input.begin();
    for (const vyr::ByteRange part : info.signedParts)
    {
        if (part.begin() < position || part.end() > input.end())
            std::abort();
        position = part.end();
    }
}

void ParseAll(const PkcsProcessor& parser, vyr::ByteRange data, SignedDataFlags content)
{
    MemberChecker checker;
    while (!data.empty())
    {
        SignedDataInfo info{.flags = content | SignedDataFlag::Certificates | SignedDataFlag::SignerInfo};
        const size_t sizeBefore = data.size();
        const vyr::ByteRange parsed = data;
        try
        {
            parser.ParseSignedData(data, info, &checker);
            CheckSignedParts(parsed, info);
        }
        catch (const std::bad_cast&)
        {
            // An issuer whose text is not UTF-8: the callers' interfaces turn it into a result code.
        }
        // Callers loop like this, and rely on getting less back.
        if (data.size() >= sizeBefore)
            std::abort();
    }
}

/// The first unknown byte lies inside the input.
void CheckUnknownPart(const PkcsProcessor& parser, vyr::ByteRange input)
{
    if (const std::optional<std::size_t> unknown = parser.FindUnknownPart(input); unknown && *unknown > input.size())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const PkcsProcessor parser(nullptr);
    const vyr::ByteRange input(data, size);
    ParseAll(parser, input, SignedDataFlag::SpcContent);
    ParseAll(parser, input, SignedDataFlag::AnyContent);
    ParseAll(parser, input, SignedDataFlag::CatalogContent | SignedDataFlag::CatalogMembers);
    CheckUnknownPart(parser, input);

    vyr::Bytes stored;
    parser.ConstructCatalogStoredSignature(input, vyr::AsBytes("digest"), stored);
    ParseAll(parser, stored, SignedDataFlag::CatalogStoredSignature);
    return 0;
}
