#pragma once
// velmora-rip's commands and their options, each command with one table.
// An option's entry names it (short and long), says whether it takes a value,
// gives its help line and what it sets in the command's request; the table
// alone decides what a command accepts, how its arguments are parsed, its
// usage line, its help's option block and the shell completion's words.

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

struct OptionText {
    const char* shortName = nullptr; // "-o", or nullptr
    const char* longName = nullptr;  // "--verbose", or nullptr
    const char* value = nullptr;     // the value's name ("DIR"); nullptr: a flag
    const char* help = "";           // one sentence, wrapped by the help block
    const char* within = nullptr;    // the option this one narrows, shown in its brackets
    bool required = false;

    // "-v, --verbose"; with the value: "-o DIR".
    std::string Names() const;
    // The name a message uses: the long one when there is one.
    std::string Name() const;
    bool Is(std::string_view arg) const;
};

// An entry that knows its command's request: set stores the value (empty
// for a flag) and returns what is wrong with it, or nothing.
template <class Request> struct Option : OptionText {
    std::string (*set)(Request& request, const std::string& value) = nullptr;
};

// A command's entries, all Option<Request> of the one request named.
struct OptionList {
    std::vector<const OptionText*> entries{};
    const std::type_info* request = nullptr;

    auto begin() const { return entries.begin(); }
    auto end() const { return entries.end(); }
    bool empty() const { return entries.empty(); }
};

struct CommandText {
    const char* name;
    std::vector<const char*> operandNames{}; // in order
    std::size_t required = 0;                // how many operands must be given
    bool repeats = false;                    // the last operand may be given again
    const char* summary = "";                // the line in the program's own help
    const char* body = "";                   // the help between the usage line and the options
    OptionList options{};
    std::string tail{}; // the help's last paragraph (exit statuses), or empty

    // "rip ROOT TITLESET [-o DIR] ... [VOB:CELL ...]", one line.
    std::string Synopsis() const;
    // head, then the synopsis after the name, wrapped at 79 columns with
    // later lines indented by indent; each option's brackets kept whole.
    std::string SynopsisLines(const std::string& head, std::size_t indent) const;
    // "usage: velmora-rip rip ...", wrapped so.
    std::string UsageLines() const;
    // The options, one entry each: names, then the help line wrapped beside them.
    std::string OptionBlock() const;
    std::string Help() const;
    const OptionText* Find(std::string_view arg) const;

    // Splits args into operands and options and hands each option with its
    // value to set; returns what is wrong in words ("unknown option --x",
    // "missing TITLESET", "--width: ..."), or empty.
    std::string
    Parse(const std::vector<std::string>& args, std::vector<std::string>& operands,
          const std::function<std::string(const OptionText&, const std::string&)>& set) const;

    // The same with a request; throws std::logic_error unless the command's
    // entries are Option<Request>.
    template <class Request>
    std::string Parse(const std::vector<std::string>& args, Request& request,
                      std::vector<std::string>& operands) const {
        if (!options.empty() && (!options.request || *options.request != typeid(Request)))
            throw std::logic_error(std::string(name) + " has a request of another type");
        return Parse(args, operands, [&request](const OptionText& o, const std::string& v) {
            return static_cast<const Option<Request>&>(o).set(request, v);
        });
    }
};

// The entries of a table, for CommandText::options.
template <class Request, std::size_t N> OptionList Entries(const Option<Request> (&table)[N]) {
    OptionList list{.request = &typeid(Request)};
    for (const Option<Request>& o : table)
        list.entries.push_back(&o);
    return list;
}

// words filled into lines of at most width characters, each after indent.
std::string Wrap(std::string_view words, std::size_t indent, std::size_t width = 79);
// The same with lead in the first line's indent, or on a line of its own
// when it does not fit there: an entry of a two-column list.
std::string Beside(const std::string& lead, std::string_view words, std::size_t indent);
