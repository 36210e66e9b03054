#include "request_test.h"

#include <support/bytes.h>

#include <algorithm>
#include <thread>

namespace test {
namespace {

using Recheck = RequestTest;

constexpr int64_t kDay = 24 * 60 * 60 * 1000;

TEST_F(Recheck, AVerdictByARootStandsForTwoSecondsOrUntilADatabaseChanges)
{
    Start("root.pem", "untrusted stranger.pem");
    const Answer trusted = Ask();
    EXPECT_GT(bytesRead, 0U);
    const vyr::Bytes first = state;

    Wait(1999);
    EXPECT_EQ(Ask(), trusted);
    EXPECT_EQ(bytesRead, 0U);
    EXPECT_EQ(state, first);
    Wait(1);
    EXPECT_EQ(Ask(), trusted);
    EXPECT_TRUE(Verified());

    UpdateRoots("other-root.pem");
    EXPECT_EQ(Ask().status, 2U);
}

TEST_F(Recheck, AVerdictByAStatusStandsUntilItExpiresOrTheStatusChanges)
{
    Start("other-root.pem", "trusted rsa.pem");
    const auto subscriber = vyr::MakeObject<Subscriber>();
    Subscribe(subscriber);
    const Answer trusted = Ask();

    Wait(14 * kDay - 1);
    UpdateReputation("trusted rsa.pem\nuntrusted stranger.pem");
    EXPECT_EQ(Ask(), trusted);
    EXPECT_EQ(bytesRead, 0U);
    Wait(1);
    EXPECT_EQ(Ask(), trusted);
    EXPECT_TRUE(Verified());

    UpdateRoots("other-root.pem");
    EXPECT_EQ(Ask(), trusted);
    EXPECT_TRUE(Verified());

    UpdateReputation("untrusted rsa.pem");
    EXPECT_EQ(Ask(), Answer(2, 0x28049));
    EXPECT_EQ(subscriber->heard, "reputation3 roots4 reputation5 ");
}

TEST_F(Recheck, AVerdictEndsWithTheSignersCertificate)
{
    Start("root.pem", "trusted ca.pem");
    host.GetClock().Set(host::ParseTime("2019-12-31T00:00:00Z").value());
    file = SignedFile("expired.exe");
    EXPECT_EQ(Ask().status, 1U);
    Wait(2 * kDay);
    EXPECT_EQ(Ask().status, 2U);
}

TEST_F(Recheck, AVerdictEndsWithTheTrustThatTheDatabaseGave)
{
    Start("other-root.pem", "trusted rsa.pem end=2025-01-03T00:00:00Z");
    EXPECT_EQ(Ask().status, 1U);
    Wait(2 * kDay - 1);
    EXPECT_EQ(Ask().status, 1U);
    EXPECT_FALSE(Verified());
    Wait(1);
    EXPECT_EQ(Ask().status, 2U);
}

TEST_F(Recheck, AVerdictEndsWhenItsTimestampsAuthorityIsDistrusted)
{
    // The signer expired in 2020, so only the timestamp from 2019 keeps it trusted.
    Start("root.pem", "trusted ca.pem");
    file = SignedFile("expired-stamped-in-time.exe");
    for (const std::string distrust : {"untrusted tsa.pem", "untrusted tsa.pem end=2024-06-01T00:00:00Z",
                                       "untrusted key:tsa.pem", "untrusted key:tsa.pem end=2024-06-01T00:00:00Z"})
    {
        UpdateReputation("trusted ca.pem");
        state.clear();
        EXPECT_EQ(Ask().status, 1U);
        UpdateReputation("trusted ca.pem\n" + distrust);
        EXPECT_EQ(Ask().status, 2U) << distrust;
        EXPECT_TRUE(Verified());
    }
}

TEST_F(Recheck, AsksTheDatabaseAloneAboutItsTimestampsChain)
{
    // The signer's record keeps the cloud from being asked about it; the cloud's answer shortens the verdict.
    Start("root.pem", "trusted rsa.pem");
    file = SignedFile("stamped.exe");
    cloud->mood = Cloud::Mood::AnswersAtOnce;
    cloud->Say(reputation::Status::Trusted);
    EXPECT_EQ(Ask(kWithCloud).status, 1U);
    EXPECT_EQ(std::exchange(cloud->calls, ""), "ask ");

    Wait(kDay);
    EXPECT_EQ(Ask(kWithCloud).status, 1U);
    UpdateReputation("trusted rsa.pem\nuntrusted stranger.pem");
    EXPECT_EQ(Ask(kWithCloud).status, 1U);
    EXPECT_FALSE(Verified());
    EXPECT_EQ(cloud->calls, "");

    UpdateReputation("trusted rsa.pem\nuntrusted tsa.pem");
    EXPECT_EQ(Ask(kWithCloud).status, 2U);
    EXPECT_TRUE(Verified());
}

TEST_F(Recheck, AVerdictWithoutARecordOfTheSignersOwnOutlivesALaterDistrustOfItsKeyUntilItExpires)
{
    // The signer's hint names its thumbprint alone, and a look at it asks by that alone.
    const std::tuple<const char*, std::string, uint32_t> trustedBy[] = {
        {"other-root.pem", "trusted ca.pem", kPlain},
        {"other-root.pem", "untrusted stranger.pem", kWithCloud},
    };
    cloud->Say(reputation::Status::Trusted);
    Start("root.pem", "untrusted stranger.pem");
    for (const auto& [roots, reputation, flags] : trustedBy)
    {
        UpdateRoots(roots);
        UpdateReputation(reputation);
        state.clear();
        EXPECT_EQ(Ask(flags).status, 1U);
        UpdateReputation(reputation + "\nuntrusted key:rsa.pem");
        EXPECT_EQ(Ask(flags).status, 1U) << reputation;
        EXPECT_FALSE(Verified());
        Wait(14 * kDay);
        EXPECT_EQ(Ask(flags).status, 2U) << reputation;
    }
}

TEST_F(Recheck, WhatWasSkippedIsMadeUpForAtOnce)
{
    Start("root.pem", "trusted rsa.pem");
    file[0x200] ^= 1;
    constexpr uint32_t kSignerOnly = kPlain & ~0x1U;
    constexpr uint32_t kWithoutHash = kPlain | 0x20;
    for (const uint32_t lax : {kSignerOnly | kWithoutHash, kWithoutHash})
    {
        state.clear();
        Ask(lax);
        EXPECT_EQ(info.signerCommonName, u"Example RSA Signer");
        Ask(lax);
        EXPECT_FALSE(Verified());
        EXPECT_EQ(Ask().status, 2U);
        EXPECT_TRUE(Verified());
    }

    file[0x200] ^= 1;
    state.clear();
    EXPECT_EQ(Ask(kSignerOnly).status, 2U);
    EXPECT_EQ(Ask().status, 1U);
    EXPECT_EQ(Ask(kSignerOnly).status, 1U);
    EXPECT_FALSE(Verified());
}

TEST_F(Recheck, ABlobThatCannotBeReadGivesAFreshCheck)
{
    Start("root.pem", "trusted rsa.pem");
    const Answer trusted = Ask();
    const vyr::Bytes good = state;
    vyr::Bytes older = good;
    older[0] = 18;
    for (const vyr::Bytes& bad : {older, vyr::ToBytes(vyr::ByteRange(good).first(good.size() - 1)),
                                  vyr::ToBytes(FromHex("13000000 58010000 ffffffff"))})
    {
        state = bad;
        EXPECT_EQ(Ask(), trusted);
        EXPECT_TRUE(Verified());
        EXPECT_EQ(state, good);
    }
}

TEST_F(Recheck, AHintThatCannotBeDecodedNeitherKeepsTheVerdictNorFailsTheRequest)
{
    StartWithoutDatabases();
    for (const uint32_t flags : {kWithCloud, kWithCloudAndReuse})
    {
        cloud->Say(reputation::Status::Trusted);
        state.clear();
        EXPECT_EQ(Ask(flags).status, 1U);

        // The identifier now claims more bytes than it has.
        const Bytes head = FromHex("20000000 00000000 01000000 14000000");
        const auto id = std::search(state.begin(), state.end(), head.begin(), head.end());
        ASSERT_NE(id, state.end());
        id[12] = 21;

        cloud->Say(reputation::Status::Untrusted);
        Wait(2001);
        EXPECT_EQ(Ask(flags).status, 2U);
    }
}

/// The little-endian bytes of the values, one after the other.
Bytes Le(std::initializer_list<uint64_t> values, size_t width)
{
    Bytes bytes;
    for (const uint64_t value : values)
    {
        for (size_t index = 0; index < width; ++index)
            bytes.push_back(static_cast<uint8_t>(value >> (8 * index)));
    }
    return bytes;
}

TEST_F(Recheck, AStateThatNoCheckWouldWriteIsCheckedAfresh)
{
    constexpr uint64_t kTicksPerMillisecond = 10'000;
    StartWithoutDatabases();
    const auto damage = [&](const Bytes& field, const Bytes& replacement) {
        const auto place = std::search(state.begin(), state.end(), field.begin(), field.end());
        ASSERT_NE(place, state.end());
        std::copy(replacement.begin(), replacement.end(), place);
    };

    // A distrusted signer whose status, but not its flags, now says "explicitly trusted".
    cloud->Say(reputation::Status::Untrusted);
    EXPECT_EQ(Ask(kWithCloud).status, 2U);
    damage(Le({2, info.trustFlags.Bits()}, 4), Le({3}, 4));
    EXPECT_EQ(Ask(kWithCloud).status, 2U);
    EXPECT_TRUE(Verified());

    // A trusted signer whose moratorium now ends in a year, so that the cloud would not be asked again.
    cloud->Say(reputation::Status::Trusted);
    state.clear();
    EXPECT_EQ(Ask(kWithCloud).status, 1U);
    const uint64_t now = host.GetClock().GetFixedTime().count();
    damage(Le({now + 2000 * kTicksPerMillisecond}, 8), Le({now + 365 * kDay * kTicksPerMillisecond}, 8));
    cloud->Say(reputation::Status::Untrusted);
    Wait(2001);
    EXPECT_EQ(Ask(kWithCloud).status, 2U);
    EXPECT_TRUE(Verified());
}

/// The state with the primary hints that name a public key dropped, as it was written before a certificate's key had a
/// hint beside its thumbprint, or moved behind the others. The state has no shadow hints.
vyr::Bytes WithKeyHints(const vyr::Bytes& state, bool dropped)
{
    size_t at = 8;
    const auto u32 = [&] {
        uint32_t value = 0;
        for (size_t index = 0; index < 4; ++index)
            value |= uint32_t{state.at(at + index)} << (8 * index);
        at += 4;
        return value;
    };
    const auto skipCounted = [&](size_t unit) {
        const size_t count = u32();
        at += unit * count;
    };
    // Names, thumbprint and key, dates and versions, status, flags and times, file hash, recheck date, request flags.
    for (int text = 0; text < 5; ++text)
        skipCounted(2);
    for (int typed = 0; typed < 2; ++typed)
        at += 4, skipCounted(1);
    at += 4 * 8 + 4 + 4 + 8 + 4 + 8 + 8;
    at += 4, skipCounted(1);
    at += 8 + 4;

    const size_t counts = at;
    const uint32_t primary = u32();
    EXPECT_EQ(u32(), 0U);
    Bytes result(state.begin(), state.begin() + static_cast<ptrdiff_t>(at));
    Bytes keyHints;
    uint32_t kept = 0;
    for (uint32_t hint = 0; hint < primary; ++hint)
    {
        const size_t begins = at;
        at += 8 + 4 + 8 + 4 + 4;
        const size_t idSize = u32();
        const uint32_t kind = u32();
        at += idSize - 4 + 4 * 4;
        if (kind == 1 && dropped)
            continue;
        ++kept;
        Bytes& into = kind == 1 ? keyHints : result;
        into.insert(into.end(), state.begin() + static_cast<ptrdiff_t>(begins),
                    state.begin() + static_cast<ptrdiff_t>(at));
    }
    EXPECT_EQ(at, state.size());
    EXPECT_EQ(keyHints.empty(), dropped);
    result.insert(result.end(), keyHints.begin(), keyHints.end());
    const Bytes counted = Le({kept}, 4);
    std::copy(counted.begin(), counted.end(), result.begin() + static_cast<ptrdiff_t>(counts));
    return vyr::ToBytes(result);
}

TEST_F(Recheck, ACertificateTrustedByItsThumbprintIsDistrustedWhenItsKeyIsLater)
{
    // The signer's certificate with the outer NULL parameters dropped: another thumbprint, the same key.
    file = ReadFile(SourcePath("tests/fixtures/forged/rsa-no-null.exe"));
    Start("other-root.pem", "trusted ../forged/rsa-no-null.pem");
    EXPECT_EQ(Ask().status, 1U);
    const vyr::Bytes saved = state;

    UpdateReputation("trusted ../forged/rsa-no-null.pem\nuntrusted rsa.pem");
    EXPECT_EQ(Ask(), Answer(2, 0x28049));
    EXPECT_TRUE(Verified());

    // A state written without the key's hint keeps its verdict until it expires, and then the key counts.
    state = WithKeyHints(saved, true);
    ASSERT_LT(state.size(), saved.size());
    Wait(2001);
    EXPECT_EQ(Ask().status, 1U);
    EXPECT_FALSE(Verified());
    Wait(14 * kDay);
    EXPECT_EQ(Ask(), Answer(2, 0x28049));
    EXPECT_TRUE(Verified());

    // The thumbprint's hint, confirmed first by a question that names no key, leaves the verification that follows
    // to ask by the key again.
    state = WithKeyHints(saved, false);
    ASSERT_EQ(state.size(), saved.size());
    EXPECT_EQ(Ask(), Answer(2, 0x28049));
    EXPECT_TRUE(Verified());
}

TEST_F(Recheck, AVerdictEndsWhenAKeyIsDistrustedBesideALaterDistrustOfItsCertificate)
{
    // The certificate's own distrust begins in 2030, so the verdict rests on it, and on its key, which has no record.
    const std::pair<const char*, const char*> cases[] = {
        {"rsa", "rsa-sha256.exe"}, {"ca", "rsa-sha256.exe"}, {"tsa", "expired-stamped-in-time.exe"}};
    Start("root.pem", "untrusted stranger.pem");
    for (const auto& [name, signedFile] : cases)
    {
        file = SignedFile(signedFile);
        const std::string own = std::string("untrusted ") + name + ".pem end=2030-01-01T00:00:00Z";
        UpdateReputation(own);
        state.clear();
        EXPECT_EQ(Ask().status, 1U) << name;
        Wait(2001);
        UpdateReputation(own + "\nuntrusted key:" + name + ".pem");
        EXPECT_EQ(Ask().status, 2U) << name;
        EXPECT_TRUE(Verified()) << name;
    }
}

TEST_F(Recheck, TheKeyOfASignerTrustedByTheDatabaseIsConfirmedByTheDatabaseAlone)
{
    Start("other-root.pem", "trusted rsa.pem");
    const Answer trusted = Ask(kWithCloud);
    EXPECT_EQ(cloud->calls, "");

    Wait(2001);
    EXPECT_EQ(Ask(kWithCloud), trusted);
    EXPECT_FALSE(Verified());
    EXPECT_EQ(cloud->calls, "");

    // A database that still holds nothing for the key confirms its hint.
    UpdateReputation("trusted rsa.pem\nuntrusted stranger.pem");
    EXPECT_EQ(Ask(kWithCloud), trusted);
    EXPECT_FALSE(Verified());
    EXPECT_EQ(cloud->calls, "");
}

TEST_F(Recheck, RequestsGoOnDuringUpdatesAndChangesOfSettings)
{
    WriteFile(trust.StoreFolder("machine/Signers") + "/other.der", PkiCertificate("ec"));
    Start("root.pem", "trusted rsa.pem");
    // The tracer's lock would order the threads, and so hide their races.
    host.GetTracer().SetSink(0, [](std::string_view) {});

    std::atomic<bool> distrusted = false;
    const auto request = [&] {
        vyr::Bytes ownState;
        SignatureInfo ownInfo;
        for (bool last = false; !last;)
        {
            last = distrusted;
            Wait(1000);
            ASSERT_EQ(
                factory->GetSignature(host::OpenMemory(file).get(), SignatureCheckFlags(kPlain), &ownState, &ownInfo),
                vyr::sOK);
        }
        EXPECT_FALSE(IsTrusted(ownInfo.status));
    };
    const std::jthread threads[] = {std::jthread(request), std::jthread(request), std::jthread(request)};

    const auto control = vyr::QueryInterfaceOrThrow<ISignatureProviderFactorySettings>(factory);
    settings.systemCertificateStoreName = u"Signers";
    for (const char* list : {"explicit rsa.pem", "untrusted stranger.pem", "trusted rsa.pem"})
    {
        settings.useSystemCertificateStore = !settings.useSystemCertificateStore;
        EXPECT_EQ(control->SetSettings(&settings), vyr::sOK);
        UpdateReputation(list);
        UpdateRoots("root.pem");
    }
    UpdateReputation("untrusted rsa.pem");
    distrusted = true;
}

} // namespace
} // namespace test
