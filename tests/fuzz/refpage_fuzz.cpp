// Properties of the reference page's text functions that hold for every text.
#include "fuzz_property.h"
#include "refpage_text.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Looks at the space character alone, not tabs or line ends. The empty test comes first because
// front and back need at least one character.
bool unspaced_ends(const std::string& s) {
    return s.empty() || (s.front() != ' ' && s.back() != ' ');
}

void check_digest(const std::string& formatted) {
    const std::string digest = refpage::doc_digest(formatted);
    // A digest longer than the text fails here too, since compare stops at the end of the text.
    require(formatted.compare(0, digest.size(), digest) == 0, "the digest is a prefix of the text");
    require(digest.size() <= 256, "the digest is at most 256 bytes");
    require(digest.find(". ") == std::string::npos, "the digest holds no \". \"");
}

void check_trim(const std::string& text) {
    const std::string trimmed = refpage::str::trim(text);
    require(unspaced_ends(trimmed), "trim leaves no space at either end");
    // A text of spaces alone may trim to nothing, and find places an empty string at 0, so that
    // case passes.
    require(text.find(trimmed) != std::string::npos, "trim gives a substring");
    require(refpage::str::trim(trimmed) == trimmed, "trimming twice changes nothing");
}

void check_split(const std::string& text, char separator) {
    const auto pieces = refpage::str::split(text, separator);
    for (const auto& piece : pieces)
        require(piece.find(separator) == std::string::npos, "no piece holds the separator");
    std::size_t expected = 0;
    // An empty text must give no pieces. "a,b," has two separators and ends in one, so 2 + 1 - 1
    // gives two pieces.
    if (!text.empty())
        expected = static_cast<std::size_t>(std::count(text.begin(), text.end(), separator)) + 1 -
                   (text.back() == separator ? 1 : 0);
    require(pieces.size() == expected, "one piece more than separators, none after a last one");
}

void check_format(const std::string& text) {
    const std::string formatted = refpage::doc_format(text);
    require(unspaced_ends(formatted), "the markup pass leaves no space at either end");
    require(refpage::str::join(refpage::str::split(text, ' '), ' ') == refpage::str::trim(text),
            "joining the words again gives the trimmed text");
    if (text.find_first_of("@#[&") == std::string::npos)
        require(formatted == refpage::str::trim(text), "a text without markup only loses its outer spaces");
    check_digest(formatted);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    check_trim(text);
    check_format(text);
    // The raw text goes in as well, so the digest's limits must hold without the markup pass
    // before it.
    check_digest(text);
    // The first byte is the separator and the rest the text, so the fuzzer picks both: ",a,b"
    // splits "a,b" at the comma.
    if (!text.empty())
        check_split(text.substr(1), text.front());
    return 0;
}
