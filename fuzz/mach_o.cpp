// A Mach-O image: the input follows the magic number of a 64-bit one.
#include <support/verifier_harness.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static test::VerifierHarness harness;

    vyr::Bytes image(vyr::AsBytes("\xCF\xFA\xED\xFE"));
    image.append(data, data + size);
    harness.Verify(image);
    return 0;
}
