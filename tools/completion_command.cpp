// velmar completion bash|zsh|fish: the shell completion scripts that the
// packages install, built into the tool (completion_scripts.h, made from
// the scripts themselves) for installs without the packages.
#include <memory>
#include <string>

#include "cli.h"
#include "completion_scripts.h"
#include "errors.h"
#include "numbers.h"

namespace velmar::cli {
namespace {

// Pairs the name a user types with the script text printed for it.
struct Shell {
  const char* name;
  const char* script;
};

// The usage hint, the option's description and the error message below spell these names out
// again, so a new entry means changing them too.
const Shell kShells[] = {
    {"bash", kBashCompletion},
    {"zsh", kZshCompletion},
    {"fish", kFishCompletion},
};

// Matches exactly, case included: "zsh" finds its entry, "Zsh" gives null. The pointer is into the
// static table, so it stays valid.
const Shell* find_shell(const std::string& name) {
  for (const Shell& shell : kShells) {
    if (name == shell.name) return &shell;
  }
  return nullptr;
}

}  // namespace

void add_completion_command(CLI::App& app, Context& context) {
  // The finishing step is handed over before the option exists, so it captures this shared slot,
  // filled in below, which also outlives this function.
  auto shell = std::make_shared<CLI::Option*>();
  CLI::App* command = add_command(app, context, "completion", "the completion script for a shell",
                                  "bash|zsh|fish", [&context, shell] {
                                    // The flag may precede the command, so it is refused here,
                                    // after parsing.
                                    if (context.hex)
                                      throw UsageError("--hex does not apply to completion");
                                    // Not null here: the operand is required and its check uses
                                    // the same lookup.
                                    context.request.out = find_shell(value_of(*shell))->script;
                                  });
  *shell = command->add_option("SHELL", "bash, zsh or fish")
               ->type_name("")
               ->required()
               ->check(argument_rule([](const std::string& name) {
                 return find_shell(name) != nullptr ? std::string()
                                                    : in_quotes(name) + " is not bash, zsh or fish";
               }));
  command->footer(
      "Completion:\n"
      "  Prints the completion script for SHELL that the packages install, for\n"
      "  installs without them: for bash in the file\n"
      "  ~/.local/share/bash-completion/completions/velmar, for zsh as _velmar in\n"
      "  a folder of $fpath, for fish in ~/.config/fish/completions/velmar.fish:\n"
      "    velmar completion fish > ~/.config/fish/completions/velmar.fish\n");
}

}  // namespace velmar::cli
