// The whole file verifier over a stream in memory. The input's last byte chooses the stream's name.
#include <support/verifier_harness.h>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Scripts and catalogues are known by their extension. The other formats go by their first bytes whatever the name.
    static constexpr const char* kNames[] = {"", "a.cat", "a.js", "a.vbs", "a.ps1", "a.ps1xml", "a.wsf"};
    // With a trusted root, the seeds get past their chains to the comparison of their content.
    static test::VerifierHarness harness;

    if (size == 0)
        return 0;
    const test::Verdict verdict = harness.Verify({data, size - 1}, kNames[data[size - 1] % std::size(kNames)]);

    // The code and the flags must never disagree about trust.
    const bool flagged = test::Verdict(vyr::sFalse, verdict.flags).IsTrusted();
    if (flagged != (verdict.code == vyr::sOK))
        std::abort();
    return 0;
}
