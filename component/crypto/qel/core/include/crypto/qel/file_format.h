// The kinds of object that qel verification tells apart.
#pragma once

#include <cstdint>

namespace crypto::qel {

/// A PE image is hashed with its checksum and its certificate-table entry zeroed.
enum QelFileFormat : std::int32_t
{
    qelFileFormatUnspecified = 0,
    qelFileFormatPortableExecutable32 = 1,
    qelFileFormatPortableExecutable64 = 2,
};

} // namespace crypto::qel
