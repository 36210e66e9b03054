/*
 * Loads the module's library, provides it with basic services and creates its objects. The
 * constructor has to load the library, resolve the two exports and fill the locator before
 * CreateObject can work, because each creation passes that locator to the module. GetBuild
 * identifies the code that is running, from both the module's image and the program's.
 */
#include <host/basic_services.h>
#include <host/file_problem.h>
#include <host/host.h>
#include <os/filesystem.h>
#include <vyr/format.h>
#include <vyr/native_file.h>
#include <vyr/range.h>

#include <openssl/evp.h>

#include <array>

namespace host {
namespace {

/// How the module's trace begins the reason why it could not load the cryptographic library.
constexpr std::string_view kCryptoLibraryFailure = "Quenta-loader: ";
constexpr const char* kCryptoLibraryAdvice =
    "Install the library there, with libcrypto 3, or name its folder in a quenta.config beside the module";

template <class Function>
Function* FindExport(const os::Library& library, const char* name)
{
    // The caller's template argument has to match the function's real signature, as the cast
    // cannot check it.
    void* const address = library.Find(name);
    if (!address)
        throw Error(vyr::errSymbolNotFound, name);
    return reinterpret_cast<Function*>(address);
}

/// The build identity of the image that holds `address`, else the SHA-256 digest of its file, after a byte that tells
/// the two apart.
void AppendBuild(const void* address, vyr::Bytes& build)
{
    enum class Kind : std::uint8_t
    {
        BuildIdentity = 1,
        FileDigest = 2,
    };
    os::ModuleInfo image;
    Check(vyr::ResultFromOsError(os::FindModule(address, image)), "cannot locate a loaded image");
    // The identity is preferred because it is at hand, while a digest means reading the whole
    // image file.
    if (!image.buildId.empty())
    {
        build.push_back(static_cast<std::uint8_t>(Kind::BuildIdentity));
        // The length goes in front of the bytes, so that two builds appended in a row have one
        // reading only. An identity of 20 bytes becomes 01, 14 00 00 00 and the 20 bytes: 25 in
        // all.
        vyr::AppendLe<std::uint32_t>(build, static_cast<std::uint32_t>(image.buildId.size()));
        build.insert(build.end(), image.buildId.begin(), image.buildId.end());
        return;
    }
    std::vector<std::uint8_t> content;
    CheckPath(vyr::ResultFromOsError(os::ReadWholeFile(image.path, content)), image.path);
    std::array<std::uint8_t, EVP_MAX_MD_SIZE> digest{};
    unsigned int size = 0;
    if (!EVP_Digest(content.data(), content.size(), digest.data(), &size, EVP_sha256(), nullptr))
        throw Error(vyr::errNotSupported, "cannot take a digest of " + image.path);
    build.push_back(static_cast<std::uint8_t>(Kind::FileDigest));
    vyr::AppendLe<std::uint32_t>(build, size);
    // The buffer has room for the longest digest of the library; SHA-256 fills 32 bytes of it, and
    // just those are appended.
    build.insert(build.end(), digest.begin(), digest.begin() + size);
}

} // namespace

std::string DefaultModulePath()
{
    os::ModuleInfo program;
    // Any address inside the program's image would do; this function's own is one.
    Check(vyr::ResultFromOsError(os::FindModule(reinterpret_cast<void*>(&DefaultModulePath), program)),
          "cannot locate the program");
    // For a program at /opt/app/bin/tool this gives /opt/app/bin/../lib/libvyr_crypto.so, so the
    // two folders can be moved together.
    return program.path.substr(0, program.path.rfind('/')) + "/../lib/libvyr_crypto.so";
}

Host::Host(const std::string& modulePath)
{
    std::string reason;
    // The loader's own reason is the better subject when there is one; otherwise the path at least
    // tells what was being loaded.
    if (const os::Error error = library_.Load(modulePath, &reason); error != os::Error::None)
        throw Error(vyr::ResultFromOsError(error), reason.empty() ? modulePath : reason);
    create_ = FindExport<vyr::CreateObjectFunction>(library_, vyr::kCreateObjectExport);
    canUnload_ = FindExport<vyr::CanUnloadModuleFunction>(library_, vyr::kCanUnloadModuleExport);

    locator_->Register<vyr::IAllocator>(CreateAllocator());
    locator_->Register<vyr::ITracer>(tracer_);
    locator_->Register<vyr::IEnvironment>(CreateEnvironment());
    locator_->Register<crypto::current_time_provider::ICurrentTimeProvider>(clock_);
}

Host::~Host()
{
    // Registered services can be objects of the module, such as the HTTP cache. They have to be
    // released first, or they would still count as live in the question below.
    locator_->Clear();
    // A live object still needs the module's code.
    if (!CanUnloadModule())
        library_.Abandon();
}

vyr::Bytes Host::GetBuild() const
{
    vyr::Bytes build;
    // The address of an export leads to the module's image, and that of a function in this file to
    // the image that holds the host. The order is part of the result.
    AppendBuild(reinterpret_cast<const void*>(create_), build);
    AppendBuild(reinterpret_cast<const void*>(&DefaultModulePath), build);
    return build;
}

vyr::intrusive_ptr<vyr::IObject> Host::CreateObject(vyr::clsid_t classId, void* settings,
                                                    storage::IDataStorage* dataStorage) const
{
    const vyr::CreationContext context{.locator = locator_.get(), .settings = settings, .dataStorage = dataStorage};
    vyr::intrusive_ptr<vyr::IObject> object;
    tracer_->StartRecording();
    const vyr::result_t code = create_(classId, &context, object.put());
    // Stopped before the code is looked at, so that neither throw below leaves the recording on.
    const std::string traced = tracer_->StopRecording();
    // The code alone would not tell that a library is missing, so the traced reason goes into the
    // message with the advice. Other failures are reported by Check with the class identifier.
    if (vyr::FAILED(code) && traced.starts_with(kCryptoLibraryFailure))
        throw Error(code, "the module cannot start: " + traced + ". " + kCryptoLibraryAdvice, Error::kWhole);
    Check(code, vyr::Format("cannot create an object of class ", vyr::text::format_hex8(classId)).c_str());
    return object;
}

} // namespace host
