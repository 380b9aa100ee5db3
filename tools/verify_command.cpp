// velmar verify: the library's results over a fixed input set against the
// digests built into the tool (verify.h), one line per export, or one JSON
// object, after the library file that was checked.
#include <cstdio>
#include <memory>
#include <string>

#include "cli.h"
#include "errors.h"
#include "numbers.h"
#include "system.h"
#include "verify.h"

namespace velmar::cli {
namespace {

// An empty string stands for a value the system did not give, so the JSON says null instead of "".
void append_json_string_or_null(std::string& out, const std::string& text) {
  if (text.empty()) {
    out += "null";
  } else {
    append_json_string(out, text);
  }
}

// Prints the check of the loaded library; 1 on a mismatch.
int run_verify(bool json) {
  // The order must follow the members of Exports. Several exports share a signature, so swapping
  // two of them would still compile and only show up as mismatches.
  const verify::Exports exports = {::mcafunc1, ::mcafunc2, ::mcafunc3,
                                   ::mcafunc4, ::mcafunc5, ::mcafunc6};
  const LoadedLibrary library = loaded_library();
  const std::vector<int> firsts = verify::first_differences(exports);
  bool all_match = true;
  // The whole report is gathered here and written in one go at the end, so an exception on the way
  // leaves no partial JSON on standard output.
  std::string out;
  if (json) {
    out += "{\"library\":{\"path\":";
    append_json_string_or_null(out, library.path);
    out += ",\"version\":";
    append_json_string_or_null(out, library.version);
    out += "},\"exports\":[";
  } else {
    out += "library: " + (library.path.empty() ? std::string("(unknown)") : library.path);
    if (!library.version.empty()) out += ", version " + library.version;
    out += '\n';
  }
  for (int index = 0; index < verify::kExportCount; ++index) {
    const int first = firsts[static_cast<size_t>(index)];
    all_match = all_match && first < 0;
    const std::string name = verify::export_name(index);
    if (json) {
      // The comma goes before each object except the first. The name needs no escaping because it
      // is one of six fixed words; the block description below goes through append_json_string.
      out += (index > 0 ? ",{\"export\":\"" : "{\"export\":\"") + name + "\",\"result\":";
      if (first < 0) {
        out += "\"match\"}";
      } else {
        out += "\"mismatch\",\"first_difference\":";
        append_json_string(out, verify::describe_block(index, first));
        out += '}';
      }
    } else {
      out += name + (first < 0 ? ": match\n"
                               : ": mismatch, first difference in " +
                                     verify::describe_block(index, first) + "\n");
    }
  }
  // The overall result can only be written after the loop, when all six exports have been taken
  // into account.
  if (json) out += std::string("],\"match\":") + (all_match ? "true" : "false") + "}\n";
  // Cleared right before the write, so that an error left by earlier calls is not taken for the
  // cause of a failed write.
  clear_last_error();
  if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size()) {
    throw_write_error(kStandardOutput);
  }
  return all_match ? 0 : 1;
}

}  // namespace

void add_verify_command(CLI::App& app, Context& context) {
  // The callback is created before the option exists, so both share this pointer, which is set
  // once add_format_option returns. It must be set before parsing starts.
  auto format = std::make_shared<CLI::Option*>();
  CLI::App* command =
      add_command(app, context, "verify", "the library's results against built-in digests",
                  "[--format text|json]", [&context, format] {
                    // Verify has no floating-point output for --hex to change, so the flag is
                    // refused rather than ignored.
                    if (context.hex) throw UsageError("--hex does not apply to verify");
                    if ((*format)->count() > 1) throw UsageError("--format given twice");
                    const bool json = value_of(*format) == "json";
                    // The callback only checks the options and stores the work for later. json is
                    // captured by value because the local variable is gone when run is called.
                    context.request.run = [json] { return run_verify(json); };
                  });
  *format = add_format_option(*command);
  command->footer(
      "Verify:\n"
      "  Runs both chart exports over every point -255..255 and the other\n"
      "  exports over a fixed set of inputs, and compares digests of the results\n"
      "  with those built into this program: a line naming the library file\n"
      "  loaded (and its version), then one line per export, 'match' or\n"
      "  'mismatch' with the first block of inputs that differs. Exit status 1\n"
      "  on a mismatch. --format json prints one JSON object instead:\n"
      "    {\"library\":{\"path\":\"/usr/lib/libvelmar.so.1.0.0\",\"version\":\"1.0.0\"},\n"
      "     \"exports\":[{\"export\":\"mcafunc1\",\"result\":\"match\"},...],\"match\":true}\n"
      "  (on one line); a mismatch has \"first_difference\", and a path or\n"
      "  version the system does not give is null.\n");
}

}  // namespace velmar::cli
