// The Pd half's bulk conversions by every kernel this CPU runs, byte for byte against the plain
// loop: float atoms into Pd's atoms, and a Pd array's words into samples, over lengths that cross
// each kernel's blocks and lines, outputs at every offset in a line, and other atoms anywhere.
// The inputs are allocated at exactly their size, so a read past one is caught by the address
// sanitizer; what lies around an output must come back as it was.
#include "pd_atoms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

using maxpkg::pd::bridge_atom;
using maxpkg::simd::isa;

const std::size_t lengths[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 32767};

// Values whose narrowing rounds, overflows, underflows or keeps a sign or a NaN.
double value_at(std::size_t i) {
    const double values[] = {0.1, -2.5, 1e40, -1e40, 1e-46, -0.0, 3.4028235677973366e38,
                             std::numeric_limits<double>::quiet_NaN(), 16777217.0, 1.0 / 3};
    return values[i % std::size(values)] * static_cast<double>(i % 7 + 1);
}

// count atoms, floats but where other_at says; the padding after each type holds garbage, as
// nothing promises it is cleared.
std::vector<bridge_atom> atoms(std::size_t count, bool (*other_at)(std::size_t, std::size_t)) {
    std::vector<bridge_atom> out(count);
    std::fill_n(reinterpret_cast<unsigned char*>(out.data()), count * sizeof(bridge_atom), 0xab);
    for (std::size_t i = 0; i < count; ++i) {
        if (other_at(i, count)) {
            out[i].type = i % 2 ? maxpkg::pd::bridge_long : maxpkg::pd::bridge_symbol;
            out[i].w.l = static_cast<std::int64_t>(i);
        } else {
            out[i].type = maxpkg::pd::bridge_float;
            out[i].w.f = value_at(i);
        }
    }
    return out;
}

struct placement {
    const char* name;
    bool (*other_at)(std::size_t i, std::size_t count);
};

const placement placements[] = {
    {"all floats", [](std::size_t, std::size_t) { return false; }},
    {"other first", [](std::size_t i, std::size_t) { return i == 0; }},
    {"other last", [](std::size_t i, std::size_t count) { return i + 1 == count; }},
    {"other in the middle", [](std::size_t i, std::size_t count) { return i == count / 2; }},
    {"every seventh other", [](std::size_t i, std::size_t) { return i % 7 == 6; }},
};

constexpr unsigned char untouched = 0xcd;

// The first byte where got and expected differ, or their size.
std::size_t first_difference(const std::vector<unsigned char>& got, const std::vector<unsigned char>& expected) {
    return static_cast<std::size_t>(std::mismatch(got.begin(), got.end(), expected.begin()).first - got.begin());
}

// Room for count elements from any offset in a line, with a line before them and two after.
template <class T>
class surrounded {
public:
    explicit surrounded(std::size_t count)
        : bytes_(count * sizeof(T) + 4 * 64), memory_(bytes_ + 2 * 64, untouched) {}
    // Where element offset of a line is.
    T* at(std::size_t offset) { return reinterpret_cast<T*>(first_line() + 64) + offset; }
    // The bytes from the line before the elements on.
    std::vector<unsigned char> bytes() { return {first_line(), first_line() + bytes_}; }

private:
    unsigned char* first_line() {
        const auto address = reinterpret_cast<std::uintptr_t>(memory_.data());
        return memory_.data() + (64 - address % 64) % 64;
    }
    std::size_t bytes_;
    std::vector<unsigned char> memory_;
};

class pd_atoms_test : public testing::TestWithParam<isa> {
protected:
    void SetUp() override {
        if (!maxpkg::simd::runs(GetParam()))
            GTEST_SKIP() << maxpkg::simd::name_of(GetParam()) << " does not run here";
    }
};

TEST_P(pd_atoms_test, float_atoms_as_the_plain_loop_writes_them) {
    for (const placement& p : placements) {
        for (std::size_t count : lengths) {
            const std::vector<bridge_atom> in = atoms(count, p.other_at);
            for (std::size_t offset = 0; offset < 4; ++offset) {
                SCOPED_TRACE(std::string(p.name) + ", " + std::to_string(count) + " atoms, output at atom " +
                             std::to_string(offset) + " of a line");
                surrounded<t_atom> expected(count), got(count);
                const std::size_t plain = maxpkg::pd::floats_to_pd(isa::plain, in.data(), count, expected.at(offset));
                std::size_t first_other = 0;
                while (first_other < count && !p.other_at(first_other, count))
                    ++first_other;
                ASSERT_EQ(plain, first_other);
                for (std::size_t i = 0; i < plain; ++i) {
                    const t_atom& a = expected.at(offset)[i];
                    const auto narrowed = static_cast<t_float>(in[i].w.f);
                    ASSERT_EQ(a.a_type, A_FLOAT) << "atom " << i;
                    ASSERT_EQ(std::memcmp(&a.a_w.w_float, &narrowed, sizeof narrowed), 0) << "atom " << i;
                }
                ASSERT_EQ(maxpkg::pd::floats_to_pd(GetParam(), in.data(), count, got.at(offset)), plain);
                ASSERT_EQ(first_difference(got.bytes(), expected.bytes()), expected.bytes().size()) << "byte from the line before";
            }
        }
    }
}

TEST_P(pd_atoms_test, array_words_as_the_plain_loop_copies_them) {
    for (std::size_t count : lengths) {
        // Each float in the first half of its word, the second half garbage.
        std::vector<t_word> words(count);
        std::fill_n(reinterpret_cast<unsigned char*>(words.data()), count * sizeof(t_word), 0xab);
        for (std::size_t i = 0; i < count; ++i)
            words[i].w_float = static_cast<t_float>(value_at(i));
        for (std::size_t offset : {0, 1, 3, 8, 15}) {
            SCOPED_TRACE(std::to_string(count) + " words, output at float " + std::to_string(offset) + " of a line");
            surrounded<float> expected(count), got(count);
            maxpkg::pd::words_to_samples(isa::plain, words.data(), count, expected.at(offset));
            maxpkg::pd::words_to_samples(GetParam(), words.data(), count, got.at(offset));
            ASSERT_EQ(first_difference(got.bytes(), expected.bytes()), expected.bytes().size()) << "byte from the line before";
            for (std::size_t i = 0; i < count; ++i)
                ASSERT_EQ(std::memcmp(expected.at(offset) + i, &words[i].w_float, sizeof(float)), 0) << "float " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(kernels, pd_atoms_test, testing::Values(isa::plain, isa::sse2, isa::avx2, isa::avx512),
                         [](const testing::TestParamInfo<isa>& param) {
                             std::string name;
                             for (const char c : std::string(maxpkg::simd::name_of(param.param)))
                                 if (std::isalnum(static_cast<unsigned char>(c)))
                                     name += c;
                             return name;
                         });

}  // namespace
