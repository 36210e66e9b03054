// Keeps the signature state of a module on disk.
//
// The module believes a state without looking at the file, so it is the host that ties the two together: a state is
// handed back only while the files that it was reached from are the same ones, and untouched.
#pragma once

#include <vyr/vector.h>

#include <string>
#include <vector>

namespace host {

class SignatureStateFile
{
public:
    /// Notes the identity, size and change time of each subject; construct it before any of them is opened.
    SignatureStateFile(std::string path, std::vector<std::string> subjects);

    /// Call it once the subjects are open. Empty when the file is missing or unreadable, or a subject has changed.
    vyr::Bytes Load() const;
    /// Stores nothing when a subject has changed since construction. Throws Error.
    void Save(vyr::ByteRange state) const;

private:
    vyr::Bytes MakeStamp() const;

    const std::string path_;
    const std::vector<std::string> subjects_;
    const vyr::Bytes stamp_;
};

} // namespace host
