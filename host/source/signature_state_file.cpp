#include <host/error.h>
#include <host/file_problem.h>
#include <host/signature_state_file.h>
#include <os/file.h>
#include <os/filesystem.h>
#include <vyr/native_file.h>

namespace host {

SignatureStateFile::SignatureStateFile(std::string path, std::vector<std::string> subjects)
    : path_(std::move(path)), subjects_(std::move(subjects)), stamp_(MakeStamp())
{}

vyr::Bytes SignatureStateFile::Load() const
{
    std::vector<std::uint8_t> content;
    if (os::ReadWholeFile(path_, content) != os::Error::None || MakeStamp() != stamp_)
        return {};
    const vyr::ByteRange stored(content);
    return stored.starts_with(stamp_) ? vyr::ToBytes(stored.subspan(stamp_.size())) : vyr::Bytes();
}

void SignatureStateFile::Save(vyr::ByteRange state) const
{
    if (MakeStamp() != stamp_)
        return;

    // A write that is cut short does no harm: the module refuses an incomplete state.
    vyr::Bytes content = stamp_;
    content.append(state);
    os::File file;
    CheckPath(vyr::ResultFromOsError(file.Open(
                  path_, {.access = os::Access::Write, .creation = os::Creation::CreateOrTruncate, .ownerOnly = true})),
              path_);
    CheckPath(vyr::ResultFromOsError(file.Write(content.data(), content.size())), path_);
}

vyr::Bytes SignatureStateFile::MakeStamp() const
{
    vyr::Bytes stamp;
    for (const std::string& subject : subjects_)
    {
        os::FileInfo info;
        if (os::Inspect(subject, info) != os::Error::None)
            info = {};
        for (const std::uint64_t value : {info.identity.device, info.identity.inode, info.size, info.changeTime})
            vyr::AppendLe<std::uint64_t>(stamp, value);
    }
    return stamp;
}

} // namespace host
