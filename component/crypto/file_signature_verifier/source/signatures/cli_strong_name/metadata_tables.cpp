#include "signatures/cli_strong_name/metadata_tables.h"

#include <algorithm>
#include <initializer_list>

namespace filesystem_services::cli {
namespace {

/// An index is narrow when its tag and the number of any row that it can name fit into 16 bits.
std::uint32_t GetIndexSize(const TableLayout& layout, unsigned tagBits, std::initializer_list<Table> targets) noexcept
{
    constexpr std::uint32_t kNarrowValues = 1 << 16;
    const auto fits = [&](Table table) { return layout.GetRowCount(table) < kNarrowValues >> tagBits; };
    return std::all_of(targets.begin(), targets.end(), fits) ? kNarrowIndexSize : kWideIndexSize;
}

} // namespace

std::uint32_t TableLayout::GetCodedIndexSize(CodedIndex index) const noexcept
{
    using enum Table;
    switch (index)
    {
    case CodedIndex::TypeDefOrRef:
        return GetIndexSize(*this, 2, {TypeDef, TypeRef, TypeSpec});
    case CodedIndex::HasConstant:
        return GetIndexSize(*this, 2, {Field, Param, Property});
    case CodedIndex::HasCustomAttribute:
        return GetIndexSize(*this, 5, {MethodDef,        Field,        TypeRef,
                                       TypeDef,          Param,        InterfaceImpl,
                                       MemberRef,        Module,       DeclSecurity,
                                       Property,         Event,        StandAloneSig,
                                       ModuleRef,        TypeSpec,     Assembly,
                                       AssemblyRef,      File,         ExportedType,
                                       ManifestResource, GenericParam, GenericParamConstraint,
                                       MethodSpec});
    case CodedIndex::HasFieldMarshal:
        return GetIndexSize(*this, 1, {Field, Param});
    case CodedIndex::HasDeclSecurity:
        return GetIndexSize(*this, 2, {TypeDef, MethodDef, Assembly});
    case CodedIndex::MemberRefParent:
        return GetIndexSize(*this, 3, {TypeDef, TypeRef, ModuleRef, MethodDef, TypeSpec});
    case CodedIndex::HasSemantics:
        return GetIndexSize(*this, 1, {Event, Property});
    case CodedIndex::MethodDefOrRef:
        return GetIndexSize(*this, 1, {MethodDef, MemberRef});
    case CodedIndex::MemberForwarded:
        return GetIndexSize(*this, 1, {Field, MethodDef});
    case CodedIndex::ResolutionScope:
        return GetIndexSize(*this, 2, {Module, ModuleRef, AssemblyRef, TypeRef});
    case CodedIndex::CustomAttributeType:
        return GetIndexSize(*this, 3, {MethodDef, MemberRef});
    }
    return kNarrowIndexSize;
}

std::uint32_t TableLayout::GetTableRowSize(Table table) const noexcept
{
    using enum Table;
    using enum CodedIndex;
    constexpr std::uint32_t kWord = 2;
    constexpr std::uint32_t kDword = 4;
    const std::uint32_t string = stringIndexSize;
    const std::uint32_t blob = blobIndexSize;
    const auto row = [this](Table target) { return GetIndexSize(*this, 0, {target}); };
    const auto coded = [this](CodedIndex index) { return GetCodedIndexSize(index); };

    switch (table)
    {
    case Module:
        return kWord + string + 3 * guidIndexSize;
    case TypeRef:
        return coded(ResolutionScope) + 2 * string;
    case TypeDef:
        return kDword + 2 * string + coded(TypeDefOrRef) + row(Field) + row(MethodDef);
    case Field:
    case Property:
        return kWord + string + blob;
    case MethodDef:
        return kDword + 2 * kWord + string + blob + row(Param);
    case Param:
        return 2 * kWord + string;
    case InterfaceImpl:
        return row(TypeDef) + coded(TypeDefOrRef);
    case MemberRef:
        return coded(MemberRefParent) + string + blob;
    case Constant:
        return kWord + coded(HasConstant) + blob;
    case CustomAttribute:
        return coded(HasCustomAttribute) + coded(CustomAttributeType) + blob;
    case FieldMarshal:
        return coded(HasFieldMarshal) + blob;
    case DeclSecurity:
        return kWord + coded(HasDeclSecurity) + blob;
    case ClassLayout:
        return kWord + kDword + row(TypeDef);
    case FieldLayout:
    case FieldRva:
        return kDword + row(Field);
    case StandAloneSig:
    case TypeSpec:
        return blob;
    case EventMap:
        return row(TypeDef) + row(Event);
    case Event:
        return kWord + string + coded(TypeDefOrRef);
    case PropertyMap:
        return row(TypeDef) + row(Property);
    case MethodSemantics:
        return kWord + row(MethodDef) + coded(HasSemantics);
    case MethodImpl:
        return row(TypeDef) + 2 * coded(MethodDefOrRef);
    case ModuleRef:
        return string;
    case ImplMap:
        return kWord + coded(MemberForwarded) + string + row(ModuleRef);
    case Assembly:
        return kDword + 4 * kWord + kDword + blob + 2 * string;
    default:
        return 0;
    }
}

std::uint64_t TableLayout::GetTableSize(Table table) const noexcept
{
    return std::uint64_t{GetRowCount(table)} * GetTableRowSize(table);
}

std::uint64_t TableLayout::GetTableOffset(Table table) const noexcept
{
    std::uint64_t offset = 0;
    for (std::uint8_t number = 0; Table{number} < table; ++number)
        offset += GetTableSize(Table{number});
    return offset;
}

std::uint32_t ReadIndex(vyr::ByteRange& bytes, std::uint32_t width)
{
    if (bytes.size() < width)
        return kUnreadable;
    return width == kWideIndexSize ? vyr::TakeLe<std::uint32_t>(bytes) : vyr::TakeLe<std::uint16_t>(bytes);
}

std::uint32_t ReadCompressedUnsigned(vyr::ByteRange& bytes)
{
    constexpr std::uint8_t kTwoByteForm = 0x80;
    constexpr std::uint8_t kFourByteForm = 0xC0;
    constexpr std::uint32_t kTwoByteValue = 0x3FFF;
    constexpr std::uint32_t kFourByteValue = 0x1FFFFFFF;

    if (bytes.empty())
        return kUnreadable;
    if (bytes.front() < kTwoByteForm)
        return bytes.take_front();
    if (bytes.front() < kFourByteForm)
        return bytes.size() < sizeof(std::uint16_t) ? kUnreadable : vyr::TakeBe<std::uint16_t>(bytes) & kTwoByteValue;
    return bytes.size() < sizeof(std::uint32_t) ? kUnreadable : vyr::TakeBe<std::uint32_t>(bytes) & kFourByteValue;
}

} // namespace filesystem_services::cli
