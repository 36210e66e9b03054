#include "signatures/cli_strong_name/metadata_reader.h"

#include "signatures/cli_strong_name/metadata_info.h"

#include <crypto/crypto_provider/provider_result.h>

namespace filesystem_services::cli {
namespace {

using crypto::crypto_provider::ProviderResult;

/// In an Assembly row, after the hash algorithm and the four version numbers.
constexpr std::size_t kAssemblyFlagsField = 12;
constexpr std::uint32_t kFullPublicKeyFlag = 0x1;

// MemberRefParent and CustomAttributeType have tags of the same width.
constexpr unsigned kTagBits = 3;
constexpr std::uint64_t kParentIsTypeRef = 1;
constexpr std::uint64_t kTypeIsMemberRef = 3;

constexpr std::size_t kAttributePrologSize = 2;
/// The prolog, two empty strings and the number of named arguments (ECMA-335 II.23.3).
constexpr std::size_t kMinAttributeSize = 6;

/// Rows count from 1.
constexpr std::uint64_t kNoRow = 0;

/// Follows the reference to AssemblySignatureKeyAttribute to its constructor, and that to the attribute's value.
class SignatureKeyAttributeFinder
{
public:
    SignatureKeyAttributeFinder(const ImageContext& context, const MetadataInfo& metadata)
        : context_(context), metadata_(metadata), tables_(metadata.tables)
    {}

    /// Leaves `valueIndex` empty when there is no such attribute. errUnexpected for inconsistent tables.
    vyr::result_t Find(std::optional<std::uint32_t>& valueIndex)
    {
        if (!tables_.IsPresent(Table::TypeRef) || !tables_.IsPresent(Table::MemberRef) ||
            !tables_.IsPresent(Table::CustomAttribute))
            return vyr::sOK;

        const StreamLocation heap = metadata_.stringsStream;
        VYR_PASS_IF_FAILED(ReadBytes(context_.reader, metadata_.Locate(heap), heap.size, strings_));

        std::uint64_t type = kNoRow;
        std::uint64_t constructor = kNoRow;
        VYR_PASS_IF_FAILED(FindType(type));
        if (type != kNoRow)
            VYR_PASS_IF_FAILED(FindConstructor(type, constructor));
        return constructor == kNoRow ? vyr::sOK : FindValue(constructor, valueIndex);
    }

private:
    vyr::result_t FindType(std::uint64_t& type) const
    {
        const std::uint32_t scopeSize = tables_.GetCodedIndexSize(CodedIndex::ResolutionScope);
        return ForEachRow(Table::TypeRef, [&](std::uint64_t number, vyr::ByteRange row) {
            row.remove_prefix(scopeSize);
            const std::uint32_t name = ReadIndex(row, tables_.stringIndexSize);
            const std::uint32_t space = ReadIndex(row, tables_.stringIndexSize);
            if (name >= strings_.size() || space >= strings_.size())
                return vyr::errUnexpected;
            if (!IsString(name, "AssemblySignatureKeyAttribute") || !IsString(space, "System.Reflection"))
                return vyr::sFalse;
            type = number;
            return vyr::sOK;
        });
    }

    vyr::result_t FindConstructor(std::uint64_t type, std::uint64_t& constructor) const
    {
        const std::uint32_t parentSize = tables_.GetCodedIndexSize(CodedIndex::MemberRefParent);
        return ForEachRow(Table::MemberRef, [&](std::uint64_t number, vyr::ByteRange row) {
            const std::uint32_t parent = ReadIndex(row, parentSize);
            const std::uint32_t name = ReadIndex(row, tables_.stringIndexSize);
            if (name >= strings_.size())
                return vyr::errUnexpected;
            if (parent != (type << kTagBits | kParentIsTypeRef) || !IsString(name, ".ctor"))
                return vyr::sFalse;
            constructor = number;
            return vyr::sOK;
        });
    }

    vyr::result_t FindValue(std::uint64_t constructor, std::optional<std::uint32_t>& valueIndex) const
    {
        const std::uint32_t parentSize = tables_.GetCodedIndexSize(CodedIndex::HasCustomAttribute);
        const std::uint32_t typeSize = tables_.GetCodedIndexSize(CodedIndex::CustomAttributeType);
        return ForEachRow(Table::CustomAttribute, [&](std::uint64_t, vyr::ByteRange row) {
            row.remove_prefix(parentSize);
            if (ReadIndex(row, typeSize) != (constructor << kTagBits | kTypeIsMemberRef))
                return vyr::sFalse;
            valueIndex = ReadIndex(row, tables_.blobIndexSize);
            return vyr::sOK;
        });
    }

    /// Calls `visit(number, row)` for as long as it answers sFalse, and returns its other answer.
    template <class Visitor>
    vyr::result_t ForEachRow(Table table, const Visitor& visit) const
    {
        const std::uint64_t size = tables_.GetTableSize(table);
        if (size > UINT32_MAX || size >= context_.fileSize)
            return vyr::errUnexpected;
        vyr::Bytes content;
        VYR_PASS_IF_FAILED(ReadBytes(context_.reader, metadata_.Locate(table), size, content));

        const std::uint32_t rowSize = tables_.GetTableRowSize(table);
        vyr::ByteRange rows = content;
        for (std::uint64_t number = 1; !rows.empty(); ++number)
        {
            if (const vyr::result_t result = visit(number, rows.take(rowSize)); result != vyr::sFalse)
                return result;
        }
        return vyr::sOK;
    }

    bool IsString(std::uint32_t index, vyr::string_view text) const
    {
        const vyr::ByteRange stored = vyr::ByteRange(strings_).subspan(index);
        return stored.size() > text.size() && stored.starts_with(vyr::AsBytes(text)) && stored[text.size()] == 0;
    }

    const ImageContext& context_;
    const MetadataInfo& metadata_;
    const TableLayout& tables_;
    vyr::Bytes strings_;
};

bool TakeString(vyr::ByteRange& value, vyr::string_t& text)
{
    const std::uint32_t length = ReadCompressedUnsigned(value);
    if (length > value.size())
        return false;
    text = vyr::string_t(vyr::AsText(value.take(length)));
    return true;
}

vyr::result_t SearchForMigratedEnhancedStrongName(vyr::ITracer* tracer, const MetadataInfo& metadata,
                                                  ImageContext& context)
{
    std::optional<std::uint32_t> valueIndex;
    VYR_RETURN_IF_FAILED(tracer, SignatureKeyAttributeFinder(context, metadata).Find(valueIndex));
    if (!valueIndex)
        return vyr::sOK;

    vyr::Bytes value;
    VYR_RETURN_IF_FAILED(tracer, ReadBlob(context.reader, metadata, *valueIndex, vyr::errUnexpected, value));
    if (value.size() < kMinAttributeSize)
        VYR_RETURN(tracer, vyr::errUnexpected);

    vyr::ByteRange arguments = vyr::ByteRange(value).subspan(kAttributePrologSize);
    if (!TakeString(arguments, context.signaturePublicKey) || !TakeString(arguments, context.countersignature))
        VYR_RETURN(tracer, vyr::errUnexpected);
    VYR_TRACE_INFO(tracer, "Enhanced Strong Name signature public key and countersignature found");
    return vyr::sOK;
}

} // namespace

vyr::result_t LoadIdentityKeyFromMetadata(vyr::ITracer* tracer, ImageContext& context)
{
    MetadataInfo metadata;
    if (const vyr::result_t result = ReadMetadataInfo(tracer, context, metadata); result != vyr::sOK)
        return result;
    VYR_RETURN_IF_FAILED(tracer, SearchForMigratedEnhancedStrongName(tracer, metadata, context));

    vyr::Bytes row(metadata.tables.GetTableRowSize(Table::Assembly));
    VYR_RETURN_IF_FAILED(tracer, ReadExactly(context.reader, metadata.Locate(Table::Assembly), row));
    vyr::ByteRange columns = vyr::ByteRange(row).subspan(kAssemblyFlagsField);
    if ((vyr::TakeLe<std::uint32_t>(columns) & kFullPublicKeyFlag) == 0)
        VYR_RETURN(tracer, vyr::sFalse);
    VYR_TRACE_INFO(tracer, "Strong Name public key present");

    const std::uint32_t keyIndex = ReadIndex(columns, metadata.tables.blobIndexSize);
    VYR_RETURN_IF_FAILED(
        tracer, ReadBlob(context.reader, metadata, keyIndex, ProviderResult::EncodingError, context.identityKey));
    VYR_TRACE_INFO(tracer, "Strong Name identity public key found");
    return vyr::sOK;
}

} // namespace filesystem_services::cli
