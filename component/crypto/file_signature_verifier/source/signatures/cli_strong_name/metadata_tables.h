// The geometry of an assembly's metadata tables (ECMA-335 II.22 and II.24.2.6), up to the Assembly table.
#pragma once

#include <vyr/range.h>

#include <array>

namespace filesystem_services::cli {

enum class Table : std::uint8_t
{
    Module = 0x00,
    TypeRef = 0x01,
    TypeDef = 0x02,
    Field = 0x04,
    MethodDef = 0x06,
    Param = 0x08,
    InterfaceImpl = 0x09,
    MemberRef = 0x0A,
    Constant = 0x0B,
    CustomAttribute = 0x0C,
    FieldMarshal = 0x0D,
    DeclSecurity = 0x0E,
    ClassLayout = 0x0F,
    FieldLayout = 0x10,
    StandAloneSig = 0x11,
    EventMap = 0x12,
    Event = 0x14,
    PropertyMap = 0x15,
    Property = 0x17,
    MethodSemantics = 0x18,
    MethodImpl = 0x19,
    ModuleRef = 0x1A,
    TypeSpec = 0x1B,
    ImplMap = 0x1C,
    FieldRva = 0x1D,
    Assembly = 0x20,
    AssemblyRef = 0x23,
    File = 0x26,
    ExportedType = 0x27,
    ManifestResource = 0x28,
    GenericParam = 0x2A,
    MethodSpec = 0x2B,
    GenericParamConstraint = 0x2C,
};

inline constexpr std::size_t kTableCount = 64;

/// A column that points into one of several tables; its low bits say which.
enum class CodedIndex
{
    TypeDefOrRef,
    HasConstant,
    HasCustomAttribute,
    HasFieldMarshal,
    HasDeclSecurity,
    MemberRefParent,
    HasSemantics,
    MethodDefOrRef,
    MemberForwarded,
    ResolutionScope,
    CustomAttributeType,
};

inline constexpr std::uint32_t kNarrowIndexSize = 2;
inline constexpr std::uint32_t kWideIndexSize = 4;

/// What the header of the tables stream says.
struct TableLayout
{
    bool IsPresent(Table table) const noexcept { return (valid >> static_cast<unsigned>(table) & 1) != 0; }
    std::uint32_t GetRowCount(Table table) const noexcept { return rowCounts[static_cast<std::size_t>(table)]; }

    std::uint32_t GetCodedIndexSize(CodedIndex index) const noexcept;
    /// 0 for a table that the standard does not define, and for those after the Assembly table.
    std::uint32_t GetTableRowSize(Table table) const noexcept;
    std::uint64_t GetTableSize(Table table) const noexcept;
    /// From the first row of the first table.
    std::uint64_t GetTableOffset(Table table) const noexcept;

    /// One bit for each table that is present.
    std::uint64_t valid = 0;
    std::uint32_t stringIndexSize = kNarrowIndexSize;
    std::uint32_t guidIndexSize = kNarrowIndexSize;
    std::uint32_t blobIndexSize = kNarrowIndexSize;
    std::array<std::uint32_t, kTableCount> rowCounts{};
};

/// What the readers below give, without moving, when too few bytes are left. It lies beyond every heap.
inline constexpr std::uint32_t kUnreadable = 0xFFFFFFFF;

std::uint32_t ReadIndex(vyr::ByteRange& bytes, std::uint32_t width);
/// ECMA-335 II.23.2.
std::uint32_t ReadCompressedUnsigned(vyr::ByteRange& bytes);

} // namespace filesystem_services::cli
