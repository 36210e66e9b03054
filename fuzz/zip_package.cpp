// The pass over a zip package, and the reading of every entry, which the pass reaches only under a trusted signature.
#include "format_processors/zip/zip_archive.h"
#include "stream_readers.h"

#include <support/verifier_harness.h>

#include <cstdlib>

namespace {

using namespace filesystem_services;

void ReadStartOfEachEntry(vyr::ByteRange bytes)
{
    detail::MemoryStreamReader reader(bytes);
    const auto archive = authenticode::MakeZipArchive(nullptr);
    if (vyr::FAILED(archive->OpenArchive(&reader)))
        return;

    std::uint8_t buffer[4096];
    std::uint32_t count = 0;
    for (vyr::result_t moved = archive->GoToFirstFile(); vyr::SUCCEEDED(moved); moved = archive->GoToNextFile())
    {
        if (vyr::SUCCEEDED(archive->OpenCurrentFile()))
            archive->ReadCurrentFile(buffer, count);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static test::VerifierHarness harness;

    const vyr::ByteRange bytes(data, size);
    if (!vyr::AsText(bytes).starts_with("PK"))
        return 0;
    ReadStartOfEachEntry(bytes);

    // The code and the flags must never disagree about trust.
    const test::Verdict verdict = harness.Verify(bytes);
    if (test::Verdict(vyr::sFalse, verdict.flags).IsTrusted() != (verdict.code == vyr::sOK))
        std::abort();
    return 0;
}
