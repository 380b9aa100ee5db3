// velmar verify: the library's results over a fixed input set against the
// digests built into the tool (verify.h), one line per export.
#include <cstdio>

#include "cli.h"
#include "errors.h"
#include "verify.h"

namespace velmar::cli {

void add_verify_command(CLI::App &app, Context &context) {
  CLI::App *command = add_command(
      app, context, "verify", "the library's results against built-in digests", "[OPTIONS]", [&context] {
        if (context.hex) throw UsageError("--hex does not apply to verify");
        context.request.run = [] { return verify::verify_linked_library(stdout); };
      });
  command->footer(
      "Verify:\n"
      "  Runs both chart exports over every point -255..255 and the other\n"
      "  exports over a fixed set of inputs, and compares digests of the results\n"
      "  with those built into this program: one line per export, 'match' or\n"
      "  'mismatch' with the first block of inputs that differs. Exit status 1\n"
      "  on a mismatch.\n");
}

}  // namespace velmar::cli
