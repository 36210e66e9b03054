// vyrcheck hash: the digest of each file.
#include "command.h"

#include <crypto/hash/hash_calculator.h>
#include <vyr/format.h>
#include <vyr/native_file.h>
#include <vyr/trace.h>
#include <vyr/vector.h>

namespace cli {
namespace {

using namespace crypto::hash;
using Calculator = vyr::intrusive_ptr<IHashCalculator>;

/// Large enough to make the reads few, small enough to stay in the processor's cache until it is hashed.
constexpr std::size_t kBlockSize = 128 * 1024;

template <HashAlgorithm Algorithm>
Calculator MakeCalculator(host::Host& host)
{
    Calculator calculator;
    const auto factory = host.Create<IHashCalculatorFactory>(kHashCalculatorFactoryClassId);
    host::Check(factory->CreateCalculator(Algorithm, calculator.put()), "cannot create a calculator");
    return calculator;
}

struct AlgorithmRow
{
    std::string_view name;
    Calculator (*make)(host::Host&);
};

constexpr AlgorithmRow kAlgorithms[] = {
    {"md5", &MakeCalculator<HashAlgorithm::Md5>},       {"sha1", &MakeCalculator<HashAlgorithm::Sha1>},
    {"sha224", &MakeCalculator<HashAlgorithm::Sha224>}, {"sha256", &MakeCalculator<HashAlgorithm::Sha256>},
    {"sha384", &MakeCalculator<HashAlgorithm::Sha384>}, {"sha512", &MakeCalculator<HashAlgorithm::Sha512>},
};

const AlgorithmRow& FindAlgorithm(const std::string& name)
{
    for (const AlgorithmRow& row : kAlgorithms)
    {
        if (row.name == name)
            return row;
    }
    throw host::Error(vyr::errInvalidArgument, "--algorithm " + name);
}

vyr::result_t HashFile(IHashCalculator& calculator, const std::string& path, vyr::Bytes& digest)
{
    os::File file;
    VYR_PASS_IF_FAILED(vyr::ResultFromOsError(file.Open(path, {.sequential = true})));
    VYR_PASS_IF_FAILED(calculator.Reset());

    vyr::Bytes block(kBlockSize);
    for (std::size_t count = block.size(); count == block.size();)
    {
        VYR_PASS_IF_FAILED(vyr::ResultFromOsError(file.Read(block.data(), block.size(), count)));
        VYR_PASS_IF_FAILED(calculator.Update({block.data(), count}));
    }

    std::uint32_t length = 0;
    VYR_PASS_IF_FAILED(calculator.GetDigestLength(length));
    digest.resize(length);
    return calculator.FinalizeDigest(digest);
}

/// The line that `sha256sum --check` reads: a leading backslash tells that the name holds escapes.
std::string ChecksumLine(const std::string& digest, const std::string& path)
{
    std::string name;
    for (const char character : path)
    {
        if (character == '\\' || character == '\n' || character == '\r')
            name += '\\';
        name += character == '\n' ? 'n' : character == '\r' ? 'r' : character;
    }
    return (name == path ? "" : "\\") + digest + "  " + name;
}

class HashCommand final : public Command
{
public:
    void Declare(Options& options) override
    {
        options.Text({"--algorithm", "NAME", "md5, sha1, sha224, sha256, sha384 or sha512", true}, algorithm_);
        options.List({"FILE", "", "The files to hash", true}, files_);
    }

    void Run(host::Host& host, Output& output) override
    {
        const Calculator calculator = FindAlgorithm(algorithm_).make(host);
        for (const std::string& file : files_)
        {
            vyr::Bytes bytes;
            const vyr::result_t code = HashFile(*calculator, file, bytes);
            const std::string digest(vyr::text::BytesToHexString(bytes));
            Report report(code);
            report.Add("file", file).Add("algorithm", algorithm_);
            if (vyr::FAILED(code))
                output.PrintFailure(report, file + ": " + host::DescribeResult(code));
            else
                output.Print(report.Add("digest", digest), ChecksumLine(digest, file));
        }
    }

    bool GivesVerdicts() const override { return false; }

private:
    std::string algorithm_;
    std::vector<std::string> files_;
};

} // namespace

std::unique_ptr<Command> MakeHashCommand()
{
    return std::make_unique<HashCommand>();
}

} // namespace cli
