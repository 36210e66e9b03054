// The limit of one thread for a file: read it in windows and hash every byte with SHA-256, nothing else. A verdict on
// a large file costs at least this on any machine, so bench/run gives its times against it.
//
//     FILE   prints the file's SHA-256 digest
#include <openssl/evp.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

/// Small enough to stay in a core's cache between the read and the hash: of the sizes from 8 KiB to 1 MiB, 64 KiB
/// was the fastest here, and a window of 1 MiB took 40 % longer.
constexpr std::size_t kWindowSize = 64 << 10;

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fputs("usage: bench_read_and_hash FILE\n", stderr);
        return 2;
    }
    const int file = open(argv[1], O_RDONLY | O_CLOEXEC);
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (file < 0 || !context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
    {
        std::perror(argv[1]);
        return 2;
    }

    std::vector<unsigned char> window(kWindowSize);
    ssize_t count = 0;
    while ((count = read(file, window.data(), window.size())) > 0)
        EVP_DigestUpdate(context.get(), window.data(), static_cast<std::size_t>(count));
    close(file);
    if (count < 0)
    {
        std::perror(argv[1]);
        return 2;
    }

    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_DigestFinal_ex(context.get(), digest, &size);
    for (unsigned int i = 0; i < size; ++i)
        std::printf("%02x", digest[i]);
    std::printf("  %s\n", argv[1]);
    return 0;
}
