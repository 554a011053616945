// The page writer's text: the text operations, the markup pass with the digest, and a whole page
// over the kinds of entries that neither external declares.
#include "refpage_text.h"

#include "host_fixture.h"

#include <string>
#include <vector>

namespace {

using refpage::doc_digest;
using refpage::doc_format;
namespace str = refpage::str;

struct split_case : named_case {
    std::string text;
    char separator;
    std::vector<std::string> pieces;
};

class split : public testing::TestWithParam<split_case> {};

TEST_P(split, cuts_at_every_separator_and_keeps_the_pieces_untrimmed) {
    const auto& c = GetParam();
    EXPECT_THAT(str::split(c.text, c.separator), testing::ElementsAreArray(c.pieces));
}

INSTANTIATE_TEST_SUITE_P(
    text, split,
    testing::Values(split_case{"empty_text_gives_no_piece", "", ',', {}},
                    split_case{"no_separator", "abc", ',', {"abc"}},
                    split_case{"two_separators_give_an_empty_piece", "a,,b", ',', {"a", "", "b"}},
                    split_case{"separator_at_the_end_gives_no_last_piece", "a, b,", ',', {"a", " b"}},
                    split_case{"lone_separator", ",", ',', {""}},
                    split_case{"leading_separator", ",a", ',', {"", "a"}},
                    split_case{"run_of_n_spaces_gives_n_minus_1_empty_words", "a   b", ' ', {"a", "", "", "b"}},
                    split_case{"declared_tags", "audio, sampling", ',', {"audio", " sampling"}}),
    case_name{});

TEST(trim, removes_only_leading_and_trailing_spaces) {
    EXPECT_EQ(str::trim(""), "");
    EXPECT_EQ(str::trim("   "), "");
    EXPECT_EQ(str::trim("  a  b  "), "a  b");
    EXPECT_EQ(str::trim("\ta\t"), "\ta\t");
}

TEST(join, puts_one_separator_between_pieces_and_trims) {
    EXPECT_EQ(str::join({}, ' '), "");
    EXPECT_EQ(str::join({"a", "", "b"}, ' '), "a  b");
    EXPECT_EQ(str::join({"", "a", ""}, ' '), "a");
}

struct format_case : named_case {
    std::string declared;
    std::string formatted;
    std::string digest;
};

class formatting : public testing::TestWithParam<format_case> {};

TEST_P(formatting, marks_up_words_and_takes_the_first_sentence_as_digest) {
    const auto& c = GetParam();
    const std::string formatted = doc_format(c.declared);
    EXPECT_EQ(formatted, c.formatted);
    EXPECT_EQ(doc_digest(formatted), c.digest);
}

const std::string long_text(300, 'x');

INSTANTIATE_TEST_SUITE_P(
    text, formatting,
    testing::Values(
        format_case{"plain_sentence", "Bang to step once.", "Bang to step once.", "Bang to step once"},
        format_case{"sentence_then_more", "The maximum number to count to. (n-1)", "The maximum number to count to. (n-1)",
                    "The maximum number to count to"},
        format_case{"full_stop_inside_a_number", "Gain of 1.5 for each step", "Gain of 1.5 for each step", "Gain of 1"},
        format_case{"no_full_stop", "Requested indices", "Requested indices", "Requested indices"},
        format_case{"empty", "", "", ""},
        format_case{"only_spaces", "   ", "", ""},
        format_case{"longer_than_256_bytes_without_full_stop", long_text, long_text, long_text.substr(0, 256)},
        format_case{"full_stop_after_256_bytes_is_not_seen", long_text + ". Then", long_text + ". Then",
                    long_text.substr(0, 256)},
        format_case{"leading_and_trailing_spaces_go_inner_spaces_stay", "  Two  spaces.  ", "Two  spaces.", "Two  spaces"},
        format_case{"at_word", "Set @max first.", "Set <at>max</at> first.", "Set <at>max</at> first"},
        format_case{"hash_word", "Send #bang now", "Send <m>bang</m> now", "Send <m>bang</m> now"},
        format_case{"bracketed_word", "An [optional] word", "An <o>optional</o> word", "An <o>optional</o> word"},
        format_case{"empty_brackets", "Nothing []", "Nothing <o></o>", "Nothing <o></o>"},
        format_case{"lone_bracket_is_kept", "[ and ]", "[ and ]", "[ and ]"},
        format_case{"lone_at_and_hash", "@ #", "<at></at> <m></m>", "<at></at> <m></m>"},
        format_case{"lone_ampersand", "this & that", "this &amp; that", "this &amp; that"},
        format_case{"ampersand_inside_a_word_and_markup_characters_pass", "R&D <b> 'q' on/off (n-1)",
                    "R&D <b> 'q' on/off (n-1)", "R&D <b> 'q' on/off (n-1)"}),
    case_name{});

TEST(page_text, writes_arguments_read_only_attributes_and_leaves_out_host_only_methods) {
    refpage::page_items items;
    items.maxclassname = "probe";
    items.description = "Probes. More.";
    items.tags = {"a", "  ", " b"};
    items.author = "@me & you";
    items.related = {" x", " "};
    items.arguments = {{"count", "int", true, "How many."}, {"name", "", false, ""}};
    items.methods = {{"int", refpage::sent_by::patch, "An integer."}, {"notify", refpage::sent_by::host_only, "Never listed."}};
    items.attributes = {{"level", "long", false, "Level #one here."}};
    EXPECT_EQ(refpage::page_text(items),
              "<?xml version='1.0' encoding='utf-8' standalone='yes'?>\n"
              "\n\n"
              "<!-- DO NOT EDIT THIS FILE ... YOU WILL LOSE YOUR WORK -->\n"
              "\n\n"
              "<c74object name='probe' category='a,   ,  b'>\n"
              "\n"
              "\t<digest>Probes</digest>\n"
              "\t<description>Probes. More.</description>\n"
              "\n\n"
              "\t<!--METADATA-->\n"
              "\n"
              "\t<metadatalist>\n"
              "\t\t<metadata name='author'><at>me</at> &amp; you</metadata>\n"
              "\t\t<metadata name='tag'>a</metadata>\n"
              "\t\t<metadata name='tag'></metadata>\n"
              "\t\t<metadata name='tag'>b</metadata>\n"
              "\t</metadatalist>\n"
              "\n\n"
              "\t<!--ARGUMENTS-->\n"
              "\n"
              "\t<objarglist>\n"
              "\n"
              "\t\t<objarg name='count' optional='0' type='int'>\n"
              "\t\t\t<digest>How many</digest>\n"
              "\t\t\t<description>How many.</description>\n"
              "\t\t</objarg>\n"
              "\n"
              "\t\t<objarg name='name' optional='1'>\n"
              "\t\t\t<digest></digest>\n"
              "\t\t\t<description></description>\n"
              "\t\t</objarg>\n"
              "\n"
              "\t</objarglist>\n"
              "\n\n"
              "\t<!--MESSAGES-->\n"
              "\n"
              "\t<methodlist>\n"
              "\n"
              "\t\t<method name='int'>\n"
              "\t\t\t<digest>An integer</digest>\n"
              "\t\t\t<description>An integer.</description>\n"
              "\t\t</method>\n"
              "\n"
              "\t</methodlist>\n"
              "\n\n"
              "\t<!--ATTRIBUTES-->\n"
              "\n"
              "\t<attributelist>\n"
              "\n"
              "\t\t<attribute name='level' get='1' set='0' type='long' size='1' >\n"
              "\t\t\t<digest>Level <m>one</m> here</digest>\n"
              "\t\t\t<description>Level <m>one</m> here.</description>\n"
              "\t\t</attribute>\n"
              "\n"
              "\t</attributelist>\n"
              "\n\n"
              "\t<!--RELATED-->\n"
              "\n"
              "\t<seealsolist>\n"
              "\t\t<seealso name='x' />\n"
              "\t\t<seealso name='' />\n"
              "\t</seealsolist>\n"
              "\n\n"
              "</c74object>\n");
}

TEST(page_text, empty_tags_and_related_give_empty_lists) {
    refpage::page_items items;
    items.maxclassname = "bare";
    const std::string page = refpage::page_text(items);
    EXPECT_THAT(page, testing::HasSubstr("<c74object name='bare' category=''>\n"));
    EXPECT_THAT(page, testing::HasSubstr("\t<metadatalist>\n\t\t<metadata name='author'></metadata>\n\t</metadatalist>\n"));
    EXPECT_THAT(page, testing::HasSubstr("\t<seealsolist>\n\t</seealsolist>\n"));
    EXPECT_THAT(page, testing::HasSubstr("\t<objarglist>\n\n\t</objarglist>\n\n\n"));
}

}  // namespace
