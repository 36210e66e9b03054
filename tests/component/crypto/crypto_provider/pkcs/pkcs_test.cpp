/*
 * Holds what the tests build on: functions that write DER elements as hex text, functions that
 * turn parser output into comparable text, a damage test for a parser, and the loaders of test
 * input. Elements stay text until PkcsTest::Bytes decodes them, so they can be joined with + and
 * mixed with handwritten hex.
 */
#include "pkcs_test.h"

#include <crypto/asn1/der/oid_text.h>
#include <support/der_length.h>
#include <vyr/text/encoding.h>

#include <ctime>
#include <typeinfo>

namespace crypto::crypto_provider {

std::string Element(std::string_view identifier, std::string_view content)
{
    // Decoding first gives the true octet count and drops the spaces that tests put into their
    // hex. Identifier 30 with content 0101ff gives 30030101ff.
    const test::Bytes bytes = test::FromHex(content);
    return std::string(identifier) + test::ToHex(test::DerLength(bytes.size())) + test::ToHex(bytes);
}

std::string Sequence(std::string_view content)
{
    return Element("30", content);
}

std::string Set(std::string_view content)
{
    return Element("31", content);
}

std::string TextElement(std::string_view identifier, std::string_view text)
{
    return Element(identifier, test::ToHex(test::ToBytes(text)));
}

std::string OidElement(std::string_view dotted)
{
    return Element("06", Hex(asn1::der::StringToOid(dotted)));
}

std::string Hex(vyr::ByteRange bytes)
{
    return test::ToHex(bytes);
}

std::string Dotted(vyr::ByteRange oid)
{
    return std::string(asn1::der::OidToString(oid).view());
}

std::string Narrow(std::u16string_view text)
{
    return std::string(vyr::text::ToUtf8(text).view());
}

std::string TimeText(vyr::datetime::TimeValue time)
{
    using vyr::datetime::kTicksPerSecond;
    const std::time_t seconds = (time - vyr::datetime::kUnixEpoch).TotalSeconds();
    std::tm fields{};
    char text[32];
    std::strftime(text, sizeof(text), "%F %T", gmtime_r(&seconds, &fields));
    // Adding a full second and cutting off the leading 1 keeps the zeros in front: at 1000 ticks
    // per second, 5 ticks give 1005 and then .005.
    const uint64_t ticks = time.count() % kTicksPerSecond;
    return ticks == 0 ? text : std::string(text) + "." + std::to_string(kTicksPerSecond + ticks).substr(1);
}

void ExpectToSurviveDamage(vyr::ByteRange input, const std::function<vyr::result_t(vyr::ByteRange)>& parse)
{
    for (size_t offset = 0; offset < input.size(); ++offset)
    {
        // The prefix is copied into a buffer of its own, so the octets cut off do not lie behind
        // it.
        ASSERT_TRUE(vyr::FAILED(parse(test::Bytes(input.begin(), input.offset(offset))))) << offset;
        for (const uint8_t bit : {0x01, 0x80})
        {
            test::Bytes damaged(input.begin(), input.end());
            damaged[offset] ^= bit;
            // An issuer's text that is no longer UTF-8 leaves the parser as the text conversion's exception.
            try
            {
                // The result is not checked, since a flipped bit inside a text or a key can leave
                // a valid encoding.
                parse(damaged);
            }
            catch (const std::bad_cast&)
            {}
        }
    }
}

// The decoded bytes go into kept_, because the returned range does not own them.
vyr::ByteRange PkcsTest::Bytes(std::string_view hex)
{
    return kept_.emplace_back(test::FromHex(hex));
}

vyr::ByteRange PkcsTest::File(const std::string& path)
{
    return kept_.emplace_back(test::ReadFile(path));
}

vyr::ByteRange PkcsTest::Fixture(const std::string& name)
{
    return File(test::SourcePath("tests/component/crypto/crypto_provider/pkcs/fixtures/" + name));
}

} // namespace crypto::crypto_provider
