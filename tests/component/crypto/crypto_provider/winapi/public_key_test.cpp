/*
 * Checks that one public key gives the same bytes however a certificate encodes it. The first test
 * reads reissued certificates through the common implementation, the provider and the
 * make-database script, and compares each with the key of the original. The second calls
 * CanonicalPublicKey directly with keys that it must return unchanged, and with one that it must
 * rewrite.
 */
#include "provider_test_base.h"

#include "common/certificate_impl.h"

#include <crypto/crypto_provider/canonical_public_key.h>
#include <support/bytes.h>
#include <support/certificate_factory.h>
#include <support/command.h>

#include <openssl/sha.h>

#include <algorithm>

namespace crypto::crypto_provider::winapi {
namespace {

using PublicKey = ProviderTestBase;

const std::string kReissued = test::SourcePath("tests/fixtures/reencoded/");

struct Key
{
    PublicKeyType type = PublicKeyType::Unknown;
    test::Bytes bits;
};

Key KeyOf(ICertificate& certificate)
{
    Key key;
    vyr::Bytes parameters;
    vyr::Bytes bits;
    EXPECT_EQ(certificate.GetPublicKey(&key.type, &parameters, &bits), vyr::sOK);
    key.bits.assign(bits.begin(), bits.end());
    return key;
}

// Goes past the provider to the common implementation, so that both can be held against the same
// key. A failed creation yields the default Key, of unknown type and without bits.
Key KeyOfCommonCertificate(const test::Bytes& der)
{
    Ptr<ICertificate> certificate;
    EXPECT_EQ(common::CreateNewCertificate(nullptr, der, certificate.put()), vyr::sOK);
    return certificate ? KeyOf(*certificate) : Key();
}

/// The key record of make-database: the key's SHA-256, its type and a mark.
test::Bytes DatabaseKeyRecord(const Key& key)
{
    // The hash fills the first 32 bytes in place, and the type and the mark bring the record to
    // 34.
    test::Bytes record(SHA256_DIGEST_LENGTH);
    SHA256(key.bits.data(), key.bits.size(), record.data());
    record.push_back(static_cast<std::uint8_t>(key.type));
    record.push_back('p');
    return record;
}

TEST_F(PublicKey, IsComparedInOneFormWhateverItsEncoding)
{
    const std::pair<const char*, std::string> cases[] = {
        {"rsa-ber-lengths", test::PkiPath("rsa.pem")},
        {"rsa-long-modulus-length", test::PkiPath("rsa.pem")},
        {"rsa-padded-exponent", test::PkiPath("rsa.pem")},
        {"rsa-padded-modulus", test::PkiPath("rsa.pem")},
        {"rsa-trailing-bytes", test::PkiPath("rsa.pem")},
        {"ca-padded-modulus", test::PkiPath("ca.pem")},
        {"ec-compressed", test::PkiPath("ec.pem")},
        {"ec-hybrid", test::PkiPath("ec.pem")},
        {"dsa-ber-y", kReissued + "dsa.pem"},
        {"dsa-trailing-y", kReissued + "dsa.pem"},
    };
    const test::TempFolder folder;
    const std::string make = " | " + test::SourcePath("scripts/make-database") + " reputation ";
    for (const auto& [name, originalPath] : cases)
    {
        const std::string path = kReissued + name + ".pem";
        // A file without a certificate makes at(0) throw, which fails the test.
        const test::Bytes reissue = test::ReadPemCertificates(path).at(0);
        const test::Bytes original = test::ReadPemCertificates(originalPath).at(0);

        // A key in DER stands as it is, so records made of such keys before keep their meaning.
        Ptr<ICertificate> parsed;
        ASSERT_EQ(common::CreateNewCertificate(nullptr, original, parsed.put()), vyr::sOK);
        const CertificateFields* fields = nullptr;
        ASSERT_EQ(parsed->GetFields(&fields), vyr::sOK);
        const Key expected = KeyOf(*parsed);
        EXPECT_EQ(test::ToHex(expected.bits), test::ToHex(fields->subjectPublicKeyInfo.publicKey)) << name;

        for (const Key& found : {KeyOfCommonCertificate(reissue), KeyOf(*MakeCertificate(reissue))})
        {
            EXPECT_EQ(found.type, expected.type) << name;
            EXPECT_EQ(test::ToHex(found.bits), test::ToHex(expected.bits)) << name;
        }

        const std::string database = folder / (std::string(name) + ".dat");
        // The script gets its rule through the pipe, as in "untrusted key:" followed by the path
        // of ec-hybrid.pem, and writes a database of its own for each case.
        ASSERT_EQ(test::RunShell(("echo untrusted key:" + path).append(make).append(database).append(" -")).status, 0);
        const test::Bytes content = test::ReadFile(database);
        // The record is made from the original's key but looked up in a database built from the
        // reissue, so it is found only if the script brings the key to the same form.
        const test::Bytes record = DatabaseKeyRecord(expected);
        EXPECT_NE(std::search(content.begin(), content.end(), record.begin(), record.end()), content.end()) << name;
    }
}

TEST(CanonicalPublicKey, LeavesWhatTheLibraryCannotReadAsItIs)
{
    // The RSA sequence holds one integer where a key needs two. The first EC point comes without a
    // curve, and the second has 2 bytes after its 02 where P-256 needs 32. The DSA integer
    // announces two length bytes that do not follow. The last key is well formed, but its type is
    // unknown.
    const std::tuple<PublicKeyType, const char*, const char*> cases[] = {
        {PublicKeyType::Rsa, "", "3003020101"},
        {PublicKeyType::Ecdsa, "", "04010203"},
        {PublicKeyType::Ecdsa, "06082a8648ce3d030107", "020102"},
        {PublicKeyType::Dsa, "", "0282"},
        {PublicKeyType::Unknown, "", "020200ff"},
    };
    for (const auto& [type, parameters, key] : cases)
    {
        const test::Bytes parameterBytes = test::FromHex(parameters);
        const test::Bytes keyBytes = test::FromHex(key);
        EXPECT_EQ(test::ToHex(CanonicalPublicKey(type, parameterBytes, keyBytes)), key);
    }
    // The length 2 is written in long form as 82 0002 and shrinks to the single byte 02. The 00
    // before ff stays, because without it the integer would be negative.
    const test::Bytes longLength = test::FromHex("0282000200ff");
    EXPECT_EQ(test::ToHex(CanonicalPublicKey(PublicKeyType::Dsa, {}, longLength)), "020200ff");
}

} // namespace
} // namespace crypto::crypto_provider::winapi
