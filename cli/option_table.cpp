#include "cli/option_table.h"

#include <algorithm>
#include <sstream>

std::string OptionText::Names() const {
    std::string names = shortName ? shortName : "";
    if (longName)
        names += (names.empty() ? "" : ", ") + std::string(longName);
    if (value)
        names += std::string(" ") + value;
    return names;
}

std::string OptionText::Name() const {
    return longName ? longName : shortName;
}

bool OptionText::Is(std::string_view arg) const {
    return (shortName && arg == shortName) || (longName && arg == longName);
}

std::string Wrap(std::string_view words, std::size_t indent, std::size_t width) {
    std::istringstream in{std::string(words)};
    std::string text, line(indent, ' ');
    bool empty = true;
    for (std::string word; in >> word;) {
        if (!empty && line.size() + 1 + word.size() > width) {
            text += line + "\n";
            line.assign(indent, ' ');
            empty = true;
        }
        line += (empty ? "" : " ") + word;
        empty = false;
    }
    return text + line + "\n";
}

std::string Beside(const std::string& lead, std::string_view words, std::size_t indent) {
    std::string text = Wrap(words, indent);
    if (lead.size() + 2 > indent)
        return lead + "\n" + text;
    return text.replace(0, lead.size(), lead);
}

namespace {

// "[-o DIR]", "[--title N [--chapter A[-B]]]", "-o FILE.png".
std::string Group(const CommandText& command, const OptionText& o) {
    std::string text = o.shortName ? o.shortName : o.longName;
    if (o.value)
        text += std::string(" ") + o.value;
    // Appended piece by piece: GCC 12 warns (-Wrestrict) about the overlap
    // it imagines in a literal + a temporary string.
    for (const OptionText* inner : command.options)
        if (inner->within && o.longName && std::string_view(inner->within) == o.longName) {
            text += ' ';
            text += Group(command, *inner);
        }
    if (o.required)
        return text;
    std::string bracketed = "[";
    bracketed += text;
    bracketed += ']';
    return bracketed;
}

// The usage's pieces, each kept on one line.
std::vector<std::string> Pieces(const CommandText& c) {
    std::vector<std::string> pieces;
    for (std::size_t i = 0; i < c.required && i < c.operandNames.size(); ++i)
        pieces.emplace_back(std::string(c.operandNames[i]) +
                            (c.repeats && i + 1 == c.operandNames.size() ? "..." : ""));
    for (const OptionText* o : c.options)
        if (!o->within)
            pieces.push_back(Group(c, *o));
    for (std::size_t i = c.required; i < c.operandNames.size(); ++i) {
        std::string piece = "[";
        piece += c.operandNames[i];
        piece += c.repeats && i + 1 == c.operandNames.size() ? " ...]" : "]";
        pieces.push_back(std::move(piece));
    }
    return pieces;
}

} // namespace

std::string CommandText::Synopsis() const {
    std::string text = name;
    for (const std::string& piece : Pieces(*this))
        text += " " + piece;
    return text;
}

std::string CommandText::SynopsisLines(const std::string& head, std::size_t indent) const {
    std::string text, line = head;
    for (const std::string& piece : Pieces(*this)) {
        if (line.size() > indent && line.size() + 1 + piece.size() > 79) {
            text += line + "\n";
            line.assign(indent - 1, ' ');
        }
        line += " " + piece;
    }
    return text + line + "\n";
}

std::string CommandText::UsageLines() const {
    const std::string head = std::string("usage: velmora-rip ") + name;
    return SynopsisLines(head, head.size() + 1);
}

std::string CommandText::OptionBlock() const {
    constexpr std::size_t kMostColumn = 24;
    std::size_t column = 0;
    for (const OptionText* o : options)
        column = std::max(column, 2 + o->Names().size() + 2);
    column = std::min(column, kMostColumn);
    std::string text;
    for (const OptionText* o : options)
        text += Beside("  " + o->Names(), o->help, column);
    return text;
}

std::string CommandText::Help() const {
    std::string text = UsageLines() + body;
    if (!options.empty())
        text += "\nOptions:\n" + OptionBlock();
    if (!tail.empty())
        text += "\n" + tail;
    return text;
}

const OptionText* CommandText::Find(std::string_view arg) const {
    const auto it = std::find_if(options.begin(), options.end(),
                                 [&](const OptionText* o) { return o->Is(arg); });
    return it == options.end() ? nullptr : *it;
}

std::string CommandText::Parse(
    const std::vector<std::string>& args, std::vector<std::string>& operands,
    const std::function<std::string(const OptionText&, const std::string&)>& set) const {
    std::vector<const OptionText*> seen;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const OptionText* o = Find(a);
        if (!o) {
            if (a.starts_with("-") && a != "-")
                return "unknown option " + a;
            if (operands.size() >= operandNames.size() && !repeats)
                return "unexpected argument " + a;
            operands.push_back(a);
            continue;
        }
        std::string value;
        if (o->value) {
            // A value given twice would silently lose one of them.
            if (std::find(seen.begin(), seen.end(), o) != seen.end())
                return a + " given twice";
            if (i + 1 == args.size())
                return a + " needs a value";
            value = args[++i];
        }
        seen.push_back(o);
        if (std::string problem = set(*o, value); !problem.empty())
            return problem;
    }
    if (operands.size() < required)
        return "missing " + std::string(operandNames[operands.size()]);
    for (const OptionText* o : options)
        if (o->required && std::find(seen.begin(), seen.end(), o) == seen.end())
            return "missing " + o->Names();
    return {};
}
