// The chart command: its options, checked, for write_chart.
#include <algorithm>

#include "chart.h"
#include "cli.h"
#include "errors.h"
#include "numbers.h"
#include "system.h"
#include "velmar.h"

namespace velmar::cli {
namespace {

// Declares the chart command to CLI11 and turns a parsed command line into a ChartSettings. Checks
// fall into two stages: validators attached to the options judge single values while CLI11 parses,
// and the callback handed to add_command then judges what depends on several options or on the
// terminal. Nothing is drawn in either stage; the callback only stores a closure in
// context.request.run that calls write_chart later. A UsageError thrown by the callback is caught
// in Parser::parse and becomes exit status 2 with a usage line.
std::string help() {
  // Only the size limit is built from its constant. The defaults 255 and 511 are typed into the
  // text, here and in the option descriptions below, so they must be changed together with
  // kDefaultChartRange and kDefaultChartSize.
  return "Chart:\n"
         "  Renders chart points -N..N in both coordinates (--range N, default 255),\n"
         "  x growing to the right and y upward, as a PIXELS x PIXELS 8-bit RGB PNG\n"
         "  (--size, default 511, at most " +
         std::to_string(kMaxChartSize) +
         "). "
         "Each pixel's red, green and blue are\n"
         "  mcafunc2 of the point's three levels from --export (default mcafunc1),\n"
         "  clamped to 0..255 for display only; INT32_MIN, which mcafunc2 gives for\n"
         "  out-of-range levels, shows as 0. Column i, counted from the left, shows\n"
         "  x and row i, counted from the top, shows -y, for the chart point nearest\n"
         "  to the pixel's centre at -N - 0.5 + (i + 0.5) * (2N + 1) / PIXELS (a\n"
         "  centre never falls halfway between two points). So with PIXELS = 2N + 1\n"
         "  each pixel is one chart point, and with an odd size the centre pixel\n"
         "  shows 0,0.\n"
         "  The picture goes to a temporary file beside FILE.png, which replaces\n"
         "  FILE.png only once complete: after an error or an interrupt FILE.png is\n"
         "  as it was. --out - writes the picture to standard output, which must\n"
         "  not be a terminal, nor may FILE.png be one. --jobs threads compute the\n"
         "  rows (default: one per processor the process may run on); the picture\n"
         "  is the same for any number. Renders taking over a second show their\n"
         "  progress on standard error if it is a terminal, unless --quiet is given;\n"
         "  --progress shows it from the start, and where standard error is not a\n"
         "  terminal as a line for each report, at most four a second. The PNG has\n"
         "  an sRGB chunk and tEXt chunks Software, Export, Range and Size.\n";
}

}  // namespace

void add_chart_command(CLI::App& app, Context& context) {
  struct Options {
    CLI::Option *out, *chart_export, *range, *size, *jobs, *quiet, *progress;
  };
  // The callback is created before the options exist and outlives this function inside
  // context.commands. Sharing the struct lets it see the pointers filled in further down;
  // capturing a local by reference would dangle.
  auto options = std::make_shared<Options>();
  CLI::App* command =
      add_command(app, context, "chart", "the chart as a PNG picture", "--out FILE.png [OPTIONS]",
                  [&context, options] {
                    const Options& o = *options;
                    // --hex belongs to the whole tool and falls through from the command, so CLI11
                    // accepts it here and the refusal has to be made by hand.
                    if (context.hex) throw UsageError("--hex does not apply to chart");
                    for (const CLI::Option* option :
                         {o.out, o.chart_export, o.range, o.size, o.jobs, o.quiet, o.progress}) {
                      // Repeats get this far because value_option sets TakeAll, which keeps each
                      // value given.
                      if (option->count() > 1)
                        throw UsageError(option->get_name() + " given twice");
                    }
                    if (o.out->count() == 0) throw UsageError("--out FILE.png is required");
                    ChartSettings settings;
                    settings.out = value_of(o.out);
                    if (settings.out.empty()) throw UsageError("--out is empty");
                    if (settings.out == "-" && standard_output_is_terminal()) {
                      throw UsageError("--out -: standard output is a terminal");
                    }
                    // "-" is left out because it means standard output, which the check above has
                    // covered.
                    if (settings.out != "-" && is_terminal_file(settings.out)) {
                      throw UsageError("--out " + in_quotes(settings.out) + ": a terminal");
                    }
                    if (o.quiet->count() > 0 && o.progress->count() > 0)
                      throw UsageError("--quiet and --progress do not go together");
                    // Without --export value_of gives an empty string, which selects mcafunc1 and
                    // so agrees with the default export_name written into the picture.
                    settings.chart = value_of(o.chart_export) == "mcafunc6" ? mcafunc6 : mcafunc1;
                    if (o.chart_export->count() > 0)
                      settings.export_name = value_of(o.chart_export);
                    // The parse error is not looked at because the option's validator has already
                    // refused text that does not parse or is out of range.
                    if (o.range->count() > 0) settings.range = parse_int32(value_of(o.range)).value;
                    if (o.size->count() > 0) settings.size = parse_int32(value_of(o.size)).value;
                    settings.jobs = o.jobs->count() > 0 ? parse_int32(value_of(o.jobs)).value
                                                        : static_cast<int32_t>(std::min<unsigned>(
                                                              usable_processors(), kMaxJobs));
                    settings.progress = o.quiet->count() > 0      ? ChartProgress::kNone
                                        : o.progress->count() > 0 ? ChartProgress::kAlways
                                                                  : ChartProgress::kTerminal;
                    // The settings are captured by value since the local is gone when run is
                    // called. Failures leave write_chart as exceptions, so reaching the return
                    // means success.
                    context.request.run = [settings] {
                      write_chart(settings);
                      return 0;
                    };
                  });
  // main_footer also gathers this text for the general help, so it must be set before Parser calls
  // that.
  command->footer(help());
  const auto value_option = [command](const std::string& names, const std::string& description) {
    return command->add_option(names)
        ->description(description)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  };
  Options& o = *options;
  o.out = value_option("-o,--out", "required: the PNG file to write, or - for standard output")
              ->type_name("FILE.png");
  o.chart_export = value_option("--export", "the export drawn (default mcafunc1)")
                       ->type_name("mcafunc1|mcafunc6")
                       ->check(argument_rule([](const std::string& name) {
                         // An empty string accepts the value; any other string is the error
                         // message.
                         return name == "mcafunc1" || name == "mcafunc6"
                                    ? std::string()
                                    : in_quotes(name) + " is not mcafunc1 or mcafunc6";
                       }));
  // With N = 0 the width in chart_point is 1, so each pixel shows point 0,0.
  o.range = value_option("--range", "chart points -N..N are drawn (default 255)")
                ->type_name("N")
                ->check(int32_within_validator(0, 2147483647));
  o.size = value_option("--size", "the picture's side in pixels (default 511, at most " +
                                      std::to_string(kMaxChartSize) + ")")
               ->type_name("PIXELS")
               ->check(int32_within_validator(1, kMaxChartSize));
  // At least one thread is required: with none, BandPool::band would wait forever for its first
  // band.
  o.jobs = value_option("-j,--jobs", "threads (default: one per usable processor, at most " +
                                         std::to_string(kMaxJobs) + ")")
               ->type_name("N")
               ->check(int32_within_validator(1, kMaxJobs));
  // Only count() is consulted, so a value such as --quiet=false would still count as given;
  // disabling the override makes CLI11 refuse it.
  o.quiet =
      command->add_flag("-q,--quiet")->description("show no progress")->disable_flag_override();
  o.progress = command->add_flag("--progress")
                   ->description("show progress from the start, also when not on a terminal")
                   ->disable_flag_override();
}

}  // namespace velmar::cli
