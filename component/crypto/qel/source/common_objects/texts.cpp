/*
 * Writes the module's values as trace text: flags, enums, byte ranges and whole verification
 * results. Enum names come from arrays through FindName(), and flag sets are spelled out by
 * WriteNames(), with WriteWordAndNames() putting the raw word in front. A verification result is
 * written field by field through WriteField(), which ends in the same operators. The Brief forms
 * draw on the same names with less around them.
 */
#include "texts.h"

namespace crypto::qel {
namespace {

using vyr::text::format_hex;
using vyr::text::format_hex8;
using vyr::text::hex_bytes;

template <class Enum>
struct FlagName
{
    Enum flag;
    const char* name;
};

constexpr FlagName<CreateVerifierOption> kOptionNames[] = {
    {CreateVerifierOption::RevocationDatabaseIsRequired, "RevocationDatabaseIsRequired"},
    {CreateVerifierOption::RevocationDatabaseIsOptional, "RevocationDatabaseIsOptional"},
};

constexpr FlagName<TestRootHandlingPolicyFlag> kPolicyNames[] = {
    {TestRootHandlingPolicyFlag::CrlMustExist, "CrlMustExist"},
};

/// Indexed by QelFileFormat.
constexpr const char* kFileFormatNames[] = {"Unspecified", "PortableExecutable32", "PortableExecutable64"};
/// Indexed by QelHashAlgorithm.
constexpr const char* kHashAlgorithmNames[] = {"qelHashAlgorithmInvalid", "qelGost3411_2012_256",
                                               "qelGost3411_2012_512"};

/// How much of long data is shown.
constexpr std::size_t kHeadSize = 512;
// Data of up to 512 + 16 = 528 bytes is shown whole; at 529, the one byte between head and tail
// gives way to dots.
constexpr std::size_t kTailSize = 16;

const char* FindName(vyr::range_t<const char* const> names, std::int32_t value)
{
    // A negative value turns into a huge index, so one comparison rejects both ends: among the
    // three file formats, -1 and 3 have no name and 2 is PortableExecutable64.
    const auto index = static_cast<std::size_t>(value);
    return index < names.size() ? names[index] : nullptr;
}

// Takes the flags by copy and clears each one it has written, so the bits left at the end are
// those without a name. They follow as one hex number after `beforeUnnamed`.
template <class Flags, class Names>
vyr::TextStream& WriteNames(vyr::TextStream& stream, Flags flags, const Names& names, const char* none,
                            const char* beforeUnnamed)
{
    if (flags.Empty())
        return stream << none;
    for (const auto& [flag, name] : names)
    {
        if (flags.Has(flag))
            stream << name << (flags.Clear(flag) ? "|" : "");
    }
    return flags ? stream << beforeUnnamed << format_hex(flags.Bits()) : stream;
}

template <class Flags, class Names>
vyr::TextStream& WriteWordAndNames(vyr::TextStream& stream, Flags flags, const Names& names, const char* none)
{
    // An empty set still gives the word, with `none` between the braces.
    return WriteNames(stream << format_hex8(flags.Bits()) << " {", flags, names, none, "UNKNOWN=") << "}";
}

template <class T>
void WriteValue(vyr::TextStream& stream, const T& value)
{
    stream << value;
}

// Chosen over the template for a 64-bit size, as a plain function wins when both match exactly.
// Other types go through their own operator.
void WriteValue(vyr::TextStream& stream, std::uint64_t size)
{
    stream << size << " (" << format_hex(size) << ")";
}

// T comes from the getter's parameter and so picks the matching WriteValue(). A getter that fails
// puts its error in place of the value, and the fields after it are still written.
template <class T>
void WriteField(vyr::TextStream& stream, IQelVerificationResult& result,
                vyr::result_t (IQelVerificationResult::*get)(T&))
{
    T value{};
    if (const vyr::result_t code = (result.*get)(value); vyr::FAILED(code))
        stream << "ERROR:" << vyr::FormatResult(code);
    else
        WriteValue(stream, value);
}

} // namespace

vyr::TextStream& operator<<(vyr::TextStream& stream, QelFileFormat format)
{
    const char* name = FindName(kFileFormatNames, format);
    // The array holds the names without this prefix, so that the Brief form can print them bare.
    return name ? stream << "qelFileFormat" << name : stream << UnknownValueText{"file format id", format};
}

vyr::TextStream& operator<<(vyr::TextStream& stream, QelHashAlgorithm algorithm)
{
    const char* name = FindName(kHashAlgorithmNames, algorithm);
    return name ? stream << name : stream << UnknownValueText{"hash algorithm id", algorithm};
}

vyr::TextStream& operator<<(vyr::TextStream& stream, const QelVerificationFlags& flags)
{
    return WriteWordAndNames(stream, flags, kQelVerificationFlagNames, "Unsigned");
}

vyr::TextStream& operator<<(vyr::TextStream& stream, const CreateVerifierOptions& options)
{
    return WriteWordAndNames(stream, options, kOptionNames, "CreateVerifierOptions::None");
}

vyr::TextStream& operator<<(vyr::TextStream& stream, const TestRootHandlingPolicyFlags& flags)
{
    return WriteWordAndNames(stream, flags, kPolicyNames, "TestRootHandlingPolicyFlags::None");
}

vyr::TextStream& operator<<(vyr::TextStream& stream, IQelVerificationResult& result)
{
    WriteField(stream << "{CheckedContentSize=", result, &IQelVerificationResult::GetCheckedContentSize);
    WriteField(stream << ", EmbeddedSignatureContainerSize=", result,
               &IQelVerificationResult::GetEmbeddedSignatureContainerSize);
    WriteField(stream << ", VerificationResultFlags=", result, &IQelVerificationResult::GetVerificationResultFlags);

    // Fetched here only to decide whether the field is shown. An unspecified format is left out,
    // but a failed call goes on to WriteField(), which calls the getter again and writes the
    // error.
    QelFileFormat format = qelFileFormatUnspecified;
    if (vyr::FAILED(result.GetFileFormat(format)) || format != qelFileFormatUnspecified)
        WriteField(stream << ", FileFormat=", result, &IQelVerificationResult::GetFileFormat);
    return stream << "}";
}

vyr::TextStream& operator<<(vyr::TextStream& stream, Brief<QelVerificationFlags> flags)
{
    // This form has no names for the last two flags.
    const auto names = std::span(kQelVerificationFlagNames).first(std::size(kQelVerificationFlagNames) - 2);
    // A set bit of those two shows as plain hex, as the text before unnamed bits is empty. Which
    // two are left out depends on the order of the table, so a flag added at its end changes that.
    return WriteNames(stream, flags.value, names, "None", "");
}

vyr::TextStream& operator<<(vyr::TextStream& stream, Brief<QelFileFormat> format)
{
    const char* name = FindName(kFileFormatNames, format.value);
    return name ? stream << name : stream << "Unexpected:" << static_cast<std::int32_t>(format.value);
}

vyr::TextStream& operator<<(vyr::TextStream& stream, BytesText text)
{
    stream << "[size: " << text.bytes.size() << ", data: ";
    if (text.bytes.size() > kHeadSize + kTailSize)
        stream << hex_bytes(text.bytes.first(kHeadSize)) << "..." << hex_bytes(text.bytes.last(kTailSize));
    else
        stream << hex_bytes(text.bytes);
    return stream << "]";
}

vyr::TextStream& operator<<(vyr::TextStream& stream, UnknownValueText text)
{
    return stream << "Unknown QEL " << text.kind << ": " << text.value
                  << format_hex8(static_cast<std::uint32_t>(text.value));
}

} // namespace crypto::qel
