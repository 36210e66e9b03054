// What a host offers to signature checking beyond the reference host: a cloud, statistics, a subscriber.
#pragma once

#include <crypto/signature_checking/events.h>
#include <host/streams.h>
#include <ulvan/certificate_status_statistics.h>
#include <vyr/implements.h>
#include <wex/facade/file_certificate_reputation.h>

#include <functional>
#include <string>
#include <vector>

namespace test {

namespace reputation = wex::facade::file_certificate_reputation;

/// Counts the bytes that are read from it.
class CountingStream : public vyr::Implements<vyr::IIO>
{
public:
    explicit CountingStream(vyr::ByteRange bytes) : inner_(host::OpenMemory(bytes)) {}

    vyr::result_t Read(void* buffer, uint32_t size, uint32_t* count) override
    {
        const vyr::result_t result = inner_->Read(buffer, size, count);
        // Adds the count whatever the result, so a caller has to pass a valid pointer for it.
        bytesRead += *count;
        return result;
    }
    vyr::result_t Seek(vyr::SeekOrigin origin, int64_t offset, uint64_t* position) override
    {
        return inner_->Seek(origin, offset, position);
    }
    vyr::result_t GetPosition(uint64_t* position) override
    {
        // Seek() works even when this is refused, so a caller can move the stream without being
        // able to restore its place.
        return knowsPosition ? inner_->GetPosition(position) : vyr::errNotSupported;
    }
    vyr::result_t GetSize(uint64_t* size) override { return inner_->GetSize(size); }
    vyr::result_t Write(const void*, uint32_t, uint32_t*) override { return vyr::errNotSupported; }
    vyr::result_t SetSize(uint64_t) override { return vyr::errNotSupported; }
    vyr::result_t Flush() override { return vyr::errNotSupported; }

    uint64_t bytesRead = 0;
    bool knowsPosition = true;

private:
    vyr::intrusive_ptr<vyr::IIO> inner_;
};

/// Gives every certificate the same answer, and notes each question (one by a key apart). It is its own operation, and
/// no time passes while that is waited for.
class Cloud : public vyr::Implements<reputation::ICertificateReputationProvider, vyr::IAsyncOperationController>
{
public:
    // Chooses when and how a question ends: inside GetReputation(), in WaitFor(), in Cancel(), or
    // not at all.
    enum class Mood
    {
        AnswersAtOnce,
        AnswersInTime,
        /// Until it is cancelled, which is too late.
        Silent,
        Fails,
        ForgetsToAnswer,
    };

    // Replaces the whole answer with a ttl of 60, one status with a default date, and the
    // thumbprint as source. Further entries therefore have to be added after this call.
    void Say(reputation::Status status) { answer = {60, {{status, {}}}, reputation::Source::Thumbprint}; }

    // Answers or fails on the spot without setting the controller. In the other moods it keeps the
    // callback and hands itself out as the controller, except that ForgetsToAnswer does neither
    // and still reports success.
    vyr::result_t GetReputation(const reputation::Sha1Thumbprint* thumbprint, const reputation::PublicKeyDigest*,
                                uint32_t, reputation::ICertificateReputationCallback* callback,
                                vyr::IAsyncOperationController** controller) override
    {
        calls += thumbprint ? "ask " : "ask-by-key ";
        if (mood == Mood::AnswersAtOnce)
            return callback->OperationCompleted(&answer);
        if (mood == Mood::Fails)
            return callback->OperationFailed(vyr::errNetwork);
        if (mood != Mood::ForgetsToAnswer)
        {
            // Held until Complete(), because the answer is given in a later call on the
            // controller.
            pending_ = callback;
            *controller = vyr::intrusive_ptr<vyr::IAsyncOperationController>(this).detach();
        }
        return vyr::sOK;
    }

    vyr::result_t WaitFor(uint32_t milliseconds) override
    {
        calls += "wait" + std::to_string(milliseconds) + " ";
        return mood == Mood::Silent ? vyr::sFalse : Complete();
    }
    // Delivers the answer even now, which lets a test see that an answer after the cancellation is
    // ignored.
    vyr::result_t Cancel() override
    {
        calls += "cancel ";
        return Complete();
    }
    vyr::result_t Wait() override
    {
        calls += "wait ";
        return vyr::sOK;
    }
    vyr::result_t GetRequestProgress(vyr::RequestProgressInfo&) override { return vyr::errNotImplemented; }

    Mood mood = Mood::AnswersInTime;
    reputation::CertificateReputation answer;
    std::string calls;

private:
    // Empties pending_ before the callback runs, so a question is completed once at most. One has
    // to be pending when this is called.
    vyr::result_t Complete() { return std::exchange(pending_, nullptr)->OperationCompleted(&answer); }

    vyr::intrusive_ptr<reputation::ICertificateReputationCallback> pending_;
};

// One object plays the checker, the sender that it hands out and the hash provider, so a test
// finds the reports and the number of hashes in one place.
class Statistics : public vyr::Implements<ulvan::statistics::ICertificateStatusStatisticsChecker,
                                          ulvan::statistics::ICertificateStatusStatisticsSender, ulvan::IIoHashProvider>
{
public:
    using Sender = ulvan::statistics::ICertificateStatusStatisticsSender;

    vyr::result_t GetSender(const crypto::crypto_provider::CertificateStatus*, Sender** sender) override
    {
        // With another value the sender stays unset and the value itself is the result, be it
        // sFalse or an error.
        if (wanted == vyr::sOK)
            *sender = vyr::intrusive_ptr<Sender>(this).detach();
        return wanted;
    }
    vyr::result_t Send(const ulvan::statistics::CertificateStatusStatistic* statistic) override
    {
        reports.push_back(*statistic);
        return vyr::sOK;
    }
    vyr::result_t GetHash(vyr::IIO* io, std::optional<ulvan::Md5Digest>*,
                          std::optional<ulvan::Sha256Digest>* sha256) override
    {
        ++hashed;
        *sha256 = ulvan::Sha256Digest{0x5A};
        // Leaves the stream at offset 1, away from where it may have been, so a caller that reads
        // on has to restore the position.
        return io->Seek(vyr::SeekOrigin::Begin, 1, nullptr);
    }

    vyr::result_t wanted = vyr::sOK;
    int hashed = 0;
    std::vector<ulvan::statistics::CertificateStatusStatistic> reports;
};

class Subscriber : public vyr::Implements<crypto::signature_checking::ISignatureCheckingEvents>
{
public:
    void OnSystemCertificateStoreConfigurationChanged() override { Hear("store"); }
    void OnCertificateReputationsDatabaseUpdated(uint64_t version) override
    {
        Hear("reputation" + std::to_string(version));
    }
    void OnRootCertificatesDatabaseUpdated(uint64_t version) override { Hear("roots" + std::to_string(version)); }

    std::string heard;
    std::function<void()> reaction;

private:
    void Hear(const std::string& event)
    {
        // Noted before the reaction runs, so the event is on record whatever the reaction
        // releases.
        heard += event + " ";
        if (reaction)
            reaction();
    }
};

} // namespace test
