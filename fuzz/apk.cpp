// An APK Signing Block, in a fixed archive so that every input reaches it.
#include <support/verifier_harness.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    constexpr std::size_t kEndRecordSize = 22;
    constexpr std::size_t kDirectoryOffsetField = 16;
    constexpr std::string_view kLocalHeader = "PK\3\4";
    constexpr std::string_view kTrailer = "APK Sig Block 42PK\1\2PK\5\6";
    constexpr std::size_t kMagicSize = kTrailer.find("PK\1\2");
    static test::VerifierHarness harness;

    // Counts all that follows the first size field: for 100 input bytes, 100 + 8 + 16 = 124.
    const std::uint64_t blockSize = size + sizeof(blockSize) + kMagicSize;
    vyr::Bytes apk(vyr::AsBytes(kLocalHeader));
    vyr::AppendLe<std::uint64_t>(apk, blockSize);
    apk.append(data, data + size);
    vyr::AppendLe<std::uint64_t>(apk, blockSize);
    // The magic comes next, so the directory starts 16 bytes on: 120 + 16 = 136 in that example.
    const auto directoryOffset = static_cast<std::uint32_t>(apk.size() + kMagicSize);
    apk.append(vyr::AsBytes(kTrailer));
    // The trailer ends with the end record's four-byte signature, so 18 zero bytes complete its
    // 22. The offset field then lies at 162 - 22 + 16 = 156.
    apk.resize(apk.size() + kEndRecordSize - sizeof(std::uint32_t));
    vyr::StoreLe<std::uint32_t>(apk, apk.size() - kEndRecordSize + kDirectoryOffsetField, directoryOffset);

    // No seed was signed over this archive.
    if (harness.Verify(apk).IsTrusted())
        std::abort();
    return 0;
}
