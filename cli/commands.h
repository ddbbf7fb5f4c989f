#pragma once
// velmora-rip's six commands, each with its table of options: the one place
// an option of velmora-rip is named, described and given its meaning. The
// program's help, the commands' help, their parsing and the shell
// completion's words are all made from here.

#include "cli/option_table.h"
#include "cli/rip_command.h"
#include "cli/thumb_command.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What drives, titlesets, list and verify are asked for beside their operands.
struct PrintRequest {
    bool json = false;
};

// What the rip command's options say, before anything is opened.
struct RipArgs {
    RipRequest request;
    std::optional<std::string> title, chapters; // as given, read once both are known
};

namespace commands {

// The commands' names, as typed after velmora-rip.
inline constexpr const char* kDrives = "drives";
inline constexpr const char* kTitleSets = "titlesets";
inline constexpr const char* kList = "list";
inline constexpr const char* kRip = "rip";
inline constexpr const char* kThumb = "thumb";
inline constexpr const char* kVerify = "verify";

// In the order the program's help lists them.
const std::vector<CommandText>& All();
// nullptr when there is no such command.
const CommandText* Find(std::string_view name);
const CommandText& Get(std::string_view name);

// The program's own help: every command's usage with its summary.
std::string ProgramHelp();

// A command's arguments parsed by its table into its request and the
// operands; what is wrong in words, or empty. name: drives, titlesets, list
// or verify.
std::string Parse(std::string_view name, const std::vector<std::string>& args,
                  PrintRequest& request, std::vector<std::string>& operands);
std::string Parse(const std::vector<std::string>& args, RipArgs& request,
                  std::vector<std::string>& operands);
std::string Parse(const std::vector<std::string>& args, ThumbRequest& request,
                  std::vector<std::string>& operands);
// The same for any command, its request made and dropped.
std::string Check(std::string_view name, const std::vector<std::string>& args);

} // namespace commands
