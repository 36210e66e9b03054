/*
 * Replaces files in a folder with delivered ones and lets delegates refuse the change. The new and
 * old files are first copied to a scratch folder, and the new ones are then renamed into place.
 * The files and the delegates' consent are each held by an object whose destructor undoes its
 * part, so an early return needs no clean-up of its own. UpdateFiles installs before the delegates
 * verify, whereas UpdateStorage has them verify the staged copies first. Once the files are kept,
 * the delegates handle the update and nothing is rolled back.
 */
#include <host/data_storage.h>
#include <host/updater.h>
#include <os/filesystem.h>
#include <vyr/guid.h>
#include <vyr/native_file.h>
#include <vyr/text/encoding.h>
#include <vyr/trace.h>

#include <filesystem>

namespace host {
namespace {

using vyr::ResultFromOsError;
using vyr::text::ToUtf16;

/// Returns when the copy is on the medium, so that a rename can never expose half of it.
vyr::result_t CopyFile(const std::string& from, const std::string& to)
{
    std::vector<std::uint8_t> content;
    os::File copy;
    VYR_PASS_IF_FAILED(ResultFromOsError(os::ReadWholeFile(from, content)));
    VYR_PASS_IF_FAILED(ResultFromOsError(copy.Open(to, {os::Access::Write, os::Creation::CreateNew})));
    VYR_PASS_IF_FAILED(ResultFromOsError(copy.Write(content.data(), content.size())));
    VYR_PASS_IF_FAILED(ResultFromOsError(copy.Flush()));
    return ResultFromOsError(copy.Close());
}

/// The new and the old files of one update, in a scratch folder inside the target: a rename stays on one file system.
/// Its end puts the old files back, unless the update is kept.
class FileReplacement
{
public:
    // folder_ ends with a separator so that names can be appended directly: "base" becomes
    // "base/", and an empty folder means the current one.
    explicit FileReplacement(const std::string& folder) : folder_(folder.empty() ? "./" : folder + '/') {}
    // A copy would put back and remove the same files a second time.
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    ~FileReplacement()
    {
        // A backup that could not be put back is the only copy left.
        std::error_code ignored;
        // After Keep() there is nothing to restore, so only the scratch folder goes. scratch_ is
        // still empty if Stage failed before naming it.
        if (Restore() && !scratch_.empty())
            std::filesystem::remove_all(scratch_, ignored);
    }

    // Only copies are made here and the target's own files stay as they are, so a failure leaves
    // just the scratch folder to remove.
    vyr::result_t Stage(const std::vector<Delivery>& deliveries)
    {
        vyr::Guid guid;
        VYR_PASS_IF_FAILED(vyr::GenerateGuid(guid));
        scratch_ = folder_ + "update~" + vyr::text::ToUtf8(vyr::GuidToString(guid)).c_str();
        VYR_PASS_IF_FAILED(ResultFromOsError(os::MakeDirectories(NewFolder())));
        VYR_PASS_IF_FAILED(ResultFromOsError(os::MakeDirectories(OldFolder())));

        for (const Delivery& delivery : deliveries)
        {
            if (!IsItemName(delivery.name))
                return vyr::errInvalidPathName;
            VYR_PASS_IF_FAILED(CopyFile(delivery.source, NewFolder() + delivery.name));
            const vyr::result_t saved = CopyFile(folder_ + delivery.name, OldFolder() + delivery.name);
            // A missing old file is no failure. The item is then new to the folder, and existed =
            // false makes Restore delete it instead of looking for a backup.
            if (vyr::FAILED(saved) && saved != vyr::errFileNotFound)
                return saved;
            files_.push_back({delivery.name, vyr::SUCCEEDED(saved)});
        }
        return vyr::sOK;
    }

    vyr::result_t Install()
    {
        for (File& file : files_)
        {
            // Files are marked one by one: if the third of five renames fails, two are marked, and
            // Restore undoes just those two.
            VYR_PASS_IF_FAILED(ResultFromOsError(os::RenameFile(NewFolder() + file.name, folder_ + file.name)));
            file.installed = true;
        }
        return vyr::sOK;
    }

    void Keep() noexcept { files_.clear(); }
    std::string NewFolder() const { return scratch_ + "/new/"; }

private:
    struct File
    {
        std::string name;
        bool existed = false;
        bool installed = false;
    };

    std::string OldFolder() const { return scratch_ + "/old/"; }

    bool Restore() const
    {
        bool restored = true;
        for (const File& file : files_)
        {
            // A file that was not installed is still the old one and is left alone. Only a failed
            // rename makes the result false, since a file that is new to the folder has no backup
            // to lose.
            if (file.installed && file.existed)
                restored &= os::RenameFile(OldFolder() + file.name, folder_ + file.name) == os::Error::None;
            else if (file.installed)
                os::RemoveFile(folder_ + file.name);
        }
        return restored;
    }

    std::string folder_;
    std::string scratch_;
    std::vector<File> files_;
};

/// The delegates that have agreed to an update. Its end rolls them back, unless the update is handled.
template <class Delegate>
class VerifiedDelegates
{
public:
    VerifiedDelegates() = default;
    VerifiedDelegates(const VerifiedDelegates&) = delete;
    VerifiedDelegates& operator=(const VerifiedDelegates&) = delete;

    ~VerifiedDelegates()
    {
        for (Delegate* delegate : verified_)
            delegate->RollbackUpdate();
    }

    template <class... Update>
    vyr::result_t Verify(const std::vector<Delegate*>& delegates, const Update&... update)
    {
        // With the room reserved, push_back cannot throw after a delegate has agreed, which would
        // leave that delegate out of the rollback.
        verified_.reserve(delegates.size());
        for (Delegate* delegate : delegates)
        {
            // A delegate that refuses is not listed. If B refuses among A, B and C, then C is not
            // asked and only A is rolled back.
            VYR_PASS_IF_FAILED(delegate->VerifyUpdate(update...));
            verified_.push_back(delegate);
        }
        return vyr::sOK;
    }

    /// There is no way back from here, so a failure does not stop the others; the first one is returned.
    vyr::result_t Handle()
    {
        vyr::result_t result = vyr::sOK;
        // The exchange empties verified_ before the first call, so the destructor rolls back none
        // of them, even if one fails to handle the update.
        for (Delegate* delegate : std::exchange(verified_, {}))
        {
            const vyr::result_t handled = delegate->HandleUpdate();
            if (vyr::FAILED(handled) && vyr::SUCCEEDED(result))
                result = handled;
        }
        return result;
    }

private:
    // The delegates are borrowed from the caller and must live until the update function returns.
    std::vector<Delegate*> verified_;
};

} // namespace

vyr::result_t UpdateFiles(const std::vector<updater::IUpdateDelegate*>& delegates, vyr::u16string_view category,
                          const std::string& folder, const std::vector<Delivery>& deliveries)
{
    vyr::vector_t<updater::UpdateCategory> categories(1);
    categories.front().categoryName = category;
    for (const Delivery& delivery : deliveries)
        categories.front().files.push_back({ToUtf16(delivery.name), ToUtf16(delivery.source)});

    // Destructors run in reverse order, so on a refusal the delegates roll back while the new
    // files are still in place, and the old files return after that.
    FileReplacement files(folder);
    VerifiedDelegates<updater::IUpdateDelegate> verified;
    VYR_PASS_IF_FAILED(files.Stage(deliveries));
    VYR_PASS_IF_FAILED(files.Install());
    VYR_PASS_IF_FAILED(verified.Verify(delegates, categories));
    files.Keep();
    return verified.Handle();
}

vyr::result_t UpdateStorage(const std::vector<updater::IStorageUpdateDelegate*>& delegates, const std::string& folder,
                            const std::vector<Delivery>& deliveries)
{
    updater::StorageUpdateInfo info{ToUtf16(folder), {}};
    for (const Delivery& delivery : deliveries)
        info.items.push_back({ToUtf16(delivery.name)});

    FileReplacement files(folder);
    VerifiedDelegates<updater::IStorageUpdateDelegate> verified;
    VYR_PASS_IF_FAILED(files.Stage(deliveries));
    // The delegates see the staged items through a storage over the scratch folder. This has to
    // come before Install, which moves those files away.
    VYR_PASS_IF_FAILED(verified.Verify(delegates, CreateFolderStorage(files.NewFolder()).get(), info));
    VYR_PASS_IF_FAILED(files.Install());
    // From here on, a failure of Handle is returned to the caller but the new files stay.
    files.Keep();
    return verified.Handle();
}

} // namespace host
