/*
 * Runs signature requests against a host whose clock, databases and cloud the test controls. A
 * start call registers the databases and then creates the factory, so it must come before the
 * first request. Each request passes in the state and info left by the one before, which lets a
 * test see whether an earlier verdict is reused; clearing the state forces a fresh start. Updates
 * build a new database with the external script and deliver it to the running host.
 */
#include "request_test.h"

#include <host/certificate_databases.h>
#include <host/updater.h>
#include <support/command.h>
#include <support/verifier_harness.h>

namespace test {

Bytes SignedFile(const std::string& name)
{
    return ReadFile(SourcePath("tests/component/crypto/file_signature_verifier/fixtures/" + name));
}

RequestTest::RequestTest()
{
    host.GetClock().Set(host::ParseTime(kTestTime).value());
    WaitForRevocationChecksAsLongAsAllowed(host);
    host.GetTracer().SetSink(800, [this](std::string_view line) {
        const std::lock_guard lock(traceMutex);
        trace.append(line) += '\n';
    });
    host.GetLocator().Register<reputation::ICertificateReputationProvider>(cloud);
}

RequestTest::~RequestTest()
{
    // The fixture lets go of its factory and the locator's registrations first, because the check
    // below asks whether the module can be unloaded.
    factory.reset();
    host.GetLocator().Clear();
    EXPECT_TRUE(host.CanUnloadModule());
}

void RequestTest::Start(const std::string& roots, const std::string& reputation)
{
    // Braced initializers are evaluated in order, so on a new fixture the roots get version 1, the
    // reputation 2 and the first update 3.
    host::RegisterCertificateDatabases(host, {MakeDatabase("rootcertdb.dat", "roots", roots),
                                              MakeDatabase("certdb_v2.dat", "reputation", reputation)});
    factory = host::CreateSignatureChecker(host, settings);
}

void RequestTest::StartWithoutDatabases()
{
    host::RegisterCertificateDatabases(host, {});
    settings.canWorkWithoutDatabases = true;
    factory = host::CreateSignatureChecker(host, settings);
}

void RequestTest::UpdateRoots(const std::string& roots)
{
    Update("rootcertdb.dat", MakeDatabase("delivery", "roots", roots));
}

void RequestTest::UpdateReputation(const std::string& reputation)
{
    Update("certdb_v2.dat", MakeDatabase("delivery", "reputation", reputation));
}

Answer RequestTest::Ask(uint32_t flags)
{
    {
        // The inner block releases the lock before the request, since the trace sink takes the
        // same lock for each line.
        const std::lock_guard lock(traceMutex);
        trace.clear();
    }
    const auto stream = vyr::MakeObject<CountingStream>(file);
    EXPECT_EQ(factory->GetSignature(stream.get(), SignatureCheckFlags(flags), &state, &info), vyr::sOK) << Trace();
    bytesRead = stream->bytesRead;
    return {static_cast<uint32_t>(info.status), info.trustFlags.Bits()};
}

std::string RequestTest::Trace() const
{
    const std::lock_guard lock(traceMutex);
    return trace;
}

void RequestTest::Wait(int64_t milliseconds)
{
    using namespace vyr::datetime;
    // Nothing sleeps: the fixed clock is moved on, so waiting 14 days costs no time.
    host.GetClock().Set(host.GetClock().GetFixedTime() + TimeSpan(milliseconds, kTicksPerMillisecond));
}

void RequestTest::Subscribe(const vyr::intrusive_ptr<Subscriber>& subscriber)
{
    EXPECT_EQ(vyr::GetInterface<IEventsSubscription>(&host.GetLocator())->Subscribe(subscriber.get()), vyr::sOK);
}

/// The versions count from 1 over both kinds.
std::string RequestTest::MakeDatabase(const std::string& name, const std::string& kind, const std::string& content)
{
    const std::string make = SourcePath("scripts/make-database") + " --version " + std::to_string(++version_) + " " +
                             kind + " " + folder / name + " ";
    // Roots are file names passed as arguments, while reputation lines go through standard input;
    // the single quotes keep their line breaks, so the content must contain no single quote.
    const CommandResult result =
        RunShell("cd " + PkiPath("") + " && " +
                 (kind == "roots" ? make + content : "echo '" + content + "' | " + make + "-") + " 2>&1");
    EXPECT_EQ(result.status, 0) << result.output;
    return folder / name;
}

void RequestTest::Update(const std::string& name, const std::string& source)
{
    const auto delegate = vyr::GetInterface<updater::IUpdateDelegate>(&host.GetLocator());
    EXPECT_EQ(host::UpdateFiles({delegate.get()}, u"CDB2", folder.Path(), {{name, source}}), vyr::sOK);
}

} // namespace test
