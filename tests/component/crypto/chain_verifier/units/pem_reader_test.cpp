/*
 * Tests which PEM blocks the reader returns for the labels it is given, and how it decodes their
 * bodies.
 */
#include "download/pem_reader.h"

#include <gtest/gtest.h>

namespace crypto::chain_verifier {
namespace {

std::string Block(const std::string& label, const std::string& body)
{
    return "-----BEGIN " + label + "-----" + body + "-----END " + label + "-----";
}

TEST(PemReader, FindsTheBlocksWithItsLabels)
{
    // Data after a space inside a line is dropped, so "Zm9v YmFy" gives only foo. An opening
    // without its own end yields nothing and also hides the B block after it. The dashes of BEGIN
    // cannot double as those of END.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"-----BEGIN ", ""},
        {"text" + Block("A", "\nZm9v\n") + Block("C", "YmFy") + Block("B", "YmF6") + "text", "A:foo;B:baz;"},
        {Block("A B", "Zm9v") + Block("a", "Zm9v"), ""},
        {Block("A", "\r\n\r\n Zm9v \r\n\tYmFy\rYg==\n\n"), "A:foobarb;"},
        {Block("A", "Zm9v YmFy") + Block("A", ""), "A:foo;A:;"},
        {"-----BEGIN A-----Zm9v" + Block("B", "YmFy"), ""},
        {"-----BEGIN A-----END A-----", ""},
    };
    for (const auto& [text, expected] : cases)
    {
        std::string found;
        PemReader reader(text, {"A", "B"});
        while (reader.Next())
            found += std::string(reader.Label().view()) + ":" + std::string(vyr::AsText(reader.Data())) + ";";
        EXPECT_EQ(found, expected) << text;
        EXPECT_FALSE(reader.Next());
    }
}

} // namespace
} // namespace crypto::chain_verifier
