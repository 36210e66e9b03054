// Compiled help: the ITSF header of compiled HTML help, as 7z takes it, and the ITOLITLS header of Help 2 files.
#include "uncovered_room/kinds/kinds.h"

#include "uncovered_room/probe_reading.h"

namespace filesystem_services::file_signature_verifier::detail {
namespace {

// The header (little-endian): "ITSF", version 3 and a header of 96 bytes, which 7z takes as the signature, then a
// field at 12 that help compilers write as 1.
constexpr std::uint8_t kItsfMagic[] = {'I', 'T', 'S', 'F', 3, 0, 0, 0, 0x60, 0, 0, 0};
constexpr std::size_t kUnknownField = 12;
constexpr std::uint32_t kLargestUnknown = 1;
// The header section's length, of 24 bytes at least, and the directory's offset: 7z reads the directory only right
// behind the header section's 24 bytes, which follow the header of 96 bytes.
constexpr std::size_t kSectionLengthField = 0x40;
constexpr std::uint64_t kShortestSection = 0x18;
constexpr std::size_t kDirectoryOffsetField = 0x48;
constexpr std::uint64_t kDirectoryOffset = 0x78;

/// 7z, told no type, finds the header anywhere in a file that it does not recognise and writes out the files of its
/// directory. Measured on mutations of every field of the header: the signature as above and the field at 12 at most
/// 1, the header section's length and the directory's offset as above (the directory's offset whatever the section's
/// length); the time, the language and the two
/// GUIDs count for nothing. Whether 7z reads the header section where its offset names it turns on where the header
/// lies and how large the file is (it takes offsets from 2^63 up anywhere, and from 2^60 up at a file's start), and the
/// directory's length it measures against the directory's own header, so those count for nothing here.
vyr::result_t DetectHelpFile(const ArchiveProbe& probe)
{
    const auto header = Front(probe, kDirectoryOffsetField + sizeof(std::uint64_t));
    return Found(header && vyr::LoadLe<std::uint32_t>(*header, kUnknownField) <= kLargestUnknown &&
                 vyr::LoadLe<std::uint64_t>(*header, kSectionLengthField) >= kShortestSection &&
                 vyr::LoadLe<std::uint64_t>(*header, kDirectoryOffsetField) == kDirectoryOffset);
}

// Help 2 and LIT files: "ITOLITLS", version 1 and a header of 40 bytes, which 7z takes as the signature.
constexpr std::uint8_t kItolitlsMagic[] = {'I', 'T', 'O', 'L', 'I', 'T', 'L', 'S', 1, 0, 0, 0, 0x28, 0, 0, 0};

/// 7z, told no type, tries the header at any byte of a file that it does not recognise, as it tries the others that
/// it knows there. It opened no file of this form that could be made here (a LIT file that calibre writes it refuses
/// even at a file's start), so what else it asks for is not known, and the signature alone counts: its sixteen bytes
/// lie in no signature by chance.
vyr::result_t DetectHelpTwo(const ArchiveProbe& /*probe*/)
{
    return vyr::sOK;
}

// Every field that 7z reads lies behind the signature, or at offsets that fields there give, so a header whose
// signature lies in covered bytes holds there what its signer wrote: it needs no reach behind the room. Both headers
// start with their signature.
constexpr SignedArchiveDetector kDetectors[] = {
    {UncoveredArchive::HelpFile, kItsfMagic, DetectHelpFile, 0, SevenZipSearchReach,
     HeaderBefore(kDirectoryOffsetField + sizeof(std::uint64_t))},
    // What 7z takes of this form is not known, how far it looks for it either.
    {UncoveredArchive::HelpFile, kItolitlsMagic, DetectHelpTwo},
};

} // namespace

constinit const ArchiveKind kHelpFileKind = {
    "compiled HTML help, Help 2",
    "7z, told no type, in a file that it does not recognise",
    "compiled HTML help starting in the first 8 MiB of such a file, Help 2 anywhere in it, as how far 7z looks for it "
    "is not known",
    KindScope::UnrecognisedFile,
    kDetectors,
};

} // namespace filesystem_services::file_signature_verifier::detail
