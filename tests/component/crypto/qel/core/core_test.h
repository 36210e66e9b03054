// What the tests of the qel core share: an initialised library and the fixtures.
#pragma once

#include <crypto/qel/core/library.h>
#include <support/bytes.h>

#include <gtest/gtest.h>

namespace crypto::qel {

inline std::string FixturePath(const std::string& name)
{
    return test::SourcePath("tests/component/crypto/qel/fixtures/" + name);
}

inline test::Bytes Fixture(const std::string& name)
{
    return test::ReadFile(FixturePath(name));
}

inline test::Bytes Certificate(const std::string& name)
{
    return Fixture("pki/" + name + ".der");
}

/// Content for a QelReadCallback that gives at most `maxRead` bytes at a time.
struct Stream
{
    static QelResult Read(void* context, std::uint64_t offset, std::uint8_t* buffer, std::uint32_t size,
                          std::uint32_t* bytesRead) noexcept
    {
        const Stream& self = *static_cast<Stream*>(context);
        if (offset >= self.failsFrom)
            return qelErrUnknown;
        const ByteSpan rest = ByteSpan(self.content).subspan(std::min<std::uint64_t>(offset, self.content.size()));
        *bytesRead = static_cast<std::uint32_t>(std::min<std::size_t>({size, self.maxRead, rest.size()}));
        std::copy_n(rest.begin(), *bytesRead, buffer);
        return qelOk;
    }

    test::Bytes content;
    std::size_t maxRead = SIZE_MAX;
    std::uint64_t failsFrom = UINT64_MAX;
};

class QelCoreTest : public testing::Test
{
protected:
    QelCoreTest() { QelInitializeLibrary(); }
    ~QelCoreTest() override { QelUninitializeLibrary(); }
};

} // namespace crypto::qel
