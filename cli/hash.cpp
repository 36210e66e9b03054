// vyrcheck hash: the digest of each file.
#include "command.h"

#include <crypto/hash/hash_calculator.h>
#include <crypto/qel/hasher.h>
#include <host/file_problem.h>
#include <vyr/format.h>
#include <vyr/native_file.h>
#include <vyr/trace.h>
#include <vyr/vector.h>

namespace cli {
namespace {

using namespace crypto::hash;
using namespace crypto::qel;

/// Computes the digest of the file at a path.
using FileHasher = std::function<vyr::result_t(const std::string& path, vyr::Bytes& digest)>;

/// Large enough to make the reads few, small enough to stay in the processor's cache until it is hashed.
constexpr std::size_t kBlockSize = 64 * 1024;

/// `hasher` is an IHashCalculator or an IQelHasher.
template <class Hasher>
vyr::result_t HashFile(Hasher& hasher, const std::string& path, vyr::MutableByteRange digest)
{
    // The file is opened before the hasher is touched, so a path that cannot be opened costs no
    // hashing. One hasher serves file after file, and a read that fails halfway leaves it with
    // part of a file, so Reset must come before the first Update or those bytes would enter the
    // next digest.
    os::File file;
    VYR_PASS_IF_FAILED(vyr::ResultFromOsError(file.Open(path, {.sequential = true})));
    VYR_PASS_IF_FAILED(hasher.Reset());

    vyr::WindowBytes block(kBlockSize);
    // A block that comes back full means there may be more, and a short one ends the loop. A file
    // of 100000 bytes takes reads of 65536 and 34464; one of exactly 65536 takes a second read of
    // 0 bytes, and an empty file a single read of 0, so Update must accept an empty range.
    for (std::size_t count = block.size(); count == block.size();)
    {
        VYR_PASS_IF_FAILED(vyr::ResultFromOsError(file.Read(block.data(), block.size(), count)));
        VYR_PASS_IF_FAILED(hasher.Update({block.data(), count}));
    }
    return hasher.FinalizeDigest(digest);
}

// The lambda holds its own reference to the hasher, which keeps it alive after the maker returns.
// Copies of the function share that one hasher, so two calls must not overlap.
template <class Hasher>
FileHasher ToFileHasher(vyr::intrusive_ptr<Hasher> hasher, std::uint32_t digestLength)
{
    return [=](const std::string& path, vyr::Bytes& digest) {
        // HashFile writes into a range and cannot grow it, so the buffer gets its full length
        // first. It keeps that length when hashing fails, so a caller must go by the result code
        // and not by whether the digest is empty.
        digest.resize(digestLength);
        return HashFile(*hasher, path, digest);
    };
}

// The algorithm is a template argument and not a parameter, so that each instance has the one
// signature that a row of kAlgorithms can point to.
template <HashAlgorithm Algorithm>
FileHasher MakeCalculator(host::Host& host)
{
    vyr::intrusive_ptr<IHashCalculator> calculator;
    std::uint32_t length = 0;
    const auto factory = host.Create<IHashCalculatorFactory>(kHashCalculatorFactoryClassId);
    host::Check(factory->CreateCalculator(Algorithm, calculator.put()), "cannot create a calculator");
    host::Check(calculator->GetDigestLength(length), "cannot use a calculator");
    return ToFileHasher(calculator, length);
}

// The counterpart of MakeCalculator for the other hasher interface, which gives its digest length
// as the return value, so there is no second result to check.
template <QelHashAlgorithm Algorithm>
FileHasher MakeGostHasher(host::Host& host)
{
    vyr::intrusive_ptr<IQelHasher> hasher;
    const auto factory = host.Create<IQelHasherFactory>(kQelHasherFactoryClassId);
    host::Check(factory->CreateHasher(Algorithm, hasher), "cannot create a hasher");
    return ToFileHasher(hasher, hasher->GetDigestLength());
}

struct AlgorithmRow
{
    std::string_view name;
    FileHasher (*make)(host::Host&);
};

// The rows hold functions and not hashers, so only the algorithm that was asked for is created. A
// new row also needs its name in the help text in HashCommand::Declare, which is written out by
// hand.
constexpr AlgorithmRow kAlgorithms[] = {
    {"md5", &MakeCalculator<HashAlgorithm::Md5>},       {"sha1", &MakeCalculator<HashAlgorithm::Sha1>},
    {"sha224", &MakeCalculator<HashAlgorithm::Sha224>}, {"sha256", &MakeCalculator<HashAlgorithm::Sha256>},
    {"sha384", &MakeCalculator<HashAlgorithm::Sha384>}, {"sha512", &MakeCalculator<HashAlgorithm::Sha512>},
    {"gost256", &MakeGostHasher<qelGost3411_2012_256>}, {"gost512", &MakeGostHasher<qelGost3411_2012_512>},
};

// The comparison is exact, so "SHA256" is refused. The reference stays valid because the table has
// static storage.
const AlgorithmRow& FindAlgorithm(const std::string& name)
{
    for (const AlgorithmRow& row : kAlgorithms)
    {
        if (row.name == name)
            return row;
    }
    std::vector<std::string> names;
    for (const AlgorithmRow& row : kAlgorithms)
        names.emplace_back(row.name);
    throw host::Error(vyr::errInvalidArgument, "--algorithm " + name + ": not one of " + ListChoices(names),
                      host::Error::kWhole);
}

/// The line that `sha256sum --check` reads: a leading backslash tells that the name holds escapes. Other control
/// bytes stay as they are, so that a reader of the line gets back the exact name.
std::string ChecksumLine(const std::string& digest, const std::string& path)
{
    std::string name;
    for (const char character : path)
    {
        // The backslash is put before the character, and the next statement adds what follows it:
        // a line feed becomes \n, a carriage return \r, and a backslash is doubled.
        if (character == '\\' || character == '\n' || character == '\r')
            name += '\\';
        name += character == '\n' ? 'n' : character == '\r' ? 'r' : character;
    }
    // The name differs from the path only if something was escaped, so the comparison decides on
    // the leading backslash: a\b gives \DIGEST, two spaces and a\\b, while a plain name stays
    // without one.
    return (name == path ? "" : "\\") + digest + "  " + name;
}

class HashCommand final : public Command
{
public:
    void Declare(Options& options) override
    {
        options.Text({"--algorithm", "NAME", "md5, sha1, sha224, sha256, sha384, sha512, gost256 or gost512", true},
                     algorithm_);
        options.List({"FILE", "", "The files to hash", true}, files_);
    }

    void Run(host::Host& host, Output& output) override
    {
        // Done once, before the loop, so a wrong algorithm name ends the run before any file is
        // read.
        const FileHasher hashFile = FindAlgorithm(algorithm_).make(host);
        for (const std::string& file : files_)
        {
            vyr::Bytes bytes;
            const vyr::result_t code = hashFile(file, bytes);
            const std::string digest(vyr::text::BytesToHexString(bytes));
            Report report(code);
            report.Add("file", file).Add("algorithm", algorithm_);
            // A file that fails does not stop the others. PrintFailure sets the exit status to an
            // error, and Print leaves the status alone, so a later success does not hide it.
            if (vyr::FAILED(code))
                output.PrintFailure(report, host::DescribePathFailure(file, code));
            else
                output.Print(report.Add("digest", digest), ChecksumLine(digest, file));
        }
    }

    // Keeps a "trusted" member out of the report that Run in main.cpp prints when the whole
    // command fails.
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
