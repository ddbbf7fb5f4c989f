#include "cli/json_text.h"

#include <cstdio>

namespace {

// Length of the valid UTF-8 sequence starting at s[i], or 0 when none does
// (stray continuation bytes, overlong forms, surrogates, past U+10FFFF).
std::size_t Utf8Length(const std::string& s, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b = byte(i);
    if (b < 0x80)
        return 1;
    std::size_t n = 0;
    unsigned long cp = 0;
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2;
        cp = b & 0x1Fu;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        cp = b & 0x0Fu;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        cp = b & 0x07u;
    } else {
        return 0;
    }
    if (i + n > s.size())
        return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0u) != 0x80u)
            return 0;
        cp = (cp << 6) | (byte(i + k) & 0x3Fu);
    }
    const bool overlong = (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000);
    if (overlong || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
        return 0;
    return n;
}

std::string StringText(const std::string& s) {
    std::string out = "\"";
    std::size_t run = 0; // start of the valid text not yet written
    const auto flush = [&](std::size_t end) {
        if (end > run) {
            const std::string quoted = nlohmann::ordered_json(s.substr(run, end - run)).dump();
            out.append(quoted, 1, quoted.size() - 2);
        }
    };
    for (std::size_t i = 0; i < s.size();) {
        if (const std::size_t n = Utf8Length(s, i)) {
            i += n;
            continue;
        }
        flush(i);
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\udc%02x", static_cast<unsigned char>(s[i]));
        out += escape;
        run = ++i;
    }
    flush(s.size());
    return out + "\"";
}

void Write(const nlohmann::ordered_json& v, int indent, std::string& out) {
    const std::string inner(static_cast<std::size_t>(indent + 2), ' ');
    const std::string outer(static_cast<std::size_t>(indent), ' ');
    if (v.is_string()) {
        out += StringText(v.get_ref<const std::string&>());
    } else if (v.is_array()) {
        if (v.empty()) {
            out += "[]";
            return;
        }
        out += "[\n";
        for (std::size_t i = 0; i < v.size(); ++i) {
            out += inner;
            Write(v[i], indent + 2, out);
            out += i + 1 < v.size() ? ",\n" : "\n";
        }
        out += outer + "]";
    } else if (v.is_object()) {
        if (v.empty()) {
            out += "{}";
            return;
        }
        out += "{\n";
        std::size_t i = 0;
        for (const auto& [key, value] : v.items()) {
            out += inner + StringText(key) + ": ";
            Write(value, indent + 2, out);
            out += ++i < v.size() ? ",\n" : "\n";
        }
        out += outer + "}";
    } else {
        out += v.dump();
    }
}

} // namespace

std::string JsonText(const nlohmann::ordered_json& doc) {
    std::string out;
    Write(doc, 0, out);
    return out;
}
