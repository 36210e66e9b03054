// Prints, for each parameter set, our rate of GOST signature checks divided by that of OpenSSL's GOST engine.
#include "stopwatch.h"

#include <crypto/qel/core/gost_signature.h>

#include <openssl/engine.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

#include <iostream>
#include <memory>
#include <vector>

namespace {

using namespace crypto::qel;
using Bytes = std::vector<std::uint8_t>;
using Context = std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)>;

// The names repeat between the 256-bit and 512-bit algorithms, so a set is identified by algorithm
// and name together.
struct ParameterSet
{
    int algorithm;
    const char* name;
    // In bytes, and also the size of one coordinate: both the signature and the public point take
    // twice this, 64 bytes for a 32-byte digest.
    std::size_t digestSize;
};

/// In the order of QelGostParameterSet, which counts from 1.
constexpr ParameterSet kSets[] = {
    {NID_id_GostR3410_2012_256, "A", 32},   {NID_id_GostR3410_2012_256, "B", 32}, {NID_id_GostR3410_2012_256, "C", 32},
    {NID_id_GostR3410_2012_256, "TCA", 32}, {NID_id_GostR3410_2012_512, "A", 64}, {NID_id_GostR3410_2012_512, "B", 64},
    {NID_id_GostR3410_2012_512, "C", 64},
};

void Require(bool condition)
{
    if (!condition)
        throw std::runtime_error("the engine failed, or a signature did not verify");
}

/// A context with a new key, whose SubjectPublicKeyInfo ends in the key's two coordinates.
Context MakeKey(ENGINE* engine, const ParameterSet& set, Bytes& keyInfo)
{
    const Context generator(EVP_PKEY_CTX_new_id(set.algorithm, engine), EVP_PKEY_CTX_free);
    EVP_PKEY* key = nullptr;
    Require(EVP_PKEY_keygen_init(generator.get()) > 0 &&
            EVP_PKEY_CTX_ctrl_str(generator.get(), "paramset", set.name) > 0 &&
            EVP_PKEY_keygen(generator.get(), &key) > 0);

    // The first call, given no buffer, only returns the length. The second writes and moves its
    // pointer past the end, hence the separate variable.
    keyInfo.resize(static_cast<std::size_t>(i2d_PUBKEY(key, nullptr)));
    std::uint8_t* next = keyInfo.data();
    i2d_PUBKEY(key, &next);
    Context context(EVP_PKEY_CTX_new(key, engine), EVP_PKEY_CTX_free);
    // The new context holds its own reference to the key, so this one can be dropped.
    EVP_PKEY_free(key);
    return context;
}

// Both sides check the same signatures, each under a fresh key and over a random digest. Making
// keys and signing stay outside the timed parts.
double MeasureRatio(ENGINE* engine, const ParameterSet& set, QelGostParameterSet ourSet)
{
    constexpr int kKeys = 200;
    double theirs = 0;
    double ours = 0;
    for (int i = 0; i < kKeys; ++i)
    {
        Bytes keyInfo;
        const Context context = MakeKey(engine, set, keyInfo);
        Bytes digest(set.digestSize);
        Bytes signature(2 * set.digestSize);
        std::size_t size = signature.size();
        // Verification is initialised last because the same context signs first, and each init
        // call switches its operation.
        Require(RAND_bytes(digest.data(), static_cast<int>(digest.size())) > 0 &&
                EVP_PKEY_sign_init(context.get()) > 0 &&
                EVP_PKEY_sign(context.get(), signature.data(), &size, digest.data(), digest.size()) > 0 &&
                EVP_PKEY_verify_init(context.get()) > 0);

        const vyr::ByteRange point = vyr::ByteRange(keyInfo).last(2 * set.digestSize);
        theirs += SecondsOf([&] {
            Require(EVP_PKEY_verify(context.get(), signature.data(), size, digest.data(), digest.size()) == 1);
        });
        ours += SecondsOf([&] { Require(QelVerifySignatureValue(ourSet, signature, digest, point) == 0); });
    }
    // The counts are equal, so the ratio of rates is the inverse ratio of times: 0.4 s for theirs
    // and 0.1 s for ours give 4.
    return theirs / ours;
}

} // namespace

int main()
{
    ENGINE* const engine = ENGINE_by_id("gost");
    Require(engine && ENGINE_init(engine) && ENGINE_set_default(engine, ENGINE_METHOD_ALL));

    int number = 0;
    // The increment comes before the cast, so the first row gets 1 and the seventh 7; reordering
    // the table would pair rows with the wrong parameters.
    for (const ParameterSet& set : kSets)
        std::cout << MeasureRatio(engine, set, static_cast<QelGostParameterSet>(++number)) << '\n';
}
