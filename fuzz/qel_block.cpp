// Scans the input for qel signature blocks with two window sizes, which must agree, and decodes the block found.
#include <crypto/qel/core/signature_block.h>

#include "content/block_scanner.h"

#include <cstdlib>

using namespace crypto::qel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A static local, so the library is set up once, on the first run and before its other calls.
    [[maybe_unused]] static const QelResult initialized = QelInitializeLibrary();

    ByteSpan input(data, size);
    QelContentReader reader(QelReadMemory, &input);
    QelFileFormat format = qelFileFormatUnspecified;
    reader.DetectPortableExecutable(format);

    QelScannedContent whole;
    QelScannedContent pieces;
    // This window is larger than the whole input, while the next one has 1 to 31 bytes: an input
    // of 100 gives 100 % 31 + 1 = 8. A block or digest that depends on where windows break shows
    // up as a difference.
    const QelResult result = QelScanForSignatureBlock(reader, size + 1, qelGost3411_2012_256, whole);
    if (QelScanForSignatureBlock(reader, size % 31 + 1, qelGost3411_2012_256, pieces) != result)
        std::abort();
    // After a failure only the result codes have to agree.
    if (result >= 0 && (whole.block != pieces.block || whole.checkedDigest != pieces.checkedDigest ||
                        whole.entireDigest != pieces.entireDigest))
        std::abort();

    QelBytes payload;
    QelDecodeSignatureBlock(whole.block, payload);

    QelHasherPtr hasher;
    QelCreateHashObject(qelGost3411_2012_256, hasher);
    QelUpdateHasher(hasher.get(), input);
    return 0;
}
