// A JAR's manifest and its signature file, which the input holds in this order with a byte 1 between them.
#include "format_processors/jar/jar_signature_file.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace filesystem_services;
    using namespace authenticode;

    const vyr::ByteRange input(data, size);
    const vyr::ByteRange manifestFile = input.first(std::min(vyr::AsText(input).find('\1'), size));
    const vyr::ByteRange signatureFile = input.subspan(std::min(manifestFile.size() + 1, size));

    // Sections leave no byte out and always make progress.
    std::string_view text = AsManifestText(manifestFile);
    while (!text.empty())
    {
        const char* const start = text.data();
        const std::string_view raw = ParseSection(text).raw;
        if (raw.empty() || raw.data() != start || raw.data() + raw.size() != text.data())
            std::abort();
    }

    const VerificationSettings2 settings;
    VerificationResult2 result;
    SignatureVerificationData record({}, &settings, &result, nullptr);
    JarManifest manifest;
    if (ProcessSignature(nullptr, JarJudge::Java, signatureFile, manifestFile, manifest, record) ==
            ZipVerifyStatus::Succeeded &&
        !manifest.wholeManifestVerified && manifest.signedEntryNames.empty())
        std::abort();
    RequiresApkSigningBlock(nullptr, {}, signatureFile);
    return 0;
}
