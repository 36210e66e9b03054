// Keeps the signature state of a module on disk.
//
// The module believes a state without looking at the file, so it is the host that ties the two together: a state is
// handed back only while the files that it was reached from are the same ones, and untouched, and only to the build of
// the module that reached it, since another may judge the same file otherwise.
#pragma once

#include <vyr/vector.h>

#include <functional>
#include <string>
#include <vector>

namespace host {

/// Why no state may be kept under the name `path`, as a clause that follows the path in a message, or empty when it
/// may.
using FindNameProblem = std::function<std::string(const std::string& path)>;

class SignatureStateFile
{
public:
    /// Notes the identity, size and change time of each subject; construct it before any of them is opened. `build`
    /// names the builds that reach the state (Host::GetBuild), and a state saved under other builds is not loaded.
    /// Throws Error when `path` is a subject, which saving would destroy, or `findNameProblem` refuses it. An empty
    /// subject stands for none.
    SignatureStateFile(std::string path, std::vector<std::string> subjects, FindNameProblem findNameProblem = {},
                       vyr::ByteRange build = {});

    /// Call it once the subjects are open. Empty when the file is missing or unreadable, when a subject has changed, or
    /// when the state was saved under other builds or before states named their builds.
    vyr::Bytes Load() const;
    /// Stores nothing when a subject has changed since construction. When one changed so shortly before it that a
    /// later write might keep its change time, an empty file takes the state's place. A save that fails, or a run that
    /// ends during one, leaves the earlier state whole. Replaces the file that `path` leads to and keeps the links on
    /// the way, where the kernel lets this user open that file for writing through them. Throws Error, also when `path`
    /// has come to lead to a subject or to a name that `findNameProblem` refuses.
    void Save(vyr::ByteRange state) const;

private:
    vyr::Bytes MakeStamp() const;
    bool ChangesOfSubjectsShow() const;
    void Refuse(const std::string& reached) const;

    const std::string path_;
    const std::vector<std::string> subjects_;
    const FindNameProblem findNameProblem_;
    const vyr::Bytes build_;
    /// When the stamp was taken, by the clock that stamps changes of files.
    const std::uint64_t stampedAt_;
    const vyr::Bytes stamp_;
};

/// Whether two paths name one file: the same device and inode, or for files that do not exist the same path.
bool IsSameFile(const std::string& first, const std::string& second);

} // namespace host
