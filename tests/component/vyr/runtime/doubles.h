// A host's tracer, allocator and locator that show what the framework asks of them.
#pragma once

#include <vyr/framework.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace vyr::doubles {

struct IFirst : IObject
{
    static constexpr iid_t kIid = 0x11;
};

struct IFirst2 : IFirst
{
    static constexpr iid_t kIid = 0x12;
};

struct ISecond : IObject
{
    static constexpr iid_t kIid = 0x21;
};

struct IThird : IObject
{
    static constexpr iid_t kIid = 0x31;
};

// Adds nothing to Implements, so tests can make an object from a bare list of interfaces.
template <class... Interfaces>
class Plain : public Implements<Interfaces...>
{};

// Release returns the count that remains, which is the count before the AddRef. The result holds
// only while no other thread changes it.
template <class Pointer>
std::uint32_t References(const Pointer& object)
{
    object->AddRef();
    return object->Release();
}

/// Its buffers have exactly the size asked for and move with every enlargement.
class Tracer : public Implements<ITracer>
{
public:
    struct Request
    {
        std::uint32_t level;
        std::uint32_t size;
        bool operator==(const Request&) const = default;
    };

    result_t BeginRecord(TraceLevel level, char** record, std::uint32_t size) override
    {
        // Recorded before any decision, so refused requests and mere level queries are listed too.
        requests.push_back({static_cast<std::uint32_t>(level), size});
        // Without a place for the buffer the caller only asks whether the level is traced.
        if (!record)
            return errTraceLevelOk;
        // A non-null *record means an enlargement; a refusal leaves the caller's buffer valid and
        // unchanged.
        if (*record && refusedEnlargements > 0)
        {
            --refusedEnlargements;
            return errOutOfMemory;
        }

        std::vector<char> moved(size);
        // A first request copies nothing and gets zeros. Going from 512 to 1024 copies 512
        // characters and leaves the rest zero.
        std::copy_n(buffer_.data(), *record ? std::min<size_t>(size, buffer_.size()) : 0, moved.data());
        // The old storage is freed on return, so a caller that keeps its old pointer instead of
        // reading *record uses freed memory.
        buffer_.swap(moved);
        *record = lendsBuffer ? buffer_.data() : nullptr;
        return answer;
    }

    result_t CommitRecord(char* buffer, std::uint32_t length) override
    {
        lines.emplace_back(buffer, length);
        return sOK;
    }

    /// The last line without its name, place and function.
    std::string Message() const { return lines.back().substr(lines.back().rfind('\t') + 1); }

    result_t answer = sOK;
    bool lendsBuffer = true;
    int refusedEnlargements = 0;
    std::vector<Request> requests;
    std::vector<std::string> lines;

private:
    std::vector<char> buffer_;
};

class Allocator : public Implements<IAllocator>
{
public:
    void* Alloc(size_t size) noexcept override
    {
        if (exhausted)
            return nullptr;
        ++blocks;
        return std::malloc(size);
    }

    // Always refuses, which leaves the old block valid and still counted.
    void* Realloc(void*, size_t) noexcept override { return nullptr; }

    void Free(void* block) noexcept override
    {
        --blocks;
        std::free(block);
    }

    bool exhausted = false;
    int blocks = 0;
};

class Locator : public Implements<IServiceLocator>
{
public:
    // Logs the question even if it is refused, and ignores the service key. A refusal leaves `out`
    // untouched.
    result_t GetInterface(iid_t iid, std::uint32_t, void** out) override
    {
        asked.push_back(iid);
        const auto service = services_.find(iid);
        if (service == services_.end())
            return refusal;
        // The pointer is stored with its own reference whatever `answer` says, so a test can let
        // the host fail and still hand out an object.
        service->second->QueryInterface(iid, out);
        return answer;
    }

    // The map and the returned pointer each hold a reference, so a new service starts with two. A
    // second offer of the same interface replaces the first.
    template <class I, class T = Plain<I>>
    intrusive_ptr<T> Offer()
    {
        const auto service = MakeObject<T>();
        services_[I::kIid] = static_cast<I*>(service.get());
        return service;
    }

    result_t answer = sOK;
    result_t refusal = errNotReady;
    std::vector<iid_t> asked;

private:
    std::map<iid_t, intrusive_ptr<IObject>> services_;
};

} // namespace vyr::doubles
