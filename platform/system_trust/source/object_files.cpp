/*
 * Finds files and extracts the encoded objects in them. A path is first turned into a list of
 * regular files; each file is then read whole and split into its PEM blocks, or kept as one
 * object. Nothing here checks what kind of object the bytes hold, which is left to the decoding
 * step.
 */
#include "object_files.h"

#include <openssl/pem.h>
#include <os/filesystem.h>

#include <climits>

namespace system_trust {

namespace {

// The BIO reads the caller's bytes in place, so they must outlive it. The size must fit an int,
// which ReadEncodedObjects checks beforehand.
std::vector<Bytes> ReadPemBlocks(const Bytes& text)
{
    const Owned<BIO, BIO_free> input(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
    Require(input != nullptr, kErrorOutOfMemory);

    std::vector<Bytes> blocks;
    char* label = nullptr;
    char* headers = nullptr;
    uint8_t* content = nullptr;
    long size = 0;
    // Stops at the first block that cannot be read, be it the end of the text or a malformed
    // block, and keeps those before it.
    while (PEM_read_bio(input.get(), &label, &headers, &content, &size) == 1)
    {
        OPENSSL_free(label);
        OPENSSL_free(headers);
        const OwnedMemory<uint8_t> owner(content);
        blocks.emplace_back(content, content + size);
    }
    return blocks;
}

} // namespace

bool IsFolder(const std::string& path)
{
    os::FileInfo info;
    return os::Inspect(path, info) == os::Error::None && info.kind == os::FileKind::Directory;
}

std::vector<std::string> ListFiles(const std::string& path)
{
    os::FileInfo info;
    Require(os::Inspect(path, info));
    if (info.kind != os::FileKind::Directory)
        return {path};

    std::vector<os::DirectoryEntry> entries;
    Require(os::ListDirectory(path, entries));
    std::vector<std::string> files;
    for (const os::DirectoryEntry& entry : entries)
    {
        std::string file = path + (path.ends_with('/') ? "" : "/") + entry.name;
        // An entry that cannot be inspected is skipped, whereas a failure on the given path itself
        // throws.
        if (os::Inspect(file, info) == os::Error::None && info.kind == os::FileKind::Regular)
            files.push_back(std::move(file));
    }
    return files;
}

std::vector<Bytes> ReadEncodedObjects(const std::string& file)
{
    Bytes content;
    Require(os::ReadWholeFile(file, content));
    if (content.empty() || content.size() > INT_MAX)
        return {};

    // PEM text inside a field of a DER object is not an object of the file.
    const bool isDer =
        content.size() > 1 && content[0] == (V_ASN1_CONSTRUCTED | V_ASN1_SEQUENCE) && content[1] > INT8_MAX;
    // The byte 0x30 is also the character '0', so the second byte decides. In 30 82 it is above
    // 127, a long-form length and no ASCII character, and the search for PEM is skipped.
    std::vector<Bytes> objects = isDer ? std::vector<Bytes>() : ReadPemBlocks(content);
    if (objects.empty())
        objects.push_back(std::move(content));
    return objects;
}

} // namespace system_trust
