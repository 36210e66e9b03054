/*
 * Tests the object model: reference counts, interface queries, owning pointers, creation and its
 * failures, the module's entry point and the caching service locator. The fixture supplies a host
 * locator that offers a tracer, and most tests derive their expectations from the references these
 * doubles hold. After each test the module's object count must allow unloading, so a single leaked
 * reference fails the test that caused it. Derived fixtures add a creation context or a caching
 * locator over the same host.
 */
#include "doubles.h"

#include <crypto_internal/caching_service_locator.h>
#include <vyr/flags.h>
#include <vyr/module_entry.h>
#include <vyr/object_holders.h>
#include <vyr/singleton.h>

#include <gmock/gmock.h>

#include <cstring>
#include <thread>
#include <utility>

namespace vyr {
namespace {

using namespace doubles;
using testing::ElementsAre;
using testing::EndsWith;
using testing::HasSubstr;
using testing::StartsWith;
using testing::ThrowsMessage;

/// Every test must leave no object behind.
class Objects : public testing::Test
{
protected:
    void TearDown() override
    {
        // The fixture's own objects count as well, so both pointers have to go before the module
        // is asked.
        tracer.reset();
        host.reset();
        EXPECT_EQ(detail::ModuleCanUnload(), sOK);
    }

    // Must stay ahead of `tracer`, whose initializer calls it.
    intrusive_ptr<Locator> host = MakeObject<Locator>();
    intrusive_ptr<Tracer> tracer = host->Offer<ITracer, Tracer>();
};

// Adds an interface to a class that is already complete, so queries must reach both the added and
// the inherited ones.
class Extended : public Extends<Plain<IFirst, IFirst2, ISecond>, IThird>
{};

/// Needs the host's IThird.
class Dependent : public Implements<IFirst, ISecond>
{
public:
    // Throws when the host has no IThird, which gives the tests a creation that fails inside a
    // constructor. The second constructor does the same for objects made through the module's
    // entry point.
    explicit Dependent(IServiceLocator* locator) : service_(GetInterface<IThird>(locator)) {}
    explicit Dependent(const ObjectCreationArgs& args) : service_(args.GetInterface<IThird>()) {}

private:
    intrusive_ptr<IThird> service_;
};

class Finished : public Implements<IFirst>
{
public:
    explicit Finished(result_t outcome) : outcome_(outcome) {}

protected:
    // The query takes a reference to the object under construction and drops it again. It works
    // only if that does not bring the count to zero and destroy the object.
    result_t FinalConstruct() { return TryQueryInterface<IFirst>(this) ? outcome_ : errUnexpected; }

private:
    result_t outcome_;
};

TEST_F(Objects, EveryInterfaceIsFoundAtItsOwnAddressAndSharesOneCount)
{
    const auto object = MakeObject<Extended>();
    EXPECT_EQ(References(object), 1u);

    const auto third = query_interface_cast<IThird>(object);
    const auto second = query_interface_cast<ISecond>(third);
    EXPECT_EQ(third.get(), static_cast<IThird*>(object.get()));
    EXPECT_EQ(second.get(), static_cast<ISecond*>(object.get()));
    EXPECT_EQ(TryQueryInterface<IFirst2>(second).get(), static_cast<IFirst2*>(object.get()));
    // Asking for IObject gives the address of the first interface whichever interface is asked, so
    // these pointers can be compared for identity.
    EXPECT_EQ(TryQueryInterface<IObject>(third).get(), static_cast<IFirst*>(object.get()));
    // `object`, `third` and `second` each hold one; the temporaries above have released theirs.
    EXPECT_EQ(References(second), 3u);
}

TEST_F(Objects, AnUnknownInterfaceChangesNothing)
{
    const auto object = MakeObject<Plain<IFirst>>();
    // Any non-null value serves as a mark that shows whether the failed query wrote to it.
    void* out = this;
    EXPECT_EQ(object->QueryInterface(ISecond::kIid, &out), errInterfaceNotSupported);
    EXPECT_EQ(out, this);
    EXPECT_FALSE(TryQueryInterface<ISecond>(object));
    EXPECT_THAT([&] { query_interface_cast<ISecond>(object); },
                ThrowsMessage<BadQueryInterfaceException>(
                    HasSubstr("Can't query interface. Properties:\nvyr.iid=0x00000021\n")));
    EXPECT_EQ(References(object), 1u);

    const intrusive_ptr<IFirst> none;
    // A null source is passed on as null by the cast, whereas QueryInterfaceOrThrow treats it as
    // an error.
    EXPECT_FALSE(query_interface_cast<ISecond>(none));
    EXPECT_THROW(QueryInterfaceOrThrow<ISecond>(none), BadQueryInterfaceException);
}

TEST_F(Objects, TheOwningPointerBalancesEveryTransfer)
{
    auto first = MakeObject<Extended>();
    intrusive_ptr<ISecond> copy = first;
    // The temporary adds a reference and the move takes it over, so the count rises by one and not
    // by two.
    intrusive_ptr<ISecond> moved = intrusive_ptr<Extended>(first);
    EXPECT_EQ(References(first), 3u);

    // The reference that `copy` held is released, which takes the count from 3 to 2.
    copy = std::move(moved);
    EXPECT_EQ(References(first), 2u);
    EXPECT_EQ(QueryInterface(first, copy.put()), sOK);
    // put() gave up the old reference before the query stored a new one; otherwise the count would
    // be 3.
    EXPECT_EQ(References(first), 2u);

    first.reset();
    const intrusive_ptr<ISecond>& same = copy;
    // `copy` is the last owner here. Releasing before adding would destroy the object during its
    // assignment to itself.
    copy = same;
    const std::uint32_t alive = ModuleObjectCounter::Count();
    // After detach() the caller owns the reference and has to release it by hand.
    EXPECT_EQ(copy.detach()->Release(), 0u);
    EXPECT_EQ(ModuleObjectCounter::Count(), alive - 1);
}

TEST_F(Objects, TheModuleCountGivesTheCountThatEachChangeMade)
{
    // A counter part of its own, as the components' objects that are not made by MakeObject carry one.
    struct Counted : ModuleObjectCounter
    {};
    const std::uint32_t before = ModuleObjectCounter::Count();
    EXPECT_EQ(ModuleObjectCounter::Increment(), before + 1);
    {
        const Counted counted;
        EXPECT_EQ(ModuleObjectCounter::Count(), before + 2);
    }
    EXPECT_EQ(ModuleObjectCounter::Decrement(), before);
    EXPECT_EQ(ModuleObjectCounter::Count(), before);
}

/// Keeps the host's allocator, and fails its construction after that when asked to.
class Buffered : public Implements<IFirst>
{
public:
    Buffered(IAllocator* allocator, bool fail) : Implements(allocator)
    {
        // The base has taken its reference to the allocator by now, so unwinding has to give it
        // back.
        if (fail)
            throw std::runtime_error("refused");
    }
};

TEST_F(Objects, HoldersReleaseWhatTheyKeepAlsoWhenACreationFails)
{
    const auto object = MakeObject<Plain<IFirst>>();
    {
        const detail::ObjectHolder<IFirst> holder{object, tracer.get()};
        EXPECT_EQ(References(object), 2u);
        // The host's map, the fixture and the holder.
        EXPECT_EQ(References(tracer), 3u);
    }
    EXPECT_EQ(References(object), 1u);
    EXPECT_EQ(References(tracer), 2u);

    const auto allocator = MakeObject<doubles::Allocator>();
    {
        const auto buffered = MakeObject<Buffered>(allocator.get(), false);
        EXPECT_EQ(buffered->GetAllocator().get(), allocator.get());
        EXPECT_EQ(References(allocator), 2u);
    }
    EXPECT_EQ(References(allocator), 1u);
    EXPECT_THROW(MakeObject<Buffered>(allocator.get(), true), std::runtime_error);
    // The failed creation returned both the object's reference to the allocator and its memory
    // without running the destructor of Buffered.
    EXPECT_EQ(References(allocator), 1u);
}

TEST_F(Objects, AnObjectStartsWithNullWordsAndTheProcessHeapWhateverItsStorageHeld)
{
    using Final = detail::FinalObject<Plain<IFirst>>;
    alignas(Final) std::byte storage[sizeof(Final)];
    // A word that the constructor forgets to set would keep this pattern instead of null.
    std::memset(storage, 0xA5, sizeof(storage));
    Final* const object = ::new (storage) Final();
    EXPECT_EQ(object->GetWords(), detail::ObjectBase::Words(nullptr, nullptr));
    EXPECT_FALSE(object->GetAllocator().has_allocator());
    // The storage is on the stack, so the object is ended by hand and not deleted.
    object->~Final();
}

TEST_F(Objects, TheFinalStepSeesAWholeObjectAndCanFailItsCreation)
{
    // sFalse is a success code, so the creation goes through.
    EXPECT_EQ(References(MakeObject<Finished>(sFalse)), 1u);
    EXPECT_THAT([] { MakeObject<Finished>(errLocked); },
                testing::Throws<SystemException>(testing::Property(&SystemException::GetResult, errLocked)));
}

TEST_F(Objects, ThreadsShareAnObjectAndASingleton)
{
    // Static because the local class cannot use an automatic variable of the function. It is set
    // to 0 below so that a repeated run starts afresh.
    static std::atomic<int> attempts;
    struct Factory
    {
        Factory()
        {
            if (++attempts == 1)
                throw std::bad_alloc();
        }
        int ready = 1;
    };
    attempts = 0;
    Singleton<Factory> factory;
    // A failed construction must leave the singleton empty, so that the next Get() tries again.
    EXPECT_THROW(factory.Get(), std::bad_alloc);

    std::vector<std::jthread> threads;
    auto object = MakeObject<Extended>();
    for (int thread = 0; thread < 4; ++thread)
    {
        // Each thread owns a reference through its copy of `object`, but `factory` is only
        // referred to and has to outlive the threads.
        threads.emplace_back([object, &factory] {
            for (int round = 0; round < 1000; ++round)
                EXPECT_TRUE(factory.Get().ready && TryQueryInterface<IThird>(object));
        });
    }
    // The test gives up its reference while the threads may still run, so the last of them can be
    // the one that destroys the object.
    object.reset();
    // Destroying a jthread joins it.
    threads.clear();
    // One failed attempt and one success, however many threads asked at the same time.
    EXPECT_EQ(attempts, 2);
}

TEST_F(Objects, TheModuleNeverLooksEmptyWhileObjectsPassBetweenThreads)
{
    // Two threads take turns: each makes an object before it ends the one the other made, so one always lives.
    constexpr int kTurns = 20000;
    const std::uint32_t before = ModuleObjectCounter::Count();
    // The raw pointer carries one reference, which passes from turn to turn and is released at the
    // end.
    Extended* handed = MakeObject<Extended>().detach();
    std::atomic<int> turn = 0;
    const auto takeTurns = [&](int first) {
        for (int mine = first; mine < kTurns; mine += 2)
        {
            while (turn != mine)
                std::this_thread::yield();
            // The new object is made before the exchange, and the old one is released after it.
            // The count therefore goes from before + 1 to before + 2 and back, never down to
            // `before`.
            std::exchange(handed, MakeObject<Extended>().detach())->Release();
            // Written last: this store publishes `handed` to the other thread, which reads the
            // plain pointer only after it has seen its turn.
            turn = mine + 1;
        }
    };

    std::atomic<bool> done = false;
    int emptyLooks = 0;
    {
        const std::jthread watcher([&] {
            while (!done)
                emptyLooks += ModuleObjectCounter::Count() <= before;
        });
        std::vector<std::jthread> turners;
        turners.emplace_back(takeTurns, 0);
        turners.emplace_back(takeTurns, 1);
        // Joins both turners, so the watcher looks on until the last exchange is over.
        turners.clear();
        // The watcher is joined at the end of the block and would never finish without this. After
        // the join its plain counter can be read.
        done = true;
    }
    EXPECT_EQ(emptyLooks, 0);
    EXPECT_EQ(ModuleObjectCounter::Count(), before + 1);
    handed->Release();
    EXPECT_EQ(ModuleObjectCounter::Count(), before);
}

TEST_F(Objects, ARefusedServiceCarriesTheHostsCode)
{
    EXPECT_THAT([&] { GetInterface<IThird>(host.get()); },
                ThrowsMessage<GetInterfaceException>(HasSubstr("Can't get interface. Properties:\nvyr.iid=0x00000031\n"
                                                               "vyr.serviceKey=0x00000000\nvyr.result=0x80000063\n")));

    const auto service = host->Offer<IThird>();
    // A success other than sOK still delivers the service.
    host->answer = sFalse;
    EXPECT_EQ(GetInterface<IThird>(host.get()), service);

    // The host stores a pointer and fails all the same.
    host->answer = errLocked;
    // The failure code outweighs the pointer that was stored.
    EXPECT_THROW(GetInterface<IThird>(host.get()), GetInterfaceException);
    EXPECT_FALSE(GetOptionalInterface<IThird>(host.get()));
    EXPECT_FALSE(GetTracerNoThrow(host.get()));
    // The host's map and `service` remain, so the pointers stored by the failing calls were
    // released as well.
    EXPECT_EQ(References(service), 2u);
}

TEST_F(Objects, AFailedCreationInsideTheModuleIsTracedAndNamesItsInterface)
{
    // The extra parentheses keep the comma between the template arguments from splitting the
    // macro's argument. The class identifier reported is 0x21, that of the requested ISecond.
    EXPECT_THAT(([&] { CreateInstance<Dependent, ISecond>(host.get()); }),
                ThrowsMessage<CreateInstanceException>(
                    HasSubstr("Can't create object. Properties:\nvyr.clsid=0x00000021\nvyr.result=0x80000063\n")));
    EXPECT_THAT(tracer->lines, ElementsAre(StartsWith("Exception during object construction:  component/vyr/")));
}

class ModuleEntry : public Objects
{
protected:
    static constexpr clsid_t kClassId = 7;

    // Calls the entry point with a table of one class, whose factory needs the host's IThird. A
    // start-up failure can be passed in as if the module had recorded it on loading.
    result_t Create(clsid_t classId, const std::exception_ptr& startUpFailure = nullptr)
    {
        const ClassFactory factory = [](const ObjectCreationArgs& args) {
            return MakeObject<Dependent, IObject>(args);
        };
        return detail::ModuleCreateObject({{kClassId, factory}}, startUpFailure, classId, &context, &out);
    }

    CreationContext context{host.get()};
    // A known non-null value, so that a write to `out` on failure would show.
    IObject* const untouched = host.get();
    IObject* out = untouched;
};

TEST_F(ModuleEntry, OnlyASuccessWritesTheObject)
{
    // The exception from the constructor does not cross the entry point but becomes the host's own
    // code.
    EXPECT_EQ(Create(kClassId), errNotReady);
    EXPECT_EQ(out, untouched);
    EXPECT_THAT(tracer->lines, ElementsAre(HasSubstr("Can't get interface")));

    host->Offer<IThird>();
    ASSERT_EQ(Create(kClassId), sOK);
    // A count of 0 shows that the caller received the one and only reference.
    EXPECT_EQ(out->Release(), 0u);
}

TEST_F(ModuleEntry, AnObjectProviderAloneIsAskedEvenWhenItHasNothing)
{
    struct Provider : Implements<IObjectProvider>
    {
        void* GetInterface(iid_t iid, std::uint32_t) override
        {
            // detach() hands the reference to the caller, so nothing is released here.
            return iid == IThird::kIid ? MakeObject<Plain<IThird>, IThird>().detach() : nullptr;
        }
    };
    const auto provider = MakeObject<Provider>();
    // A plain pointer without a reference, so `provider` has to outlive the use of the context.
    context.objectProvider = provider.get();

    ASSERT_EQ(Create(kClassId), sOK);
    out->Release();
    // The provider answers null for a tracer, and the host is not asked in its place although it
    // has one.
    EXPECT_FALSE(ObjectCreationArgs(context).GetTracer());
    EXPECT_TRUE(host->asked.empty());
}

TEST_F(ModuleEntry, AFailedStartUpFailsEveryCreation)
{
    // The first action's exception is returned instead of thrown, and it keeps the second from
    // running.
    const std::exception_ptr failure = detail::RunStartUpActions(
        {[] { throw std::length_error("no library"); }, [] { ADD_FAILURE() << "ran after a failure"; }});
    // With the service present, a failure below can only come from the start-up.
    host->Offer<IThird>();

    EXPECT_EQ(Create(kClassId, failure), errInvalidSize);
    // Class 0 is not in the table, yet the start-up failure is what the caller gets.
    EXPECT_EQ(Create(0, failure), errInvalidSize);
    EXPECT_EQ(out, untouched);
    EXPECT_THAT(tracer->lines, ElementsAre("no library", "no library"));
}

class CachingLocator : public Objects
{
protected:
    CachingLocator() { host->Offer<IAllocator, Allocator>(); }

    // IFirst is required at creation, ISecond may be missing, and IThird is listed as one to pass
    // on to the host without a trace.
    intrusive_ptr<IServiceLocator> Create()
    {
        using Cached = crypto::ExtendedServiceProvider<IServiceLocator, IFirst, optional_iface<ISecond>>;
        using Caching = crypto::CachingServiceLocator<Cached, InterfaceList<IThird>>;
        return CreateInstance<Caching, IServiceLocator>(host.get());
    }
};

TEST_F(CachingLocator, AsksOnceInOrderAndThenAnswersAlone)
{
    // The required IFirst is not on offer yet, so the creation fails with the host's refusal.
    EXPECT_THAT([&] { Create(); }, ThrowsMessage<CreateInstanceException>(HasSubstr("vyr.result=0x80000063")));

    const auto service = host->Offer<IFirst>();
    host->asked.clear();
    const auto caching = Create();
    // Replaces the host's service after it was cached; the next request must still get the first
    // one, whatever its service key.
    host->Offer<IFirst>();
    EXPECT_EQ(GetInterface<IFirst>(caching.get(), 5), service);
    EXPECT_EQ(GetInterface<IServiceLocator>(caching.get()), host);
    // The two requests above added no question, so they were answered from the cache.
    EXPECT_THAT(host->asked, ElementsAre(IAllocator::kIid, ITracer::kIid, IFirst::kIid, ISecond::kIid));

    void* out = this;
    // Held services are reached through GetInterface and are not interfaces of the locator itself.
    // Unlike a plain object, it sets `out` to null on failure.
    EXPECT_EQ(caching->QueryInterface(IFirst::kIid, &out), errInterfaceNotSupported);
    EXPECT_EQ(out, nullptr);
}

TEST_F(CachingLocator, PassesOnWhatItDoesNotHold)
{
    host->Offer<IFirst>();
    const auto caching = Create();
    // Offered too late to be cached, so a request for it has to be passed on to the host.
    const auto late = host->Offer<ISecond>();
    const auto forwarded = host->Offer<IThird>();

    EXPECT_EQ(GetInterface<IThird>(caching.get()), forwarded);
    EXPECT_EQ(GetInterface<ISecond>(caching.get(), 0x1F), late);
    intrusive_ptr<IFirst2> unlisted;
    EXPECT_EQ(TryGetInterface(caching.get(), unlisted.put()), errNotReady);

    // Only two of the three requests are traced: the optional one at level 800 and the unlisted
    // one at 700.
    EXPECT_THAT(tracer->requests, ElementsAre(Tracer::Request{800, 512}, Tracer::Request{700, 512}));
    EXPECT_THAT(tracer->lines,
                ElementsAre(EndsWith("::GetInterface\tOptional interface (iid=0x21, serviceKey=0x1f) not cached."),
                            EndsWith("\tUnexpected interface (iid=0x12,  serviceKey=0x0) not cached! "
                                     "Error Code: 0x8000004c")));
}

enum class Access : std::uint16_t
{
    Read = 0x1,
    Write = 0x2,
};
VYR_DECLARE_FLAGS(AccessFlags, Access);

TEST(FlagWord, KeepsBitsWithoutAName)
{
    // Bit 0x8000 has no name in Access. Setting Write gives 0x8003 and clearing Read then leaves
    // 0x8002, with the unnamed bit intact.
    AccessFlags flags(0x8001);
    EXPECT_TRUE(flags.HasAny(Access::Read | Access::Write));
    EXPECT_FALSE(flags.HasAll(Access::Read | Access::Write));
    EXPECT_EQ(Format(flags.Set(Access::Write).Set(Access::Read, false)), "0x8002");
}

} // namespace
} // namespace vyr
