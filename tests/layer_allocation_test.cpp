// The layer's common paths allocate nothing: every allocation of the program is counted, and a
// bang, an attribute set as a message, a buffer~ chosen by name and an attribute read, each made
// once beforehand, are made again between two readings of the count.
#include "host_fixture.h"
#include "standin/atoms.h"
#include "standin/buffers.h"
#include "standin/objects.h"
#include "standin/outlets.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<long> allocations{0};

// Out of line, so that the compiler does not take free for the partner of the new below.
[[gnu::noinline]] void release(void* p) { std::free(p); }

}  // namespace

void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }

namespace {

struct allocation_case {
    const char* box;
    const char* selector;
    standin::atom_list args;
};

void PrintTo(const allocation_case& c, std::ostream* os) { *os << c.box << " <- " << c.selector; }

class layer_allocations : public host_test, public testing::WithParamInterface<allocation_case> {};

TEST_P(layer_allocations, a_message_allocates_nothing_once_made_before) {
    standin::buffer_new("b", 1, 16);
    t_object* box = make(GetParam().box);
    // Cords lead nowhere: what goes downstream is not the layer's.
    standin::connect_raw(box, 0, [](t_symbol*, long, const t_atom*) {});
    t_symbol* const selector = gensym(GetParam().selector);
    standin::send(box, selector, GetParam().args);
    const long before = allocations.load();
    standin::send(box, selector, GetParam().args);
    EXPECT_EQ(allocations.load() - before, 0);
    EXPECT_THAT(console(), testing::IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    cases, layer_allocations,
    testing::Values(allocation_case{"tallyend @max 1000", "bang", {}},
                    allocation_case{"tallyend", "max", {standin::make_long(5)}},
                    allocation_case{"framepour @source b @numframes 16", "bang", {}},
                    allocation_case{"framepour", "set", {standin::make_sym("b")}},
                    allocation_case{"framepour", "numframes", {standin::make_long(8)}}));

TEST_F(layer_allocations, reading_an_attribute_allocates_nothing) {
    t_object* box = make("tallyend @max 7");
    t_atom value[4];
    ASSERT_EQ(standin::attr_get(box, "max", value, 4), 1);
    const long before = allocations.load();
    EXPECT_EQ(standin::attr_get(box, "max", value, 4), 1);
    EXPECT_EQ(allocations.load() - before, 0);
    EXPECT_EQ(value[0].w.l, 7);
}

}  // namespace
