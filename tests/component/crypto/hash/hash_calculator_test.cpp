/*
 * Checks the hash calculators made by the factory against vectors read from disk, and checks how
 * they answer bad arguments. ReadKnownAnswers turns a response file into message and digest pairs,
 * and ExpectKnownAnswers feeds each message through Update, Finalize and Reset on a single
 * calculator. Create and Factory build a new factory on the fixture's test host for each call. The
 * host also collects the trace text in which the failure tests look for their messages.
 */
#include <internal/hash/class_factories.h>
#include <support/bytes.h>
#include <support/files.h>
#include <support/test_host.h>
#include <vyr/query_interface.h>

#include <gmock/gmock.h>

#include <sstream>

namespace crypto::hash {
namespace {

using testing::HasSubstr;

struct KnownAnswer
{
    test::Bytes message;
    std::string digest;
};

/// Reads the "Len = ", "Msg = " and "MD = " lines of a NIST response file.
void ReadKnownAnswers(const std::string& name, std::vector<KnownAnswer>& answers)
{
    // Splitting at white space lets the loop ignore comments and headings, because words that are
    // not one of the three keys fall through. The keys must come in the order Len, Msg, MD, since
    // each MD line uses the length and message read last.
    std::istringstream words(test::ReadText(test::VectorPath("hashes/" + name)));
    size_t bits = 0;
    std::string message;
    for (std::string word, equals; words >> word;)
    {
        if (word == "Len")
            words >> equals >> bits;
        else if (word == "Msg")
            words >> equals >> message;
        else if (word == "MD" && words >> equals >> word)
            answers.push_back({test::FromHex(message.substr(0, bits / 4)), word});
    }
}

class HashService : public testing::Test
{
protected:
    /// The factory is gone by the time the calculator is used.
    vyr::intrusive_ptr<IHashCalculator> Create(HashAlgorithm algorithm)
    {
        vyr::intrusive_ptr<IHashCalculator> calculator;
        EXPECT_EQ(Factory()->CreateCalculator(algorithm, calculator.put()), vyr::sOK);
        return calculator;
    }

    vyr::intrusive_ptr<IHashCalculatorFactory> Factory()
    {
        return vyr::QueryInterfaceOrThrow<IHashCalculatorFactory>(CreateHashCalculatorFactory(host.Context()));
    }

    // Interface is the algorithm's own interface, which supplies the fixed-size Digest type used
    // with Finalize.
    template <class Interface>
    void ExpectKnownAnswers(HashAlgorithm algorithm, std::initializer_list<std::string> files)
    {
        std::vector<KnownAnswer> answers;
        for (const std::string& file : files)
            ReadKnownAnswers(file, answers);
        // Stops when the files yield too few answers; with an empty list the loop below would pass
        // without testing anything, and front() would have no element.
        ASSERT_GE(answers.size(), 7U);

        const auto calculator = vyr::QueryInterfaceOrThrow<Interface>(Create(algorithm));
        HashAlgorithm reported{};
        uint32_t length = 0;
        EXPECT_EQ(calculator->GetAlgorithm(reported), vyr::sOK);
        EXPECT_EQ(calculator->GetDigestLength(length), vyr::sOK);
        EXPECT_EQ(reported, algorithm);
        // The expected digest is hex text, two characters for each byte.
        EXPECT_EQ(2 * length, answers.front().digest.size());

        for (const KnownAnswer& answer : answers)
        {
            // SIZE_MAX passes the message in one call. 37 does not divide the 64 or 128 byte
            // blocks of these hashes, so pieces cross block borders: 100 bytes go in as 37, 37 and
            // 26. An empty message makes no Update call at all.
            for (const size_t chunk : {SIZE_MAX, size_t{37}})
            {
                for (vyr::ByteRange rest = answer.message; !rest.empty();)
                    ASSERT_EQ(calculator->Update(rest.take(std::min(chunk, rest.size()))), vyr::sOK);
                typename Interface::Digest digest;
                ASSERT_EQ(calculator->Finalize(digest), vyr::sOK);
                ASSERT_EQ(test::ToHex(digest), answer.digest);
                // The same calculator serves the next pass, so it has to return to its starting
                // state here.
                ASSERT_EQ(calculator->Reset(), vyr::sOK);
            }
        }
    }

    test::TestHost host;
};

TEST_F(HashService, MatchesThePublishedVectorsWholeAndInChunks)
{
    using enum HashAlgorithm;
    ExpectKnownAnswers<IMd5HashCalculator>(Md5, {"MD5/rfc-1321.txt"});
    ExpectKnownAnswers<ISha1HashCalculator>(Sha1, {"SHA1/SHA1ShortMsg.rsp", "SHA1/SHA1LongMsg.rsp"});
    ExpectKnownAnswers<ISha224HashCalculator>(Sha224, {"SHA2/SHA224ShortMsg.rsp", "SHA2/SHA224LongMsg.rsp"});
    ExpectKnownAnswers<ISha256HashCalculator>(Sha256, {"SHA2/SHA256ShortMsg.rsp", "SHA2/SHA256LongMsg.rsp"});
    ExpectKnownAnswers<ISha384HashCalculator>(Sha384, {"SHA2/SHA384ShortMsg.rsp", "SHA2/SHA384LongMsg.rsp"});
    ExpectKnownAnswers<ISha512HashCalculator>(Sha512, {"SHA2/SHA512ShortMsg.rsp", "SHA2/SHA512LongMsg.rsp"});
}

TEST_F(HashService, RefusesUnknownAlgorithms)
{
    for (const int value : {-1, 99, 106})
    {
        IHashCalculator* calculator = nullptr;
        EXPECT_EQ(Factory()->CreateCalculator(static_cast<HashAlgorithm>(value), &calculator), vyr::errInvalidArgument);
        EXPECT_EQ(calculator, nullptr);
        EXPECT_THAT(host.Trace(), HasSubstr("Invalid hashAlgorithm value: " + std::to_string(value)));
    }
    EXPECT_THAT(host.Trace(), testing::StartsWith("crypt_hash\t"));
    EXPECT_EQ(Factory()->CreateCalculator(HashAlgorithm::Sha256, nullptr), vyr::errInvalidArgument);
    // An MD5 calculator must not answer for the interface of another algorithm.
    EXPECT_FALSE(vyr::TryQueryInterface<ISha1HashCalculator>(Create(HashAlgorithm::Md5)));
}

TEST_F(HashService, BadRangesLeaveTheDigestUndisturbed)
{
    const auto calculator = Create(HashAlgorithm::Md5);
    // One byte more than an MD5 digest, so the final check can also see that the byte behind the
    // digest stays zero.
    uint8_t bytes[17] = {};
    const auto address = reinterpret_cast<uintptr_t>(bytes);

    EXPECT_EQ(calculator->Update({}), vyr::sOK);
    EXPECT_EQ(calculator->Update({nullptr, 1}), vyr::errInvalidArgument);
    // The size is chosen so that address + size wraps round to 0, which gives a range with a real
    // start and a null end.
    EXPECT_EQ(calculator->Update({bytes, 0 - address}), vyr::errInvalidArgument);
    EXPECT_EQ(calculator->Update({bytes + 1, bytes}), vyr::errInvalidArgument);
    // The size must match exactly, so one byte too few and one too many are both refused. These
    // failed calls must not finish the hash either, because the same calculator is finalized below
    // without a Reset.
    EXPECT_EQ(calculator->FinalizeDigest({bytes, 15}), vyr::errInvalidArgument);
    EXPECT_EQ(calculator->FinalizeDigest({bytes, 17}), vyr::errInvalidArgument);
    EXPECT_EQ(calculator->FinalizeDigest({nullptr, 16}), vyr::errInvalidArgument);
    for (const char* message : {"Result: -2147483578. data.begin() == nullptr", "data.end() == nullptr",
                                "data.begin() > data.end()", "outDigest.size (15) != DigestLength (16)"})
        EXPECT_THAT(host.Trace(), HasSubstr(message));

    EXPECT_EQ(calculator->FinalizeDigest({bytes, 16}), vyr::sOK);
    // The first 32 digits are the MD5 of an empty message, which shows that no refused Update
    // added data. The last 00 is the untouched 17th byte.
    EXPECT_EQ(test::ToHex(bytes), "d41d8cd98f00b204e9800998ecf8427e00");
}

} // namespace
} // namespace crypto::hash
