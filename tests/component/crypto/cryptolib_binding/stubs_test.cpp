/*
 * Calls cryptographic functions through the binding's stubs and uses its symbol lookup directly,
 * to show that stubs bind correctly under concurrent use, that names resolve and that a failed
 * lookup leaves its slot null.
 */
#include <cryptolib_binding/cryptolib.h>
#include <cryptolib_binding/quenta.h>
#include <support/bytes.h>
#include <support/files.h>

#include <gmock/gmock.h>

#include <thread>

namespace crypto::cryptolib {
namespace {

TEST(Stubs, FirstCallsMayRace)
{
    // Each jthread joins when the vector is destroyed, so all checks are done before the test
    // ends.
    std::vector<std::jthread> threads;
    for (int i = 0; i < 8; ++i)
    {
        threads.emplace_back([] {
            MD5_CTX context;
            uint8_t digest[MD5_DIGEST_LENGTH];
            EXPECT_TRUE(MD5_Init(&context) && MD5_Update(&context, "abc", 3) && MD5_Final(digest, &context));
            EXPECT_EQ(test::ToHex(digest), "900150983cd24fb0d6963f7d28e17f72");
            EXPECT_TRUE(IsQuentaLoaded());
        });
    }
}

TEST(Stubs, ReachRenamedFunctions)
{
    const test::Bytes encoded = test::FromHex("301d300d06092a864886f70d0101010500030c003009020400c1a5b7020103");
    // d2i_PUBKEY moves the pointer it is given past the key, so it gets a copy.
    const uint8_t* next = encoded.data();
    const Owned<EVP_PKEY, EVP_PKEY_free> key(d2i_PUBKEY(nullptr, &next, static_cast<long>(encoded.size())));
    ASSERT_TRUE(key);
    // OpenSSL 3 exports this and the next function as EVP_PKEY_get_base_id and EVP_PKEY_get_bits,
    // so the old names alone would not resolve.
    EXPECT_EQ(EVP_PKEY_base_id(key.get()), EVP_PKEY_RSA);
    EXPECT_EQ(EVP_PKEY_bits(key.get()), 24);
}

TEST(Stubs, TheLibraryExportsEveryBoundFunctionOfLibcrypto)
{
// Turns each entry of the included list into its name as a string, so a function added there is
// tested too.
#define QUENTA_FUNCTION(name, count) #name,
    const std::string names[] = {
#include "bound_functions.h"
    };
    for (const std::string& name : names)
    {
        QuentaSlot slot{};
        void* const address = TryResolveQuentaSymbol(name.c_str(), slot);
        // OPENSSL_init_ssl belongs to libssl, so it is the one name that must not be found.
        EXPECT_EQ(address == nullptr, name == "OPENSSL_init_ssl") << name;
        EXPECT_EQ(LoadQuentaSlot(slot), address);
    }
}

TEST(Stubs, AMissingNameThrowsAndLeavesTheSlotEmpty)
{
    QuentaSlot slot{};
    EXPECT_THAT([&] { ResolveQuentaSymbol("Absent", slot); },
                testing::ThrowsMessage<std::runtime_error>(
                    testing::StrEq("Quenta-loader: Can't resolve address of 'Absent': system result code: 127")));
    EXPECT_EQ(LoadQuentaSlot(slot), nullptr);
}

} // namespace
} // namespace crypto::cryptolib
