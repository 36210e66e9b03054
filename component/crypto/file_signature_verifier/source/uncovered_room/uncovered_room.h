// The bytes of a file that its signature leaves out, and the guard that keeps other readers' archives out of them.
#pragma once

#include "stream_reading.h"
#include "uncovered_room/covered_sightings.h"

#include <vyr/range.h>
#include <vyr/vector.h>

#include <memory>
#include <optional>

namespace filesystem_services {
namespace file_signature_verifier::detail {

/// An archive that an ordinary reader would take from bytes that no signature covers.
enum class UncoveredArchive : std::uint8_t
{
    None,
    ZipEndRecord,
    ZipLocalHeader,
    Cabinet,
    Iso9660,
    SevenZip,
    Lha,
    Rar,
    Tar,
    /// A UDIF disk image's trailer.
    DiskImage,
    Arj,
    /// An ARC archive's first header.
    Arc,
    /// gzip, bzip2, xz or zstd, sought only where 7z searches a file that it does not recognise
    /// (UncoveredRoom::AddFilePart).
    CompressedStream,
    Cpio,
    Squashfs,
    Wim,
    /// A FAT file system's boot sector.
    Fat,
    /// An NSIS installer's first header, which 7z finds in any file.
    Nsis,
    /// A compound file's (OLE, MSI) header.
    CompoundFile,
    /// An ext2, ext3 or ext4 superblock.
    Ext,
    Xar,
    /// A UDF volume recognition sequence's first descriptor.
    Udf,
    /// An ELF image, which 7z told `-tELF` finds in any file.
    ElfImage,
    /// A thin Mach-O image, which 7z told `-tMachO` finds in any file.
    MachOImage,
    /// A PE image, which 7z told `-tPE` finds in a file that does not start as one.
    PeImage,
    /// A terse executable, which 7z told `-tTE` finds in any file.
    TerseExecutable,
    Cramfs,
    /// A UEFI firmware volume's header.
    FirmwareVolume,
    /// A UEFI capsule's header.
    FirmwareCapsule,
    /// The text in front of a BinHex 4.0 file's encoded data.
    BinHex,
    /// The line that opens a uuencoded or base64 block.
    Uuencoded,
    /// An HFS+ or HFSX volume header.
    HfsPlus,
    /// An Android super partition's geometry.
    LogicalPartitions,
    /// A compiled HTML help file's header.
    HelpFile,
    /// A universal (fat) Mach-O binary's header.
    UniversalBinary,
    /// An RPM package's lead.
    Rpm,
    /// A VHD, VHDX, VDI, VMDK, QCOW or Android sparse disk image.
    VirtualDisk,
    /// A GPT header.
    PartitionTable,
    /// An MBR's partition table, at the start of a file.
    MasterBootRecord,
    /// An Apple partition map's driver descriptor.
    ApplePartitionMap,
    /// An NTFS volume's boot sector.
    Ntfs,
    /// The header of a PPMd stream in 7z's format of its own, which names a file.
    Ppmd,
    /// Not an archive: bytes other than zeros where a format's writers leave only zeros (AddPadding).
    NonZeroPadding,
    /// Not one archive: so many structures that start as an archive's headers that checking them all would cost more
    /// than the search may (see kCheckAllowance).
    CrowdedRoom,
    /// Not an archive: a part that readers write out decoded (AddEncodedPart), and that cannot be decoded as they
    /// decode it, or is larger than the search decodes.
    UndecodedPart,
};

std::string_view GetArchiveName(UncoveredArchive archive) noexcept;

/// How far from the end of a file the readers look for a zip's end record, measured: Python's zipfile in the last
/// 65,558 bytes (the record and 64 KiB); Java's zip readers (ZipFile, `jar tf`) 65,636, in blocks of 128 bytes; unzip
/// in the last (size mod 8192) bytes and then whole 8192-byte blocks in front of them until it has searched 66,000
/// bytes, so, with the file's size, from 65,536 up to 74,191; bsdtar reading a file 16,383. The widest is the window
/// for all.
inline constexpr std::uint64_t kZipEndSearchSize = 66000 + 8192 - 1;

struct UncoveredFinding
{
    UncoveredArchive archive = UncoveredArchive::None;
    /// Where the structure that the reader accepts begins.
    std::uint64_t offset = 0;
};

/// Whether 7z, told `-tPE` or no type, opens a file of `fileSize` bytes as the PE image at its start, by the fields of
/// its headers that it reads behind "PE\0\0" at `ntHeadersOffset`: the file header's count of sections and size of the
/// optional header, and the optional header's magic and count of data directories. It then looks for no other PE image
/// in the file (UncoveredRoom::OpensAs). The PE kind's rule (kinds/executables.cpp).
bool SevenZipOpensPeImage(std::uint32_t ntHeadersOffset, std::uint16_t sections, std::uint16_t optionalHeaderSize,
                          std::uint16_t magic, std::uint32_t directories, std::uint64_t fileSize) noexcept;

/// Whether 7z, told `-tcab` or no type, opens a file as the cabinet whose header (its fixed fields, 36 bytes) starts
/// it, and so looks for no other in the file (UncoveredRoom::OpensAs); where it does not, it looks on through the file
/// for one. The cabinet kind's rule (kinds/cabinet.cpp).
bool SevenZipOpensCabinet(vyr::ByteRange header) noexcept;

/// Whether 7z, told `-tcompound` or no type, opens a file as the compound file whose header (of at least its first
/// 76 bytes) starts it, and so looks for no other in the file (UncoveredRoom::OpensAs); where it does not, it looks on
/// through the file for one. The compound file kind's rule (kinds/compound_file.cpp).
bool SevenZipOpensCompoundFile(vyr::ByteRange header) noexcept;

/// Whether 7z, told `-txar` or no type, opens a file of `fileSize` bytes as the XAR archive whose header (its fixed
/// fields, 24 bytes) starts it, given that its table inflates to its whole size, and so looks for no other in the file
/// (UncoveredRoom::OpensAs); where it does not, told -txar it looks on through the file for one. The XAR kind's rule
/// (kinds/xar.cpp).
bool SevenZipOpensXar(vyr::ByteRange header, std::uint64_t fileSize) noexcept;

/// What the signature that gave a verdict signs: its content and its signed attributes, as ranges of the bytes that
/// were handed to the signature processor and held it, whether it came first in them, was nested in another or followed
/// one. The signature processor names them for the signature that wins; a verdict carries them wherever it is taken.
struct SignedParts
{
    /// The size of the bytes that the ranges lie in: bytes of another size are not those that were verified.
    std::uint64_t size = 0;
    vyr::vector_t<StreamSpan> parts;
};

/// `parts`, views of `bytes`, as ranges of them; views of other bytes are left out.
SignedParts LocateSignedParts(vyr::ByteRange bytes, const vyr::vector_t<vyr::ByteRange>& parts);

/// A part of the file that readers write out as a file of its own, but decoded: a zip entry's deflated data. What it
/// decodes to is not the file's bytes as they stand, so the search decodes it as those readers do.
struct IEncodedPart
{
    virtual ~IEncodedPart() = default;
    /// Where the part starts in `file`, by which a finding in it is named.
    virtual std::uint64_t Origin() const = 0;
    /// What the readers write out, read from `file`: sFalse when that is not `limit` bytes or fewer, or cannot be
    /// decoded as they decode it.
    virtual vyr::result_t Decode(IStreamReader& file, std::uint64_t limit, vyr::Bytes& content) const = 0;
    /// What the readers write out, where the part holds it already as Decode would give it, which the search reads in
    /// place; nothing where it must be decoded.
    virtual std::optional<vyr::ByteRange> Held() const { return std::nullopt; }
};

/// The byte ranges of one file that its signature leaves out. Format processors declare them; the pipeline looks at
/// them once the verdict is known, and a trusted verdict holds only when they hold no archive.
class UncoveredRoom
{
public:
    /// `size` bytes of the file from `offset` that no signature covers. Empty ranges are ignored; ranges may overlap.
    void AddRange(std::uint64_t offset, std::uint64_t size);
    /// The room of the `size` bytes of PKCS #7 / CMS signatures that lie whole in the file from `offset`: all but what
    /// the signature that gave the verdict signs (`verdict`), so the certificates and CRLs, algorithm identifiers, the
    /// content's type, unsigned attributes, other signers, the signatures that did not win, wherever they stand, and
    /// the bytes after the encodings. All of it when `verdict` names parts of other bytes.
    void AddSignatureRoom(std::uint64_t offset, std::uint64_t size, const SignedParts& verdict);
    /// The same ranges relative to the signature's bytes, for a format whose signature is not contiguous in the file
    /// (the installer maps them through its sector chain).
    static vyr::vector_t<StreamSpan> FindSignatureRoom(std::uint64_t size, const SignedParts& verdict);
    /// Bytes that the format's own digest leaves out, for a format whose catalogue entry is that digest rather than
    /// one of the plain bytes (PE, CAB). A catalogue's verdict leaves these uncovered, the other ranges not: the
    /// plain digest covers every byte, and the signature that the other ranges serve is not the catalogue's.
    void AddCatalogueRange(std::uint64_t offset, std::uint64_t size);
    /// Room that the format's writers fill with zeros, whatever the verdict. Bytes other than zeros there are a
    /// finding too: a rule stricter than the detectors, for room where a reader that none of them stands for may find
    /// content; the caller says why beside the call.
    void AddPadding(std::uint64_t offset, std::uint64_t size);
    /// Bytes that readers hand out as a file of their own, in that file's order as spans of this one: 7z's CERTIFICATE
    /// of a PE image, an installer's signature stream, a Mach-O image's __LINKEDIT. No reader recognises such a file,
    /// and 7z, told no type, searches all of it for every kind it knows; so the room that lies in the part is searched
    /// as that file is, from its first byte, for every kind and the carries of every kind. A part that is the whole
    /// file, as a file that is only a signature is, makes the file's own search one of every kind.
    void AddFilePart(vyr::vector_t<StreamSpan> layout);
    void AddFilePart(std::uint64_t offset, std::uint64_t size);
    /// A part that readers write out decoded, of which no signature covers what it decodes to: searched as that file,
    /// whole, for every kind, as AddFilePart's parts are. The part's own bytes are declared as they stand, if at all,
    /// by the other calls. As the other ranges, it leaves nothing uncovered for a catalogue, whose digest covers the
    /// bytes that the part decodes from.
    void AddEncodedPart(std::shared_ptr<const IEncodedPart> part);
    /// The file is an archive of this kind, which 7z, told the kind's type, opens by the file's own structures (a zip
    /// by its end record, a cabinet at its start): it then reads no other header of that kind in the file, so none
    /// that lies in the file's covered bytes carries its reading into the room (SignedArchiveDetector::carry), nor
    /// does one in the room count for a kind that 7z finds told its type alone (KindScope::TypedInAnyFile).
    void OpensAs(UncoveredArchive archive);
    /// The file's header at its start is its own of this kind, which the format's processor has read: the readers that
    /// take it there read the file by it, as the processor reads it and declares its room, so it counts neither as a
    /// header in the room (where no signature covers it) nor as one that carries its readers into the room. Whether
    /// 7z takes it, and so reads no other header of the kind, is OpensAs's to say.
    void StartsAs(UncoveredArchive archive);
    /// What the file's hashing sees of the signatures in its covered bytes, which Find then need not read to look for
    /// them.
    CoveredSightings& Sightings() noexcept { return sightings_; }
    void Clear() noexcept;

    /// The first archive found in the room that a verdict leaves uncovered: a catalogue's, or the file's own. The
    /// covered bytes are read too, where a header there carries its readers on into the room, whether the verdict
    /// hashed them or took their digest from a hint: what the readers make of them turns on where the room lies and
    /// on the file's size, which a hint of an earlier result does not pin down.
    vyr::result_t Find(IStreamReader& file, bool byCatalogue, UncoveredFinding& finding) const;

private:
    vyr::vector_t<StreamSpan> ranges_;
    vyr::vector_t<StreamSpan> catalogueRanges_;
    vyr::vector_t<StreamSpan> padding_;
    vyr::vector_t<vyr::vector_t<StreamSpan>> fileParts_;
    vyr::vector_t<std::shared_ptr<const IEncodedPart>> encodedParts_;
    vyr::vector_t<UncoveredArchive> opensAs_;
    vyr::vector_t<UncoveredArchive> startsAs_;
    CoveredSightings sightings_;
};

} // namespace file_signature_verifier::detail

using file_signature_verifier::detail::IEncodedPart;
using file_signature_verifier::detail::kZipEndSearchSize;
using file_signature_verifier::detail::LocateSignedParts;
using file_signature_verifier::detail::SevenZipOpensCabinet;
using file_signature_verifier::detail::SevenZipOpensCompoundFile;
using file_signature_verifier::detail::SevenZipOpensPeImage;
using file_signature_verifier::detail::SevenZipOpensXar;
using file_signature_verifier::detail::SignedParts;
using file_signature_verifier::detail::UncoveredArchive;
using file_signature_verifier::detail::UncoveredFinding;
using file_signature_verifier::detail::UncoveredRoom;

} // namespace filesystem_services
