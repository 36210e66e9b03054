#include "configuration.h"

#include "object_files.h"

#include <os/clock.h>
#include <os/filesystem.h>
#include <system_trust/settings.h>

namespace system_trust {

namespace {

struct Current
{
    std::mutex mutex;
    std::shared_ptr<const Configuration> configuration = std::make_shared<Configuration>();
};

/// Never destroyed: at exit OpenSSL may be gone already, and threads of the module may still run.
Current& GetCurrent()
{
    static Current* const current = new Current;
    return *current;
}

/// Remembers the path that it is working on, to name it when loading fails.
class Loader
{
public:
    const std::string& Path() const { return path_; }

    std::shared_ptr<const Configuration> Load(const Settings& settings)
    {
        auto configuration = std::make_shared<Configuration>();
        configuration->roots = LoadObjects<Certificate>(settings.roots);
        configuration->vendorRoots = LoadObjects<Certificate>(settings.vendorRoots);
        configuration->crls = LoadCrls(settings.crls);
        for (const std::string& path : settings.catalogs)
            configuration->catalogs.AddFiles(ListFiles(Visit(path)));
        if (!settings.storesFolder.empty())
        {
            configuration->storesFolder = Visit(settings.storesFolder);
            Require(IsFolder(configuration->storesFolder), kErrorFileNotFound);
        }
        configuration->fixedTime = settings.currentTime;
        return configuration;
    }

private:
    /// The absolute form, which keeps its meaning when the current directory changes.
    std::string Visit(const std::string& path)
    {
        path_ = path;
        Require(!path.empty());
        std::string absolute;
        Require(os::MakeAbsolute(path, absolute));
        return absolute;
    }

    /// Calls `take` with the objects of each file; a file named itself must hold one that `take` takes.
    template <class Take>
    void LoadEach(const std::vector<std::string>& paths, Take take)
    {
        for (const std::string& path : paths)
        {
            for (const std::string& file : ListFiles(Visit(path)))
                Require(take(ReadEncodedObjects(file)) || IsFolder(path), kErrorBadEncoding);
        }
    }

    template <class T>
    std::vector<std::shared_ptr<const T>> LoadObjects(const std::vector<std::string>& paths)
    {
        std::vector<std::shared_ptr<const T>> all;
        LoadEach(paths, [&](std::vector<Bytes> encoded) {
            const auto objects = DecodeObjects<T>(std::move(encoded));
            all.insert(all.end(), objects.begin(), objects.end());
            return !objects.empty();
        });
        return all;
    }

    /// A list given in several files, or several times in one, is read once.
    std::vector<std::shared_ptr<const Crl>> LoadCrls(const std::vector<std::string>& paths)
    {
        DistinctCrls distinct;
        LoadEach(paths, [&](std::vector<Bytes> encoded) {
            bool taken = false;
            for (Bytes& der : encoded)
                taken = distinct.Add(std::move(der)) || taken;
            return taken;
        });
        return distinct.Take();
    }

    std::string path_;
};

} // namespace

FileTime Configuration::TimeOrNow(const FileTime* time) const
{
    constexpr int64_t kNanosecondsPerSecond = 1'000'000'000;
    if (time)
        return *time;
    return fixedTime != 0 ? fixedTime : FileTimeFromUnixSeconds(os::SystemNanoseconds() / kNanosecondsPerSecond);
}

std::shared_ptr<const Configuration> CurrentConfiguration()
{
    Current& current = GetCurrent();
    const std::lock_guard lock(current.mutex);
    return current.configuration;
}

bool SystemTrustConfigure(const Settings* settings, std::string* failedPath)
{
    return Call([&] {
        Require(settings != nullptr);
        Loader loader;
        try
        {
            auto configuration = loader.Load(*settings);
            Current& current = GetCurrent();
            const std::lock_guard lock(current.mutex);
            current.configuration.swap(configuration);
            return true;
        }
        catch (const Failure&)
        {
            if (failedPath)
                *failedPath = loader.Path();
            throw;
        }
    });
}

} // namespace system_trust
