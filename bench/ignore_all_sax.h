// The floor of reading a patch: the JSON library's event parser with handlers that keep nothing.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>

// Takes a JSON text through the whole parse without building a value: the handlers for values,
// keys and brackets return true, because false would end the parse early.
struct ignore_all : nlohmann::json_sax<nlohmann::json> {
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    // The parser returns this result as its own, so malformed text makes sax_parse false, which
    // read_by_hand reports as a file that did not read.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
};
