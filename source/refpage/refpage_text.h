// The reference page as text: the text operations, the markup pass, the digest rule, and the whole
// page of one class from its documentation items. No host and no file in here.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

// The package's own code, apart from the object layer it is compiled beside.
namespace refpage {

namespace str {

// The pieces between separators, untrimmed. An empty text gives none; a separator at the very end
// gives no empty last piece; two separators in a row give an empty piece between them.
inline std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find(separator, start);
        if (end == std::string::npos) {
            pieces.push_back(text.substr(start));
            break;
        }
        pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

// Without leading and trailing spaces (U+0020 only: tabs and other white space stay).
inline std::string trim(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Each piece followed by the separator, then trimmed of spaces.
inline std::string join(const std::vector<std::string>& pieces, char separator) {
    std::string joined;
    for (const auto& piece : pieces) {
        joined += piece;
        joined += separator;
    }
    return trim(joined);
}

}  // namespace str

// The markup pass over a description or author text: "@name" becomes <at>name</at>, "#name"
// <m>name</m>, "[name]" <o>name</o> and a lone "&" "&amp;"; nothing else is escaped. Leading and
// trailing spaces go, inner spacing stays.
inline std::string doc_format(const std::string& text) {
    std::vector<std::string> words = str::split(text, ' ');
    for (auto& word : words) {
        if (word.empty())
            continue;
        if (word.front() == '@')
            word = "<at>" + word.substr(1) + "</at>";
        else if (word.front() == '#')
            word = "<m>" + word.substr(1) + "</m>";
        else if (word.size() >= 2 && word.front() == '[' && word.back() == ']')
            word = "<o>" + word.substr(1, word.size() - 2) + "</o>";
        else if (word == "&")
            word = "&amp;";
    }
    return str::join(words, ' ');
}

// The first sentence of a formatted description, without its full stop, looked for in its first
// 256 bytes: the text before the first ". ", else before the first '.', else all of those bytes.
inline std::string doc_digest(const std::string& formatted_description) {
    constexpr std::size_t digest_window = 256;
    const std::string window = formatted_description.substr(0, digest_window);
    if (const std::size_t stop = window.find(". "); stop != std::string::npos)
        return window.substr(0, stop);
    return window.substr(0, window.find('.'));
}

struct argument_entry {
    std::string name;
    std::string type_name;  // may be empty
    bool required = false;
    std::string description;  // as declared
};

// Who may send a message: a patch, or only the host itself (the page leaves those out).
enum class sent_by { patch, host_only };

struct method_entry {
    std::string name;  // as registered
    sent_by sender = sent_by::patch;
    std::string description;
};

struct attribute_entry {
    std::string name;
    std::string datatype;  // "long", "symbol"
    bool writable = true;
    std::string description;
};

// What one class declares for its page; every text as declared, before the markup pass.
struct page_items {
    std::string maxclassname;
    std::string description;
    std::vector<std::string> tags;  // the declared tags cut at every comma, untrimmed
    std::string author;
    std::vector<std::string> related;  // the declared related objects cut at every comma, untrimmed
    std::vector<argument_entry> arguments;
    std::vector<method_entry> methods;
    std::vector<attribute_entry> attributes;
};

namespace detail {

class page_builder {
public:
    // One line from its pieces, ended by a line feed.
    template <class... Pieces>
    void line(const Pieces&... pieces) {
        (text_.append(pieces), ...);
        text_ += '\n';
    }
    void empty_lines(int count) { text_.append(static_cast<std::size_t>(count), '\n'); }

    // An entry's digest and description lines.
    void described(const std::string& declared) {
        const std::string description = doc_format(declared);
        line("\t\t\t<digest>", doc_digest(description), "</digest>");
        line("\t\t\t<description>", description, "</description>");
    }

    std::string take() { return std::move(text_); }

private:
    std::string text_;
};

}  // namespace detail

// The whole page, every line ended by a line feed.
inline std::string page_text(const page_items& items) {
    detail::page_builder page;
    const std::string description = doc_format(items.description);

    page.line("<?xml version='1.0' encoding='utf-8' standalone='yes'?>");
    page.empty_lines(2);
    page.line("<!-- DO NOT EDIT THIS FILE ... YOU WILL LOSE YOUR WORK -->");
    page.empty_lines(2);
    // The category keeps each tag's own spacing: "a, b" gives "a,  b".
    std::string category;
    for (std::size_t i = 0; i < items.tags.size(); ++i)
        category += (i ? ", " : "") + items.tags[i];
    page.line("<c74object name='", items.maxclassname, "' category='", category, "'>");
    page.empty_lines(1);
    page.line("\t<digest>", doc_digest(description), "</digest>");
    page.line("\t<description>", description, "</description>");
    page.empty_lines(2);

    page.line("\t<!--METADATA-->");
    page.empty_lines(1);
    page.line("\t<metadatalist>");
    page.line("\t\t<metadata name='author'>", doc_format(items.author), "</metadata>");
    for (const auto& tag : items.tags)
        page.line("\t\t<metadata name='tag'>", str::trim(tag), "</metadata>");
    page.line("\t</metadatalist>");
    page.empty_lines(2);

    page.line("\t<!--ARGUMENTS-->");
    page.empty_lines(1);
    page.line("\t<objarglist>");
    page.empty_lines(1);
    for (const auto& argument : items.arguments) {
        const std::string type = argument.type_name.empty() ? "" : " type='" + argument.type_name + "'";
        page.line("\t\t<objarg name='", argument.name, "' optional='", argument.required ? "0" : "1", "'", type, ">");
        page.described(argument.description);
        page.line("\t\t</objarg>");
        page.empty_lines(1);
    }
    page.line("\t</objarglist>");
    page.empty_lines(2);

    page.line("\t<!--MESSAGES-->");
    page.empty_lines(1);
    page.line("\t<methodlist>");
    page.empty_lines(1);
    for (const auto& method : items.methods) {
        if (method.sender == sent_by::host_only)
            continue;
        page.line("\t\t<method name='", method.name, "'>");
        page.described(method.description);
        page.line("\t\t</method>");
        page.empty_lines(1);
    }
    page.line("\t</methodlist>");
    page.empty_lines(2);

    page.line("\t<!--ATTRIBUTES-->");
    page.empty_lines(1);
    page.line("\t<attributelist>");
    page.empty_lines(1);
    for (const auto& attribute : items.attributes) {
        page.line("\t\t<attribute name='", attribute.name, "' get='1' set='", attribute.writable ? "1" : "0",
                  "' type='", attribute.datatype, "' size='1' >");
        page.described(attribute.description);
        page.line("\t\t</attribute>");
        page.empty_lines(1);
    }
    page.line("\t</attributelist>");
    page.empty_lines(2);

    page.line("\t<!--RELATED-->");
    page.empty_lines(1);
    page.line("\t<seealsolist>");
    for (const auto& related : items.related)
        page.line("\t\t<seealso name='", str::trim(related), "' />");
    page.line("\t</seealsolist>");
    page.empty_lines(2);
    page.line("</c74object>");
    return page.take();
}

}  // namespace refpage
