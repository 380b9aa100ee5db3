# fish completion for velmar: commands with their descriptions (after --hex
# those it applies to), the options of the whole tool and of each command
# (each until it is given), the exports --export takes, the formats
# --format takes, PNG files and folders for --out, input files for batch,
# shells for completion and command names for help. Installed as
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

# PNG files and folders that begin with the word being completed (after
# --out= if it is written so), for --out.
function __velmar_png_files
    set -l word (commandline -ct | string replace -r -- '^--out=' '')
    for file in $word*
        if test -d $file
            echo $file/
        else if string match -q -- '*.png' $file
            echo $file
        end
    end
end

# Whether the word before the one being completed is one of those named.
function __velmar_after
    set -l words (commandline -opc)
    contains -- $words[-1] $argv
end

set -l commands mcafunc1 mcafunc2 mcafunc3 mcafunc4 mcafunc5 mcafunc6 chart verify batch completion help
set -l no_command "not __fish_seen_subcommand_from $commands"
# Commands that --hex before them does not apply to.
set -l no_hex_command "$no_command; and __velmar_not_given --hex"

complete -c velmar -f
complete -c velmar -n $no_command -a mcafunc1 -d 'chart point to three levels, vertical weight 0.2'
complete -c velmar -n $no_command -a mcafunc6 -d 'the same with vertical weight 0.1'
complete -c velmar -n $no_command -a mcafunc2 -d 'a level on the 8-bit scale (an integer)'
complete -c velmar -n $no_command -a mcafunc3 -d 'setting factor, step 0.01'
complete -c velmar -n $no_command -a mcafunc4 -d 'setting factor, step 0.02'
complete -c velmar -n $no_command -a mcafunc5 -d '(V / 60) / pi'
complete -c velmar -n $no_hex_command -a chart -d 'the chart as a PNG picture'
complete -c velmar -n $no_hex_command -a verify -d "the library's results against built-in digests"
complete -c velmar -n $no_command -a batch -d 'value command lines from files or standard input'
complete -c velmar -n $no_hex_command -a completion -d 'the completion script for a shell'
complete -c velmar -n $no_hex_command -a help -d 'this help, or the help of a command'

# Options of the whole tool; --hex where it applies.
complete -c velmar -n '__velmar_not_given -h --help' -s h -l help -d 'print the help and exit'
complete -c velmar -n '__velmar_not_given --version' -l version -d 'print the version and licence, and exit'
complete -c velmar -n "__velmar_not_given --hex; and not __fish_seen_subcommand_from chart verify completion help" \
    -l hex -d 'print floating-point results in hexadecimal'

# chart
set -l chart '__fish_seen_subcommand_from chart'
complete -c velmar -n "$chart; and __velmar_not_given --value -o --out" -s o -l out -x \
    -a '(__velmar_png_files)' -d 'the PNG file to write, or - for standard output'
complete -c velmar -n "$chart; and __velmar_not_given --value --export" -l export -x -a 'mcafunc1 mcafunc6' \
    -d 'the export drawn'
complete -c velmar -n "$chart; and __velmar_not_given --value --range" -l range -x -d 'chart points -N..N are drawn'
complete -c velmar -n "$chart; and __velmar_not_given --value --size" -l size -x -d "the picture's side in pixels"
complete -c velmar -n "$chart; and __velmar_not_given --value -j --jobs" -s j -l jobs -x -d threads
complete -c velmar -n "$chart; and __velmar_not_given -q --quiet --progress" -s q -l quiet -d 'show no progress'
complete -c velmar -n "$chart; and __velmar_not_given -q --quiet --progress" -l progress \
    -d 'show progress from the start'

# batch: input files, the format and when to stop.
set -l batch '__fish_seen_subcommand_from batch'
complete -c velmar -n "$batch; and not __velmar_after --format --max-errors" -F
complete -c velmar -n "$batch; and __velmar_not_given --value --format" -l format -x \
    -a 'text json' -d 'what each line gives'
complete -c velmar -n "$batch; and __velmar_not_given --fail-fast" -l fail-fast -d 'stop at the first refused line'
complete -c velmar -n "$batch; and __velmar_not_given --value --max-errors" -l max-errors -x \
    -d 'stop at the Nth refused line'
complete -c velmar -n "$batch; and __velmar_not_given --verbose" -l verbose \
    -d 'with JSON, refused lines on standard error too'

# verify: the format.
complete -c velmar -n '__fish_seen_subcommand_from verify; and __velmar_not_given --value --format' -l format -x \
    -a 'text json' -d 'what the check prints'

# completion: the shell.
complete -c velmar -n '__fish_seen_subcommand_from completion' -x -a 'bash zsh fish'

# help: a command's name.
complete -c velmar -n '__fish_seen_subcommand_from help' -a "$commands"
