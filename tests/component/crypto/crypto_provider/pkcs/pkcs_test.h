// What the parser's tests share: hand-made elements, written as hexadecimal text, and the fixtures.
#pragma once

#include <internal/crypto_provider/pkcs_processor.h>
#include <support/bytes.h>

#include <gtest/gtest.h>

#include <functional>
#include <list>

namespace crypto::crypto_provider {

/// An element with a definite length: Element("30", "020105") is "3003020105".
std::string Element(std::string_view identifier, std::string_view content);
std::string Sequence(std::string_view content);
std::string Set(std::string_view content);
std::string TextElement(std::string_view identifier, std::string_view text);
std::string OidElement(std::string_view dotted);

std::string Hex(vyr::ByteRange bytes);
std::string Dotted(vyr::ByteRange oid);
std::string Narrow(std::u16string_view text);
/// "2020-01-01 00:00:00" in UTC, with the 100-ns ticks behind a dot unless they are zero.
std::string TimeText(vyr::datetime::TimeValue time);

/// Every truncation must fail. A flipped bit may go unnoticed, give an impossible date or text, or an issuer that is no
/// longer UTF-8, which throws std::bad_cast; the sanitizers judge whether it leads outside the input, which lies in a
/// block of exactly its size.
void ExpectToSurviveDamage(vyr::ByteRange input, const std::function<vyr::result_t(vyr::ByteRange)>& parse);

class PkcsTest : public testing::Test
{
protected:
    // These bytes live until the test ends.
    vyr::ByteRange Bytes(std::string_view hex);
    vyr::ByteRange File(const std::string& path);
    vyr::ByteRange Fixture(const std::string& name);

    const PkcsProcessor parser_{nullptr};

private:
    std::list<test::Bytes> kept_;
};

} // namespace crypto::crypto_provider
