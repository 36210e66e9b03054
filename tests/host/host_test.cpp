#include <crypto/file_signature_verifier/results.h>
#include <crypto/pwdlib/result_code.h>
#include <crypto/qel/results.h>
#include <gtest/gtest.h>
#include <host/signature_state_file.h>
#include <os/error.h>
#include <os/filesystem.h>
#include <support/command.h>
#include <support/verifier_harness.h>
#include <vyr/trace.h>

#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace host {
namespace {

TEST(Host, PassesOnWhatCannotBeFound)
{
    EXPECT_THROW(Host("absent.so"), Error);

    const Host host;
    void* service = nullptr;
    EXPECT_EQ(host.GetLocator().GetInterface(0x12345678, 0, &service), vyr::errInterfaceNotSupported);
    try
    {
        host.Create<vyr::IObject>(0x12345678);
        ADD_FAILURE();
    }
    catch (const Error& error)
    {
        EXPECT_EQ(error.Code(), vyr::errClassNotFound);
    }
}

TEST(Tracer, KeepsALongLineAndHonoursItsLevel)
{
    const auto tracer = vyr::MakeObject<Tracer>();
    std::vector<std::string> lines;
    tracer->SetSink(700, [&](std::string_view line) { lines.emplace_back(line); });
    EXPECT_EQ(tracer->BeginRecord(vyr::TraceLevel::Info, nullptr, 0), vyr::errTraceLevelOk);
    EXPECT_EQ(tracer->BeginRecord(vyr::TraceLevel::Debug, nullptr, 0), vyr::errTraceLevelProhibited);

    const std::string filler(5000, 'x');
    VYR_TRACE_INFO(tracer.get(), "start " << filler.c_str());
    VYR_TRACE_DEBUG(tracer.get(), "too detailed");
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_TRUE(lines[0].ends_with("start " + filler));
}

// A host whose sink takes fewer lines than errors still learns why a verdict is what it is, and its sink is not given
// the lines that only the watch and the recording take, however far they grow.
TEST(Tracer, WatchesAndRecordsErrorsBelowASinksLevel)
{
    const auto tracer = vyr::MakeObject<Tracer>();
    std::vector<std::string> lines;
    tracer->SetSink(0, [&](std::string_view line) { lines.emplace_back(line); });
    tracer->StartRecording();
    tracer->StartWatching("cause: ");
    const std::string filler(5000, 'x');
    VYR_TRACE_ERROR(tracer.get(), "cause: " << filler.c_str());
    VYR_TRACE_WARNING(tracer.get(), "cause: a warning");
    EXPECT_EQ(tracer->StopWatching(), "cause: " + filler);
    EXPECT_TRUE(tracer->StopRecording().ends_with(filler));
    EXPECT_TRUE(lines.empty());

    tracer->SetSink(300, [&](std::string_view line) { lines.emplace_back(line); });
    VYR_TRACE_ERROR(tracer.get(), "shown");
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_TRUE(lines[0].ends_with("shown"));
}

TEST(Error, NamesTheCodesOfTheComponents)
{
    constexpr std::uint32_t kUnnamedErrorNumber = 1723;
    constexpr vyr::result_t kNobodysCode = vyr::MakeResult(0xA0010000);
    const std::pair<vyr::result_t, const char*> cases[] = {
        {vyr::errAccessDenied, "0x80000045 (Access denied)"},
        {crypto::qel::errQelInvalidFormat, "0xa3330001 (Invalid qel format)"},
        {filesystem_services::authenticode::eZipInvalidFormat, "0xa14e0001 (Malformed archive)"},
        {crypto::pwdlib::errEmptyGroup, "0xa3370022 (Empty symbol group)"},
        {vyr::ResultFromWin32Error(static_cast<std::uint32_t>(os::Error::FileTooLarge)), "0x800700df (File too large)"},
        {vyr::ResultFromWin32Error(kUnnamedErrorNumber), "0x800706bb (System error)"},
        {kNobodysCode, "0xa0010000 (Unknown result code)"},
    };
    for (const auto& [code, text] : cases)
        EXPECT_EQ(DescribeResult(code), text);
}

// A code printed as "Unknown result code", as the code of an unknown revocation was, tells the user nothing.
TEST(Error, NamesEveryCodeThatTheSourcesDefine)
{
    const std::regex definition("MakeResult\\(0x([0-9A-Fa-f]{8})\\)");
    std::size_t codes = 0;
    for (const char* tree : {"component", "module", "host", "platform", "cli"})
    {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(test::SourcePath(tree)))
        {
            if (!entry.is_regular_file() || (entry.path().extension() != ".h" && entry.path().extension() != ".cpp"))
                continue;
            const std::string text = test::ReadText(entry.path().string());
            for (auto match = std::sregex_iterator(text.begin(), text.end(), definition);
                 match != std::sregex_iterator(); ++match, ++codes)
            {
                const auto code = vyr::MakeResult(static_cast<std::uint32_t>(std::stoul((*match)[1], nullptr, 16)));
                EXPECT_FALSE(DescribeResult(code).ends_with("(Unknown result code)"))
                    << entry.path() << ": " << DescribeResult(code);
            }
        }
    }
    EXPECT_GT(codes, 100U);
}

TEST(Clock, ReadsOnlyWellFormedTimes)
{
    using namespace vyr::datetime;
    EXPECT_EQ(ParseTime("2023-06-01T00:00:00Z"), kUnixEpoch + TimeSpan(1685577600, kTicksPerSecond));
    for (const char* text :
         {"", "2023-06-01", "2023-02-30T00:00:00Z", "2023-00-01T00:00:00Z", "2023-06-01T00:00:00+01"})
        EXPECT_FALSE(ParseTime(text)) << text;
}

TEST(PkiFiles, TakeTheObjectsOfTheirKind)
{
    const test::TempFolder folder;
    test::WriteFile(folder / "mixed", test::ReadText(test::Pki("ca.crl")) + test::ReadText(test::Pki("rsa.key")) +
                                          test::ReadText(test::Pki("rsa-chain.pem")));
    ASSERT_EQ(test::RunShell("openssl pkey -pubout -outform DER -in " + test::Pki("ec.key") + " -out " + folder / "key")
                  .status,
              0);

    EXPECT_EQ(ReadPkiObjects({folder / "mixed"}, PkiKind::Certificate).size(), 2U);
    EXPECT_EQ(ReadPkiObjects({folder / "mixed"}, PkiKind::Crl).size(), 1U);
    EXPECT_EQ(ReadPkiObjects({folder.Path()}, PkiKind::Certificate | PkiKind::PublicKey).size(), 3U);
    EXPECT_THROW(ReadPkiObjects({folder / "key"}, PkiKind::Certificate), Error);
    // A folder is read as its files would be if they were named.
    test::WriteFile(folder / "text", "nothing");
    EXPECT_THROW(ReadPkiObjects({folder.Path()}, PkiKind::Certificate | PkiKind::PublicKey), Error);
    EXPECT_THROW(ReadPkiObjects({folder / "absent"}, PkiKind::Certificate), Error);
}

TEST(PkiFiles, PassOverAFolderInsideOneOnlyWhereAMissedFileCostsTrust)
{
    const test::TempFolder folder;
    test::WriteFile(folder / "roots/rsa.pem", test::ReadText(test::Pki("rsa.pem")));
    // As a system's folder of certificates holds another program's store, which is no PEM or DER.
    test::WriteFile(folder / "roots/java/cacerts", "a store of another kind");

    EXPECT_EQ(ReadPkiObjects({folder / "roots"}, PkiKind::Certificate, PkiUse::Grant).size(), 1U);
    EXPECT_THROW(ReadPkiObjects({folder / "roots"}, PkiKind::Certificate, PkiUse::Withdraw), Error);
    EXPECT_THROW(ReadPkiObjects({folder / "roots"}, PkiKind::Certificate), Error);
    // A file that cannot be read stops either, and so does a folder with nothing but folders in it.
    test::WriteFile(folder / "roots/text", "nothing");
    EXPECT_THROW(ReadPkiObjects({folder / "roots"}, PkiKind::Certificate, PkiUse::Grant), Error);
    EXPECT_THROW(ReadPkiObjects({folder / "roots/.."}, PkiKind::Certificate, PkiUse::Grant), Error);
}

TEST(Host, TellsItsBuildsByTheIdentitiesThatTheLinkerWrote)
{
    const Host host;
    const vyr::Bytes build = host.GetBuild();
    EXPECT_EQ(host.GetBuild(), build);
    for (const std::string& image : {test::BuildPath("lib/libvyr_crypto.so"), test::BuildPath("tests/host_tests")})
    {
        const test::CommandResult identity = test::RunShell("readelf -n " + image + " | sed -n 's/.*Build ID: //p'");
        ASSERT_EQ(identity.status, 0);
        const std::string hex = identity.output.substr(0, identity.output.find('\n'));
        ASSERT_FALSE(hex.empty()) << image;
        EXPECT_NE(vyr::text::BytesToHexString(build).find(hex), std::string::npos) << image;
    }
}

TEST(SignatureStateFile, IsLoadedOnlyUnderTheBuildsThatSavedIt)
{
    const test::TempFolder folder;
    test::WriteFile(folder / "input", "input");
    test::WaitUntilChangesShow({folder / "input"});
    const std::vector<std::string> subjects = {folder / "input"};
    const vyr::Bytes state = vyr::ToBytes(std::vector<std::uint8_t>{0x13, 0, 0, 0});
    const vyr::Bytes build = vyr::ToBytes(std::vector<std::uint8_t>{1, 2, 3});
    const vyr::Bytes other = vyr::ToBytes(std::vector<std::uint8_t>{1, 2, 4});
    SignatureStateFile(folder / "state", subjects, {}, build).Save(state);
    EXPECT_EQ(SignatureStateFile(folder / "state", subjects, {}, build).Load(), state);
    EXPECT_TRUE(SignatureStateFile(folder / "state", subjects, {}, other).Load().empty());
    EXPECT_TRUE(SignatureStateFile(folder / "state", subjects).Load().empty());

    // As a state was kept before its builds were: the identity, size and change time of each subject, then the state.
    os::FileInfo input;
    ASSERT_EQ(os::Inspect(folder / "input", input), os::Error::None);
    std::vector<std::uint8_t> earlier;
    for (const std::uint64_t value : {input.identity.device, input.identity.inode, input.size, input.changeTime})
        vyr::AppendLe<std::uint64_t>(earlier, value);
    earlier.insert(earlier.end(), state.begin(), state.end());
    test::WriteFile(folder / "state", earlier);
    EXPECT_TRUE(SignatureStateFile(folder / "state", subjects, {}, build).Load().empty());
    EXPECT_TRUE(SignatureStateFile(folder / "state", subjects).Load().empty());
}

// A write through a shared mapping to a page that is dirty already leaves the change time as it was, unless the page
// was written back in between, as does a write in the same tick as the last change where the kernel stamps changes by
// its coarse clock: the state reached from what the file held then is not believed for what it holds after, whichever
// the kernel did.
TEST(SignatureStateFile, IsNotKeptForASubjectThatMayChangeWithoutANewChangeTime)
{
    constexpr std::size_t kSize = 4096;
    constexpr int kAttempts = 5;
    const test::TempFolder folder;
    const std::string input = folder / "input";
    // Only a stamp within the tick of the write keeps the state from being saved. Where the machine was so slow that
    // the stamp came later, the state is saved, and a write into the dirty page goes unseen, as README says: the
    // subject is written and the state saved again.
    for (int attempt = 1;; ++attempt)
    {
        test::WriteFile(input, std::string(kSize, 'a'));
        const int writer = open(input.c_str(), O_RDWR);
        ASSERT_GE(writer, 0);
        void* const mapped = mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_SHARED, writer, 0);
        close(writer);
        ASSERT_NE(mapped, MAP_FAILED);
        std::memset(mapped, 'a', kSize);
        os::FileInfo written;
        ASSERT_EQ(os::Inspect(input, written), os::Error::None);

        SignatureStateFile(folder / "state", {input}).Save(vyr::Bytes(1));
        const bool withinTheTick = !os::ChangeTimeTellsLaterChanges(written, os::ChangeClockNanoseconds());
        if (withinTheTick)
        {
            std::memset(mapped, 'b', kSize);
            EXPECT_TRUE(SignatureStateFile(folder / "state", {input}).Load().empty());
        }
        munmap(mapped, kSize);
        if (withinTheTick)
            break;
        ASSERT_LT(attempt, kAttempts) << "no stamp came within the tick of the write";
    }
}

TEST(SignatureStateFile, IsNeverSavedOverASubjectThatALinkCameToLeadTo)
{
    const test::TempFolder folder;
    test::WriteFile(folder / "input", "input");
    std::filesystem::create_symlink("old", folder / "state");
    const SignatureStateFile state(folder / "state", {folder / "input"});

    // Turned while the run checks the file, after the path was found to be no subject.
    std::filesystem::remove(folder / "state");
    std::filesystem::create_symlink("input", folder / "state");
    EXPECT_THROW(state.Save(vyr::Bytes(1)), Error);
    EXPECT_EQ(test::ReadText(folder / "input"), "input");
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "state"));
}

/// The user and group "nobody" of Debian, as whom a test run by root does what root's privileges would allow.
constexpr uid_t kNobody = 65534;

/// Runs `work` in a child process as "nobody", which may write only what any user may, and tells whether it succeeded.
bool RunAsNobody(const std::function<bool()>& work)
{
    const pid_t child = fork();
    if (child == 0)
        _exit(setgid(kNobody) == 0 && setuid(kNobody) == 0 && work() ? 0 : 1);
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool SaveIsRefused(const std::string& path, const std::string& subject)
{
    try
    {
        SignatureStateFile(path, {subject}).Save(vyr::Bytes(1));
        return false;
    }
    catch (const Error&)
    {
        return true;
    }
}

/// A folder that every user may write in; with `sticky`, only the owner of a name there may remove it, as in /tmp.
std::string MakeSharedFolder(const test::TempFolder& folder, bool sticky)
{
    using std::filesystem::perms;
    std::filesystem::permissions(folder.Path(), perms::owner_all | perms::group_exec | perms::others_exec);
    std::string shared = folder / "shared";
    std::filesystem::create_directory(shared);
    std::filesystem::permissions(shared, perms::all | (sticky ? perms::sticky_bit : perms::none));
    return shared;
}

TEST(SignatureStateFile, ReplacesOnlyAFileThatThisUserMayWrite)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "runs as root, which makes a user who may not write the file";
    const test::TempFolder folder;
    const std::string shared = MakeSharedFolder(folder, false);
    test::WriteFile(folder / "input", "input");
    // Root's file, which "nobody" may read but not write, in a folder where "nobody" may make and rename files.
    test::WriteFile(shared + "/kept", "kept");
    std::filesystem::permissions(shared + "/kept",
                                 std::filesystem::perms::owner_read | std::filesystem::perms::others_read);
    std::filesystem::create_symlink("kept", shared + "/state");

    EXPECT_TRUE(RunAsNobody([&] { return SaveIsRefused(shared + "/kept", folder / "input"); }));
    EXPECT_TRUE(RunAsNobody([&] { return SaveIsRefused(shared + "/state", folder / "input"); }));
    EXPECT_EQ(test::ReadText(shared + "/kept"), "kept");
    EXPECT_TRUE(std::filesystem::is_symlink(shared + "/state"));
}

TEST(SignatureStateFile, IsNotSavedThroughALinkThatTheKernelWillNotFollow)
{
    std::ifstream setting("/proc/sys/fs/protected_symlinks");
    int protectedLinks = 0;
    setting >> protectedLinks;
    if (geteuid() != 0 || protectedLinks == 0)
        GTEST_SKIP() << "needs root and fs.protected_symlinks = 1 (it is " << protectedLinks << ")";
    const test::TempFolder folder;
    const std::string shared = MakeSharedFolder(folder, true);
    test::WriteFile(folder / "input", "input");
    test::WriteFile(folder / "victim", "victim");
    // Planted by another user in a shared folder, for root to follow.
    ASSERT_TRUE(RunAsNobody([&] {
        std::error_code error;
        std::filesystem::create_symlink(folder / "victim", shared + "/state", error);
        return !error;
    }));

    EXPECT_TRUE(SaveIsRefused(shared + "/state", folder / "input"));
    EXPECT_EQ(test::ReadText(folder / "victim"), "victim");
}

} // namespace
} // namespace host
