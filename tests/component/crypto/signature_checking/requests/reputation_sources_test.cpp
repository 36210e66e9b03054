// One certificate, two sources that say different things of it: the database's record of the certificate, the
// database's record of its key, the cloud and the system store. Each says nothing, or trusts or distrusts at every
// time, from 2024 or from 2030; the check is made in 2025.
#include "request_test.h"

#include <support/verifier_harness.h>

#include <algorithm>

namespace test {
namespace {

using reputation::Status;

constexpr const char* kPast = "2024-06-01T00:00:00Z";
constexpr const char* kFuture = "2030-01-01T00:00:00Z";
constexpr const char* kNow = kTestTime;
/// When stamped.exe was stamped, and when expired-stamped-in-time.exe was, before its signer expired in 2020.
constexpr const char* kStamped = "2023-06-01T00:00:00Z";
constexpr const char* kStampedBeforeExpiry = "2019-06-01T00:00:00Z";

/// What a source says: "" nothing, "trusted" until the date, "untrusted" from the date; no date is every time.
struct Record
{
    std::string status;
    std::string date;

    bool Says() const { return !status.empty(); }
    std::string Options() const { return date.empty() ? "" : " end=" + date; }
    friend std::ostream& operator<<(std::ostream& stream, const Record& record)
    {
        return stream << (record.Says() ? record.status : "nothing") << (record.date.empty() ? "" : "@" + record.date);
    }
};

const Record kRecords[] = {{},
                           {"trusted", ""},
                           {"trusted", kPast},
                           {"trusted", kFuture},
                           {"untrusted", ""},
                           {"untrusted", kPast},
                           {"untrusted", kFuture}};

enum class Opinion
{
    None,
    Trust,
    Distrust,
};

/// The times are texts of one form, which sort as the times do. A trust that has ended no longer vouches.
Opinion OpinionAt(const Record& record, const std::string& distrustTime, const std::string& trustTime)
{
    if (record.status == "untrusted")
        return record.date.empty() || record.date <= distrustTime ? Opinion::Distrust : Opinion::None;
    if (record.status == "trusted")
        return record.date.empty() || trustTime < record.date ? Opinion::Trust : Opinion::Distrust;
    return Opinion::None;
}

/// A file that a certificate of the test hierarchy took part in signing, and when its signature is judged: the
/// timestamp's time, but in the timestamp's own chain a distrust counts from its date on whatever time that claims.
struct Signing
{
    const char* file;
    const char* distrustTime;
    const char* trustTime;
};

struct Role
{
    const char* certificate;
    std::vector<Signing> signings;
};

struct Sources
{
    Record own;
    Record key;
    Record cloud;
    bool systemStore = false;

    friend std::ostream& operator<<(std::ostream& stream, const Sources& sources)
    {
        return stream << "own " << sources.own << ", key " << sources.key << ", cloud " << sources.cloud
                      << (sources.systemStore ? ", in the system store" : "");
    }
};

/// The database's own record of a certificate decides unless it only distrusts it from a date, and so does a distrust
/// of its key at every time; until then the cloud is asked about an end certificate, and when it has no answer the
/// system store. A key vouches for no certificate, so only its distrust counts.
bool Trusted(const Sources& sources, const Signing& signing)
{
    const bool ownDecides = sources.own.Says() && !(sources.own.status == "untrusted" && !sources.own.date.empty());
    const bool keyDecides = sources.key.status == "untrusted" && sources.key.date.empty();
    std::vector<Opinion> opinions = {OpinionAt(sources.own, signing.distrustTime, signing.trustTime)};
    if (sources.key.status == "untrusted")
        opinions.push_back(OpinionAt(sources.key, signing.distrustTime, signing.trustTime));
    if (!ownDecides && !keyDecides && sources.cloud.Says())
        opinions.push_back(OpinionAt(sources.cloud, signing.distrustTime, signing.trustTime));
    else if (!ownDecides && !keyDecides && sources.systemStore)
        opinions.push_back(Opinion::Trust);
    // Every root here is in the root database, so a certificate that nobody distrusts is trusted.
    return std::ranges::find(opinions, Opinion::Distrust) == opinions.end();
}

class ReputationSources : public RequestTest, public testing::WithParamInterface<Role>
{
protected:
    ReputationSources() { cloud->mood = Cloud::Mood::AnswersAtOnce; }

    void StartWithStore(bool systemStore)
    {
        settings.useSystemCertificateStore = systemStore;
        settings.systemCertificateStoreName = u"Signers";
        WriteFile(trust.StoreFolder("enterprise/Signers") + "/listed.der", PkiCertificate(GetParam().certificate));
        Start("root.pem", "untrusted stranger.pem");
    }

    /// The cloud lists its entries by date; the one in force at the time asked about counts.
    void SetCloud(const Record& record)
    {
        cloud->Say(record.status == "trusted" ? Status::Trusted : Status::Untrusted);
        if (!record.date.empty())
            cloud->answer.statusList.push_back({Status::Untrusted, host::ParseTime(record.date).value()});
    }

    /// Each signing of the role, and of the end certificate's unstamped signing each answer of the cloud, which is
    /// asked about end certificates alone and gives every certificate the same answer.
    void AskEach(Sources sources)
    {
        const std::string& certificate = GetParam().certificate;
        for (const Signing& signing : GetParam().signings)
        {
            const bool askCloud = certificate == std::string("rsa") && signing.distrustTime == std::string(kNow);
            for (const Record& said :
                 askCloud ? std::vector(std::begin(kRecords), std::end(kRecords)) : std::vector<Record>{{}})
            {
                // The cloud says "untrusted" from a date as "trusted" until it.
                if (said.status == "untrusted" && !said.date.empty())
                    continue;
                sources.cloud = said;
                if (CountSaying(sources) > 2)
                    continue;
                if (said.Says())
                    SetCloud(said);
                file = SignedFile(signing.file);
                state.clear();
                const Answer answer = Ask(said.Says() ? kWithCloud : kPlain);
                EXPECT_EQ(crypto::crypto_provider::IsTrusted(crypto::crypto_provider::CertificateStatus{answer.status}),
                          Trusted(sources, signing))
                    << certificate << ": " << sources << ", " << signing.file << '\n'
                    << answer;
            }
        }
    }

    static int CountSaying(const Sources& sources)
    {
        return int(sources.own.Says()) + int(sources.key.Says()) + int(sources.cloud.Says()) + int(sources.systemStore);
    }
};

/// make-database refuses a key's line that would let another encoding of a distrusted certificate in.
bool IsRefused(const Record& own, const Record& key)
{
    if (own.status != "untrusted" || !key.Says())
        return false;
    return key.status != "untrusted" || (!key.date.empty() && (own.date.empty() || own.date < key.date));
}

TEST_P(ReputationSources, ADistrustInForceFromAnySourceWinsAndOneToComeOnlyLimitsTheOthers)
{
    const std::string certificate = GetParam().certificate;
    for (const bool systemStore : {false, true})
    {
        StartWithStore(systemStore);
        for (const Record& own : kRecords)
        {
            for (const Record& key : kRecords)
            {
                // A trusted key only ever matters beside a distrust.
                const bool keyTrustsAtAllTimes = key.status == "trusted" && key.date.empty();
                if ((key.status == "trusted" && !keyTrustsAtAllTimes) || IsRefused(own, key) ||
                    (systemStore && own.Says() && key.Says()))
                    continue;
                // Either order of the lines makes the same database.
                std::string list = "untrusted stranger.pem";
                if (key.Says())
                    list += "\n" + key.status + " key:" + certificate + ".pem" + key.Options();
                if (own.Says())
                    list += "\n" + own.status + " " + certificate + ".pem" + own.Options();
                UpdateReputation(list);
                AskEach({.own = own, .key = key, .systemStore = systemStore});
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Of, ReputationSources,
                         testing::Values(Role{"rsa",
                                              {{"rsa-sha256.exe", kNow, kNow}, {"stamped.exe", kStamped, kStamped}}},
                                         // The CA issued the timestamp's authority too.
                                         Role{"ca", {{"rsa-sha256.exe", kNow, kNow}, {"stamped.exe", kNow, kStamped}}},
                                         Role{"tsa", {{"expired-stamped-in-time.exe", kNow, kStampedBeforeExpiry}}}),
                         [](const testing::TestParamInfo<Role>& role) { return std::string(role.param.certificate); });

} // namespace
} // namespace test
