// The frame of the qel core library: its results, its initialisation and the ownership of its objects.
//
// No function of the interface throws. Negative results are failures; what is wrong with a signature is never one of
// them but a QelVerificationFlag. Outputs are written only on success. Unless a function says otherwise it refuses to
// work while the library is not initialised.
#pragma once

#include <crypto/asn1/der/asnd/qel_memory.h>
#include <crypto/asn1/der/byte_span.h>

#include <memory>

namespace crypto::qel {

using asn1::der::ByteSpan;

enum QelResult : std::int32_t
{
    qelOk = 0,
    qelSignatureNotFound = 1,
    qelIncompleteSignature = 2,
    qelErrNotInitialized = -1,
    qelErrInvalidState = -2,
    qelErrInvalidArgument = -3,
    qelErrInvalidFormat = -4,
    qelErrNotImplemented = -5,
    qelErrInvalidValue = -6,
    qelErrBadAlloc = -7,
    qelErrUnknown = -8,
    qelErrNotEnough = -9,
    qelErrAlreadyExists = -10,
    qelErrNotFound = -11,
    qelErrCryptoLib = -12,
    qelErrInvalidSignature = -13,
    qelErrInvalidSize = -14,
    qelErrSigningFailed = -15,
    qelErrCallbackRead = -16,
    qelErrUntrusted = -17,
    qelErrNotMatched = -18,
    qelErrRdbAbsent = -19,
    qelErrRdbAlreadyExists = -20,
    /// A field reader of the revocation formats handed a destination not aligned to its width. The readers here take
    /// typed destinations, which are always aligned, so no operation returns it; it has no printed name.
    qelErrMisalignedField = -21,
};

// The functions that are declared extern "C" are the library's flat interface: a caller may declare them in C, as
// their signatures stand, and link the library without its headers.

// Initialisations are counted. Ending the last one frees nothing: objects stay valid and work again after the next.
extern "C" QelResult QelInitializeLibrary() noexcept;
extern "C" QelResult QelUninitializeLibrary() noexcept;
/// 1 while the library is initialised, else 0.
extern "C" std::int32_t QelIsLibraryInitialized() noexcept;

/// The counters of the library, its initialisations and the references of shared objects, change only through these:
/// each is one atomic read-modify-write with a full barrier, so a counter may be shared by threads.
extern "C" std::int32_t QelAtomicLoad(std::int32_t* counter) noexcept;
extern "C" std::int32_t QelAtomicIncrement(std::int32_t* counter) noexcept;
extern "C" std::int32_t QelAtomicDecrement(std::int32_t* counter) noexcept;
std::uint32_t QelAtomicLoad(std::uint32_t* counter) noexcept;
std::uint32_t QelAtomicIncrement(std::uint32_t* counter) noexcept;
std::uint32_t QelAtomicDecrement(std::uint32_t* counter) noexcept;

/// The version text of the GOST implementation, constant. None of the three needs initialisation.
extern "C" QelResult QelGetGostLibraryVersionString(const char** text) noexcept;
/// What QelGetGostLibraryVersionString gives: qelErrInvalidArgument for a null `text`.
extern "C" QelResult QelGostGetLibraryVersion(const char** text) noexcept;
/// The text itself.
extern "C" const char* QelGetGostVersion() noexcept;

/// Copies up to `size` bytes of the content from `offset` on. No bytes mean its end, a negative result a failure.
using QelReadCallback = QelResult (*)(void* context, std::uint64_t offset, std::uint8_t* buffer, std::uint32_t size,
                                      std::uint32_t* bytesRead) noexcept;

/// The base of the library's objects, which live in its own memory.
struct QelObject
{
    static void* operator new(std::size_t size) { return QelAllocator<std::byte>().allocate(size); }
    static void operator delete(void* object) noexcept { QelFree(object); }
};

class QelSharedObject;

/// What a shared object's first field points to: its two counting operations, which the table of each kind follows
/// with the kind's own operations. Every operation takes the object first.
struct QelSharedObjectTable
{
    std::uint32_t (*addRef)(QelSharedObject* object) noexcept;
    /// Frees the object with its last reference.
    std::uint32_t (*release)(QelSharedObject* object) noexcept;
};

/// The base of the immutable objects that verifiers share, also across threads. It starts with one reference.
class QelSharedObject : public QelObject
{
public:
    QelSharedObject(const QelSharedObject&) = delete;
    QelSharedObject& operator=(const QelSharedObject&) = delete;

    std::uint32_t AddRef() noexcept { return table_->addRef(this); }
    std::uint32_t Release() noexcept { return table_->release(this); }
    const QelSharedObjectTable& Table() const noexcept { return *table_; }

private:
    static std::uint32_t CountUp(QelSharedObject* object) noexcept { return QelAtomicIncrement(&object->references_); }

    template <class T>
    static std::uint32_t CountDown(QelSharedObject* object) noexcept
    {
        const std::uint32_t remaining = QelAtomicDecrement(&object->references_);
        if (remaining == 0)
            delete static_cast<T*>(object);
        return remaining;
    }

protected:
    explicit QelSharedObject(const QelSharedObjectTable& table) noexcept : table_(&table) {}
    ~QelSharedObject() = default;

    /// The counting operations of the final kind T.
    template <class T>
    static constexpr QelSharedObjectTable kCounting = {CountUp, CountDown<T>};

private:
    const QelSharedObjectTable* table_;
    std::uint32_t references_ = 1;
};

struct QelVerifier;
struct QelRevocationDb;
struct QelRevocationDbContainer;

struct QelDeleter
{
    void operator()(QelVerifier* verifier) const noexcept;
    void operator()(QelRevocationDb* database) const noexcept;
    void operator()(QelRevocationDbContainer* container) const noexcept;
};

/// Owns an opaque object of the library.
template <class T>
using QelHandle = std::unique_ptr<T, QelDeleter>;

} // namespace crypto::qel
