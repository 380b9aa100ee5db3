# fish completion for velmar: commands with their descriptions, the options
# of the whole tool and of each command (each until it is given), the
# exports --export takes, the formats --format takes, PNG file names for
# --out, input files for batch and command names for help. Installed as
# share/fish/vendor_completions.d/velmar.fish.

# Whether none of the options named is among the words before the one being
# completed; with --value also when the last of them is one (its value is
# being completed).
function __velmar_not_given
    set -l words (commandline -opc)
    set -e words[1]
    if test "$argv[1]" = --value
        set -e argv[1]
        if test (count $words) -gt 0; and contains -- $words[-1] $argv
            return 0
        end
    end
    for word in $words
        contains -- (string replace -r '=.*' '' -- $word) $argv; and return 1
    end
    return 0
end

# Whether the word before the one being completed is one of those named.
function __velmar_after
    set -l words (commandline -opc)
    contains -- $words[-1] $argv
end

set -l commands mcafunc1 mcafunc2 mcafunc3 mcafunc4 mcafunc5 mcafunc6 chart verify batch help
set -l no_command "not __fish_seen_subcommand_from $commands"

complete -c velmar -f
complete -c velmar -n $no_command -a mcafunc1 -d 'chart point to three levels, vertical weight 0.2'
complete -c velmar -n $no_command -a mcafunc6 -d 'the same with vertical weight 0.1'
complete -c velmar -n $no_command -a mcafunc2 -d 'a level on the 8-bit scale (an integer)'
complete -c velmar -n $no_command -a mcafunc3 -d 'setting factor, step 0.01'
complete -c velmar -n $no_command -a mcafunc4 -d 'setting factor, step 0.02'
complete -c velmar -n $no_command -a mcafunc5 -d '(V / 60) / pi'
complete -c velmar -n $no_command -a chart -d 'the chart as a PNG picture'
complete -c velmar -n $no_command -a verify -d "the library's results against built-in digests"
complete -c velmar -n $no_command -a batch -d 'value command lines from a file or standard input'
complete -c velmar -n $no_command -a help -d 'this help, or the help of a command'

# Options of the whole tool; --hex where it applies.
complete -c velmar -n '__velmar_not_given -h --help' -s h -l help -d 'print the help and exit'
complete -c velmar -n '__velmar_not_given --version' -l version -d 'print the version and licence, and exit'
complete -c velmar -n "__velmar_not_given --hex; and not __fish_seen_subcommand_from chart verify batch help" \
    -l hex -d 'print floating-point results in hexadecimal'

# chart
set -l chart '__fish_seen_subcommand_from chart'
complete -c velmar -n "$chart; and __velmar_not_given --value -o --out" -s o -l out -r -F \
    -d 'the PNG file to write, or - for standard output'
complete -c velmar -n "$chart; and __velmar_not_given --value --export" -l export -x -a 'mcafunc1 mcafunc6' \
    -d 'the export drawn'
complete -c velmar -n "$chart; and __velmar_not_given --value --range" -l range -x -d 'chart points -N..N are drawn'
complete -c velmar -n "$chart; and __velmar_not_given --value --size" -l size -x -d "the picture's side in pixels"
complete -c velmar -n "$chart; and __velmar_not_given --value -j --jobs" -s j -l jobs -x -d threads
complete -c velmar -n "$chart; and __velmar_not_given -q --quiet" -s q -l quiet -d 'show no progress'

# batch: an input file, and the format.
complete -c velmar -n '__fish_seen_subcommand_from batch; and not __velmar_after --format' -F
complete -c velmar -n '__fish_seen_subcommand_from batch; and __velmar_not_given --value --format' -l format -x \
    -a 'text json' -d 'what each line gives'

# help: a command's name.
complete -c velmar -n '__fish_seen_subcommand_from help' -a "$commands"
