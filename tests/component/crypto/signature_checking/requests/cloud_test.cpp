/*
 * Runs whole signature checks against a cloud double and follows how its answer is weighed against
 * database records, timestamps and earlier answers. A test starts the host, sets the cloud's mood
 * and answer, and compares the status from Ask(): 1 is trusted, 2 is not, and 3 is explicitly
 * trusted. The state passes from one check to the next, so a test clears it where the check has to
 * start afresh.
 */
#include "request_test.h"

#include <algorithm>

namespace test {
namespace {

using reputation::Status;
using CloudReputation = RequestTest;

TEST_F(CloudReputation, IsAskedOnlyOnRequestAndOnlyAboutAnUnknownSigner)
{
    Start("other-root.pem", "untrusted stranger.pem");
    cloud->Say(Status::ExplicitlyTrusted);
    EXPECT_EQ(Ask().status, 2U);
    EXPECT_EQ(cloud->calls, "");

    state.clear();
    EXPECT_EQ(Ask(kWithCloud).status, 3U);
    EXPECT_EQ(std::exchange(cloud->calls, ""), "ask wait2000 ");

    // A record that says nothing is an answer all the same.
    UpdateReputation("2 rsa.pem");
    // The state is kept here, so the new record alone has to end the explicit trust that the cloud
    // gave before.
    EXPECT_EQ(Ask(kWithCloud).status, 2U);
    EXPECT_EQ(cloud->calls, "");
}

TEST_F(CloudReputation, TheStatusAtTheSigningTimeCounts)
{
    Start("root.pem", "untrusted stranger.pem");
    file = SignedFile("stamped.exe");
    cloud->mood = Cloud::Mood::AnswersAtOnce;
    const auto at = [](const char* time) { return host::ParseTime(time).value(); };
    // The first two distrusts had begun when the file was stamped, so they count. The third begins
    // after the timestamp, and the earlier Trusted decides.
    const std::pair<const char*, uint32_t> distrustedSince[] = {
        {"2023-05-31T23:59:59Z", 2}, {"2023-06-01T00:00:00Z", 2}, {"2024-06-01T00:00:00Z", 1}};
    for (const auto& [time, status] : distrustedSince)
    {
        // The cloud lists its entries by date; a list out of order gives the same answer.
        for (const bool reversed : {false, true})
        {
            // Replaces the whole answer, so the entry added in the round before is gone.
            cloud->Say(Status::Trusted);
            cloud->answer.statusList.push_back({Status::Untrusted, at(time)});
            if (reversed)
                std::reverse(cloud->answer.statusList.begin(), cloud->answer.statusList.end());
            state.clear();
            EXPECT_EQ(Ask(kWithCloud).status, status) << time << (reversed ? ", reversed" : "");
        }
    }
}

TEST_F(CloudReputation, DistrustAtTheSigningTimeCountsWhateverFollowsIt)
{
    Start("root.pem", "untrusted stranger.pem");
    file = SignedFile("stamped.exe");
    cloud->Say(Status::Untrusted);
    cloud->answer.statusList.push_back({Status::Untrusted, host::ParseTime("2024-06-01T00:00:00Z").value()});
    EXPECT_EQ(Ask(kWithCloud).status, 2U);
}

TEST_F(CloudReputation, ItsFirstAnswerOnARecheckIsAlsoThatOfTheSigningTime)
{
    Start("root.pem", "trusted ca.pem");
    file = SignedFile("stamped.exe");
    cloud->mood = Cloud::Mood::Fails;
    EXPECT_EQ(Ask(kWithCloud).status, 1U);

    cloud->mood = Cloud::Mood::AnswersInTime;
    cloud->Say(Status::Untrusted);
    cloud->answer.statusList.push_back({Status::Trusted, host::ParseTime("2024-06-01T00:00:00Z").value()});
    // The state is not cleared, so this is a recheck of the verdict reached while the cloud
    // failed. The Trusted entry from 2024 is the latest, but the signature is older, and Untrusted
    // was in force then.
    Wait(2001);
    EXPECT_EQ(Ask(kWithCloud).status, 2U);
}

TEST_F(CloudReputation, IsAskedBesideADistrustOfTheKeyThatBeginsLater)
{
    // The key's distrust limits what the cloud says: it ends the cloud's trust when it begins.
    Start("root.pem", "untrusted stranger.pem");
    const std::tuple<const char*, Status, const char*, uint32_t> cases[] = {
        {"2030-01-01T00:00:00Z", Status::Untrusted, "rsa-sha256.exe", 2},
        {"2030-01-01T00:00:00Z", Status::Trusted, "rsa-sha256.exe", 1},
        {"2024-01-01T00:00:00Z", Status::Trusted, "rsa-sha256.exe", 2},
        {"2024-01-01T00:00:00Z", Status::Trusted, "stamped.exe", 1},
    };
    // In the first two cases the key's distrust is still ahead and the cloud decides. In the last
    // two it began in 2024: rsa-sha256.exe loses its trust, while stamped.exe has a timestamp from
    // before that day and keeps it.
    for (const auto& [begins, said, name, status] : cases)
    {
        UpdateReputation(std::string("untrusted key:rsa.pem end=") + begins);
        cloud->Say(said);
        file = SignedFile(name);
        state.clear();
        EXPECT_EQ(Ask(kWithCloud).status, status) << begins << ' ' << name;
        EXPECT_TRUE(std::exchange(cloud->calls, "").starts_with("ask ")) << begins << ' ' << name;
    }
}

TEST_F(CloudReputation, TrustInATimestampsAuthorityYieldsToADistrustOfItsKeyOnceItHasBegun)
{
    // The signer expired in 2020, so only the timestamp from 2019 could keep it trusted. The check is made in 2025.
    Start("root.pem", "untrusted key:tsa.pem end=2024-06-01T00:00:00Z");
    file = SignedFile("expired-stamped-in-time.exe");
    // The cloud trusts the authority, yet the key's distrust began in 2024, before the check. The
    // timestamp falls with it, and then nothing covers the expired signer.
    cloud->Say(Status::Trusted);
    EXPECT_EQ(Ask(kWithCloud).status, 2U);
}

TEST_F(CloudReputation, IsAskedAboutATimestampsAuthorityBesideADistrustOfItsKeyThatHasNotBegun)
{
    // The signer's own record keeps the cloud from being asked about it; the check is made in 2025.
    Start("root.pem", "trusted rsa.pem\nuntrusted key:tsa.pem end=2030-01-01T00:00:00Z");
    file = SignedFile("stamped.exe");
    // The signer's record is the same in both cases, so the difference between 2 and 1 comes from
    // the answer about the authority.
    const std::pair<Status, uint32_t> cases[] = {{Status::Untrusted, 2}, {Status::Trusted, 1}};
    for (const auto& [said, status] : cases)
    {
        cloud->Say(said);
        cloud->calls.clear();
        state.clear();
        EXPECT_EQ(Ask(kWithCloud).status, status) << static_cast<int>(said);
        EXPECT_TRUE(cloud->calls.starts_with("ask ")) << cloud->calls;
    }
}

TEST_F(CloudReputation, AnUnusableAnswerIsNoStatus)
{
    StartWithoutDatabases();
    // Each entry spoils a good answer in one way. The silent cloud has to stay last, as the log
    // compared after the loop is that of the last round.
    const std::function<void()> spoilers[] = {
        [&] { cloud->mood = Cloud::Mood::Fails; },
        [&] { cloud->mood = Cloud::Mood::ForgetsToAnswer; },
        [&] { cloud->answer.source = reputation::Source::PublicKey; },
        [&] { cloud->answer.statusList.clear(); },
        [&] { cloud->Say(Status{3}); },
        [&] { cloud->mood = Cloud::Mood::Silent; },
    };
    for (const auto& spoil : spoilers)
    {
        cloud->mood = Cloud::Mood::AnswersInTime;
        cloud->Say(Status::Trusted);
        cloud->calls.clear();
        spoil();
        state.clear();
        EXPECT_EQ(Ask(kWithCloud).status, 2U);
    }
    // The wait runs out, the request is cancelled and the check waits for its end. Cancel() still
    // delivers the Trusted answer, but by then it is too late to count.
    EXPECT_EQ(cloud->calls, "ask wait2000 cancel wait ");
}

TEST_F(CloudReputation, ItsLastAnswerStandsInWhileItIsSilentOnlyOnRequest)
{
    StartWithoutDatabases();
    cloud->Say(Status::Trusted);
    EXPECT_EQ(Ask(kWithCloud).status, 1U);

    // The earlier Trusted answer serves the request with the reuse flag and is withheld from the
    // one without it, which ends in 2. Once the cloud speaks again, its new answer replaces the
    // old one.
    cloud->mood = Cloud::Mood::Silent;
    Wait(2001);
    EXPECT_EQ(Ask(kWithCloudAndReuse).status, 1U);
    EXPECT_FALSE(Verified());
    EXPECT_EQ(Ask(kWithCloud).status, 2U);
    // The answer has outlived the verdict that did without it.
    EXPECT_EQ(Ask(kWithCloudAndReuse).status, 1U);

    cloud->mood = Cloud::Mood::AnswersInTime;
    cloud->Say(Status::Untrusted);
    Wait(2001);
    EXPECT_EQ(Ask(kWithCloudAndReuse).status, 2U);
}

TEST_F(CloudReputation, AHostWithoutItStillGetsAnswers)
{
    host.GetLocator().Register<reputation::ICertificateReputationProvider>(nullptr);
    Start("root.pem", "untrusted stranger.pem");
    EXPECT_EQ(Ask(kWithCloud | kWithStatistics).status, 1U);
}

TEST_F(CloudReputation, StatisticsGetTheSignerOnceAndNeverSpoilTheRequest)
{
    const auto statistics = vyr::MakeObject<Statistics>();
    host.GetLocator().Register<ulvan::statistics::ICertificateStatusStatisticsChecker>(statistics);
    host.GetLocator().Register<ulvan::IIoHashProvider>(statistics);
    Start("root.pem", "explicit ca.pem");
    Ask();
    EXPECT_TRUE(statistics->reports.empty());

    state.clear();
    const Answer trusted = Ask(kWithStatistics);
    ASSERT_EQ(statistics->reports.size(), 1U);
    const auto& report = statistics->reports[0];
    EXPECT_EQ(report.serialNumber, info.serial);
    EXPECT_EQ(report.thumbprintHash, info.thumbprint.value);
    EXPECT_EQ(report.subjectName, info.subject);
    EXPECT_EQ(report.baseRevision, info.baseVersion);
    EXPECT_EQ(report.sha256[0], 0x5A);

    // GetHash() leaves the stream at offset 1, so its position has to be known beforehand to be
    // restored. This stream cannot tell its position, and the check must succeed all the same.
    const auto stream = vyr::MakeObject<CountingStream>(file);
    stream->knowsPosition = false;
    state.clear();
    EXPECT_EQ(factory->GetSignature(stream.get(), SignatureCheckFlags(kWithStatistics), &state, &info), vyr::sOK);
    EXPECT_TRUE(IsTrusted(info.status));

    for (const vyr::result_t refusal : {vyr::sFalse, vyr::errAccessDenied})
    {
        statistics->wanted = refusal;
        state.clear();
        EXPECT_EQ(Ask(kWithStatistics), trusted);
    }
    // The one hash belongs to the first report: neither the stream without a position nor a
    // refused sender led to another.
    EXPECT_EQ(statistics->hashed, 1);
}

} // namespace
} // namespace test
