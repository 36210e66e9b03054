/*
 * Pins down the state that a signature check leaves for the next one: its bytes, the choice of its
 * hints, the test for whether it still holds, and the texts that show it. The blob tests compare
 * kBlob with StateOfBlob(), two forms of the same record that have to change together. The tests
 * of the unchanged state hand a checker's information interface to IsEverythingUnchanged and move
 * the base version from 1 to 2, so that the verdict rests on the stored hints.
 */
#include "host_result.h"
#include "signature_provider/details/certificate_hints.h"
#include "signature_provider/details/extended_signature_info_serializer.h"
#include "signature_provider/details/printers.h"
#include "signature_provider/objects_creator.h"
#include "signature_provider/unchanged_state.h"

#include <gtest/gtest.h>
#include <support/bytes.h>
#include <vyr/query_interface.h>

namespace crypto::signature_checking {
namespace {

using test::FromHex;

const ExtendedSignatureInfoSerializer serializer(nullptr);

/// Written by hand, with a value of its own in every field.
const test::Bytes kBlob = FromHex("13000000 58010000"
                                  "01000000 4100  01000000 4200  01000000 4300  01000000 4400  02000000 4500 ac20"
                                  "01000000 01000000 a1  03000000 02000000 b1b2"
                                  "1100000000000000 1200000000000000 1300000000000000 1400000000000001"
                                  "03000000 0d800200 1500000000000000 02000000 1600000000000000"
                                  "1700000000000000 02000000 01000000 c1 1800000000000000 5b000000"
                                  "01000000 01000000"
                                  "2100000000000000 02000000 2200000000000000 03000000 04000000 01000000 d1"
                                  "05000000 01000000 0a000000 3c000000"
                                  "0000000000000000 00000000 0000000000000000 00000000 00000000 00000000"
                                  "00000000 00000000 00000000 00000000");

// The field order differs from the bytes in places: the hint's time 0x21 stands near the end here
// but first in its bytes. Numbers are little-endian, and texts and byte arrays follow their
// length, so "E" and the euro sign become 02000000 4500 ac20, a count of two UTF-16 units and then
// the units. Both counts of hints come before the first hint.
ExtendedSignatureInfo StateOfBlob()
{
    return {
        {u"A",
         u"B",
         u"C",
         u"D",
         u"E\u20AC",
         {HashType::Sha1, {0xA1}},
         {PublicKeyType::Ecdsa, {0xB1, 0xB2}},
         TimeValue(0x11),
         TimeValue(0x12),
         0x13,
         0x0100000000000014,
         CertificateStatus::ExplicitlyTrusted,
         VerificationResultFlags(0x2800D),
         TimeValue(0x15),
         FileFormat::Cabinet,
         TimeValue(0x16)},
        TimeValue(0x17),
        {2, {0xC1}},
        TimeValue(0x18),
        SignatureCheckFlags(0x5B),
        {{{0xD1},
          TimeValue(0x22),
          CertificateStatusSource::Wex,
          ChainType::Timestamp,
          CertificateType::Root,
          CertificateFlags(5),
          CertificateStatus::ExplicitlyTrusted,
          60,
          TimeValue(0x21),
          VerdictSource::Thumbprint}},
        {CertificateHint{}},
    };
}

TEST(StateBlob, IsExactToTheByte)
{
    // Filled beforehand, so that appending to the buffer instead of replacing it would fail the
    // comparison.
    vyr::Bytes written{0xFF};
    EXPECT_EQ(serializer.Serialize(StateOfBlob(), written), vyr::sOK);
    EXPECT_EQ(test::ToHex(written), test::ToHex(kBlob));
    ExtendedSignatureInfo read;
    EXPECT_EQ(serializer.Deserialize(kBlob, read), vyr::sOK);
    EXPECT_EQ(read, StateOfBlob());

    // An empty state still writes its header of 8 bytes and its fixed fields, with zero for each
    // length and count. That makes 140 bytes, of which the last 8 are the two hint counts.
    serializer.Serialize({}, written);
    EXPECT_EQ(written.size(), 140U);
}

TEST(StateBlob, IsRefusedWithoutATraceInTheRecord)
{
    test::Bytes longer = kBlob;
    longer.push_back(0);
    test::Bytes endlessHints = FromHex("13000000 58010000");
    // Builds an empty state of 140 bytes whose last count, in bytes 136 to 139, is 0xFFFFFFFF. No
    // hint follows, so a reader that believed the count would try to make room for four billion of
    // them.
    endlessHints.resize(136);
    endlessHints.resize(140, 0xFF);
    // The version is checked before anything after it is read: four bytes with 0x12 are enough for
    // errInvalidVersion. The second number has to be 0x158 and is not the blob's length, as the
    // cut blobs below keep it. An empty blob, a cut one and one with a byte too many each have a
    // code of their own.
    std::vector<std::pair<test::Bytes, vyr::result_t>> cases = {
        {{}, vyr::errInvalidArgument},
        {FromHex("12000000"), vyr::errInvalidVersion},
        {FromHex("13000000 59010000"), vyr::errInvalidSize},
        {FromHex("13000000 58010000 ffffffff"), vyr::errOutOfRange},
        {endlessHints, vyr::errOutOfRange},
        {longer, vyr::errUnspecified},
    };
    // Adds each shorter beginning of the 253 bytes, from 1 byte to 252, so that the data ends at
    // every possible place.
    for (auto end = kBlob.begin() + 1; end != kBlob.end(); ++end)
        cases.emplace_back(test::Bytes(kBlob.begin(), end), vyr::errOutOfRange);

    for (const auto& [blob, code] : cases)
    {
        ExtendedSignatureInfo read;
        EXPECT_EQ(serializer.Deserialize(blob, read), code) << test::ToHex(blob);
        // The record has to stay empty even when all but the last byte could be read.
        EXPECT_EQ(read, ExtendedSignatureInfo());
    }
}

// By identifier: 1 takes the new Untrusted over the old primary Trusted. 2 was Trusted as a
// primary hint, which beats its shadow hint. 3 came from the database, 5 is Unknown, 6 is primary
// already and 7 belongs to a timestamp's chain, so these four are left out. 4 is carried over from
// the old shadow hints.
TEST(ShadowHints, KeepTheLatestAnswerOfTheCloudThatIsNotAlreadyPrimary)
{
    const auto hint = [](uint8_t id, CertificateStatus status, ChainType chain = ChainType::Content) {
        return CertificateHint{.serializedCertificateId = {id},
                               .certificateStatusSource = CertificateStatusSource::Wex,
                               .chainType = chain,
                               .certificateStatus = status};
    };
    using enum CertificateStatus;
    ExtendedSignatureInfo previous;
    previous.primaryHints = {hint(1, Trusted), hint(2, Trusted), hint(3, Trusted)};
    previous.primaryHints[2].certificateStatusSource = CertificateStatusSource::CertDb;
    previous.shadowHints = {hint(2, Untrusted), hint(4, Trusted), hint(5, Unknown)};
    const CertificateHints answers = {hint(1, Untrusted), hint(6, Trusted), hint(7, Trusted, ChainType::Timestamp)};

    EXPECT_EQ(internal::MakeShadowHints(internal::ConvertHintsToStatuses(answers), previous, {hint(6, Trusted)}),
              (CertificateHints{hint(1, Untrusted), hint(2, Trusted), hint(4, Trusted)}));
}

TEST(UnchangedState, NeedsHintsOfItsTimestampsChainOnceTheDatabaseChanged)
{
    // Statuses that the database's absence confirms.
    const auto hint = [](uint8_t id, ChainType chain) {
        // The 12 bytes end in the size 0x14, and the resize adds the 20 bytes which that size
        // promises.
        vyr::Bytes thumbprint = vyr::ToBytes(vyr::ByteRange(FromHex("00000000 01000000 14000000")));
        thumbprint.resize(thumbprint.size() + 20, id);
        return CertificateHint{.serializedCertificateId = thumbprint,
                               .certificateStatusSource = CertificateStatusSource::NotFound,
                               .chainType = chain};
    };
    const auto caches = internal::StatusCaches{internal::GetObjectsCreator().CreateCertificateStatusCache(nullptr),
                                               internal::GetObjectsCreator().CreateCertificateStatusCache(nullptr)};
    const auto checker = internal::GetObjectsCreator().CreateCertificateChecker({}, caches, FileFormat::Unknown);
    const auto checkerInfo = vyr::QueryInterfaceOrThrow<ICertificateCheckerInfo>(checker);
    using enum VerificationResultFlag;
    // CounterSignatureUsed marks a verdict that leaned on a timestamp. Without a hint of the
    // timestamp's chain nothing can confirm that part again, so the second case counts as changed.
    // The third used no timestamp and needs no such hint.
    const std::tuple<VerificationResultFlags, CertificateHints, bool> cases[] = {
        {Signed | Trusted | CounterSignatureUsed, {hint(1, ChainType::Content), hint(2, ChainType::Timestamp)}, true},
        {Signed | Trusted | CounterSignatureUsed, {hint(1, ChainType::Content)}, false},
        {Signed | Trusted, {hint(1, ChainType::Content)}, true},
    };
    for (const auto& [flags, hints, unchanged] : cases)
    {
        ExtendedSignatureInfo previous;
        previous.trustFlags = flags;
        previous.primaryHints = hints;
        previous.baseVersion = 1;
        // Starts as the opposite of the expected value, so a call that leaves it alone fails the
        // test.
        bool everythingUnchanged = !unchanged;
        EXPECT_EQ(internal::IsEverythingUnchanged(nullptr, *checkerInfo, false, {.baseVersion = 2}, previous,
                                                  everythingUnchanged),
                  vyr::sOK);
        EXPECT_EQ(everythingUnchanged, unchanged) << hints.size();
    }
}

/// Holds no record at all.
struct EmptyDatabase : cdb2::ILocalCertificatesStore
{
    vyr::result_t GetStatus(const cdb2::CertificatePublicKey&, cdb2::LocalCertificateStatus&) override
    {
        return vyr::errNotFound;
    }
    vyr::result_t GetStatus(const cdb2::CertificateThumbprint&, cdb2::LocalCertificateStatus&) override
    {
        return vyr::errNotFound;
    }
    vyr::result_t GetBaseVersion(std::uint64_t& version) override
    {
        version = 2;
        return vyr::sOK;
    }
    void Retire() override {}
};

TEST(UnchangedState, ChecksAgainAKeyHintThatNamesTheKeyInAnotherFormThanTheDatabases)
{
    // A state written before keys were compared in one form names the key as its certificate brought it, which a
    // record of the key made since would not find.
    const std::pair<const char*, bool> cases[] = {
        {"01000000 01000000 0a000000 30080203008001020103", true},
        {"01000000 01000000 0b000000 3009020400008001020103", false},
        {"01000000 02000000 04000000 020200ff", true},
        {"01000000 02000000 06000000 0282000200ff", false},
        {"01000000 03000000 05000000 0401020304", true},
        {"01000000 03000000 03000000 020102", false},
        {"01000000 03000000 03000000 060102", false},
    };
    const auto caches = internal::StatusCaches{internal::GetObjectsCreator().CreateCertificateStatusCache(nullptr),
                                               internal::GetObjectsCreator().CreateCertificateStatusCache(nullptr)};
    const auto checker = internal::GetObjectsCreator().CreateCertificateChecker(
        {.localCertificatesStore = std::make_shared<EmptyDatabase>()}, caches, FileFormat::Unknown);
    const auto checkerInfo = vyr::QueryInterfaceOrThrow<ICertificateCheckerInfo>(checker);
    // The second identifier has one more zero byte than the first, 020400008001 for 0203008001,
    // and the fourth writes the length 2 as 820002 where the third has 02. Both name the same key
    // in a longer form and are checked again. Of the Ecdsa keys, type 3, the one beginning with 04
    // passes and those beginning with 02 and 06 do not.
    for (const auto& [id, unchanged] : cases)
    {
        ExtendedSignatureInfo previous;
        previous.trustFlags = VerificationResultFlag::Signed | VerificationResultFlag::Trusted;
        previous.primaryHints = {{.serializedCertificateId = vyr::ToBytes(vyr::ByteRange(FromHex(id))),
                                  .certificateStatusSource = CertificateStatusSource::CertDb}};
        previous.baseVersion = 1;
        bool everythingUnchanged = !unchanged;
        EXPECT_EQ(internal::IsEverythingUnchanged(nullptr, *checkerInfo, false, {.baseVersion = 2}, previous,
                                                  everythingUnchanged),
                  vyr::sOK);
        EXPECT_EQ(everythingUnchanged, unchanged) << id;
    }
}

TEST(Texts, AreAsTheTraceShowsThem)
{
    const auto hostResult = [](uint32_t code) { return vyr::Format(HostResult{vyr::MakeResult(code)}); };
    // Values without a name are shown by number with a marker. A serial number has its bytes
    // reversed, 0a 1b 2c giving 2c1b0a, and the lone digit f adds nothing. Result codes with the
    // top bit set read as failed, and an empty message leaves two spaces behind the comma.
    const std::pair<vyr::string_t, const char*> cases[] = {
        {vyr::Format(SignatureCheckFlags(0xC1)), "0xc1 (CheckSignature|ReuseWexStatuses)"},
        {vyr::Format(CertificateStatusSource{3}), "0x3 (<Unknown Type!>)"},
        {vyr::Format(Named(PublicKeyType{4})), "0x4 (<Unknown Type>)"},
        {vyr::Format(FileHashText{{0x2001, {}}}), "Type: 0x2001 (<Unknown Type!>), value: {empty}"},
        {vyr::Format(ConvertSerialNumber(u"0a 1b 2c"), ConvertSerialNumber(u"f")), "2c1b0a"},
        {hostResult(0x26410001), "succeeded, Request accepted (0x26410001)"},
        {hostResult(0xA641000B), "failed, Unknown TaskManager result code (0xa641000b)"},
        {hostResult(0xA644000F), "failed,  (0xa644000f)"},
        {hostResult(0xA6440037), "failed, Attempt to delete locked service (0xa6440037)"},
        {hostResult(0x8000004C), "failed, 0x8000004c (Not found) (0x8000004c)"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_STREQ(text.c_str(), expected);

    EXPECT_TRUE(vyr::Format(StateText{{}})
                    .view()
                    .ends_with("signatureCheckFlags = 0x0 (), primaryHints (size=0) = [], shadowHints (size=0) = []"));
    // The second argument puts the hints on lines of their own. The text looked for spans the end
    // of the primary list and the start of the shadow one.
    EXPECT_NE(
        vyr::Format(StateText{StateOfBlob(), true}).view().find("ttl: 60], \r\n\tshadowHints (size=1) = [\r\n\t  c"),
        std::string::npos);
}

} // namespace
} // namespace crypto::signature_checking
