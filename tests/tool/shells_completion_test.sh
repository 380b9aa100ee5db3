#!/usr/bin/env bash
# shells_completion_test.sh FISH_COMPLETION ZSH_COMPLETION TOOL
# The fish and zsh completions against tables of command lines (fish
# completes them itself, `complete -C`; zsh on a pseudo terminal,
# zsh_complete.zsh); then, for both, that the long options each names are
# exactly those `TOOL --help` and its commands' help describe, and that
# zsh's compinit takes the file for velmar.
set -u
here=$(dirname "$(realpath "$0")")
fish_completion=$(realpath "$1") zsh_completion=$(realpath "$2") tool=$(realpath "$3")
source "$here/completion_cases.sh"

described=$(for command in '' mcafunc1 chart batch; do "$tool" $command --help; done | long_options)

enter_case_folder

# The candidates fish offers for LINE, sorted, on one line.
fish_candidates() {
  fish --no-config -c "source '$fish_completion'; complete -C '$1'" | cut -f1 | sorted_line
}

check_cases fish fish_candidates <<'EOF_CASES'
velmar |batch chart completion help mcafunc1 mcafunc2 mcafunc3 mcafunc4 mcafunc5 mcafunc6 verify
velmar mcafunc|mcafunc1 mcafunc2 mcafunc3 mcafunc4 mcafunc5 mcafunc6
velmar --|--help --hex --version
velmar --hex --|--help --version
velmar mcafunc1 --|--help --hex --version
velmar mcafunc3 --hex --|--help --version
velmar chart --|--export --help --jobs --out --progress --quiet --range --size --version
velmar chart --out a.png -j 2 --|--export --help --progress --quiet --range --size --version
velmar chart -q --size 3 --export mcafunc1 --range 4 --|--help --jobs --out --version
velmar chart --out |chart.png pictures/
velmar chart --out=|--out=chart.png --out=pictures/
velmar chart -o c|chart.png
velmar chart --export |mcafunc1 mcafunc6
velmar chart --range |
velmar chart --jobs |
velmar verify --|--format --help --version
velmar batch |chart.png notes.txt pictures/
velmar batch --|--fail-fast --format --help --hex --max-errors --verbose --version
velmar batch --format |json text
velmar batch --format=|--format=json --format=text
velmar batch --format json --|--fail-fast --help --hex --max-errors --verbose --version
velmar --hex |batch mcafunc1 mcafunc2 mcafunc3 mcafunc4 mcafunc5 mcafunc6
velmar completion |bash fish zsh
velmar help |batch chart completion help mcafunc1 mcafunc2 mcafunc3 mcafunc4 mcafunc5 mcafunc6 verify
EOF_CASES

# zsh completes the same kind of table on a pseudo terminal.
zsh_table='velmar |batch chart completion help mcafunc1 mcafunc2 mcafunc3 mcafunc4 mcafunc5 mcafunc6 verify
velmar mcafunc|mcafunc1 mcafunc2 mcafunc3 mcafunc4 mcafunc5 mcafunc6
velmar --|--help --hex --version
velmar mcafunc1 --|--help --hex --version
velmar mcafunc3 --hex --|--help --version
velmar chart --|--export --help --jobs --out --progress --quiet --range --size --version
velmar chart --out a.png -j 2 --|--export --help --progress --quiet --range --size --version
velmar chart -q --size 3 --export mcafunc1 --range 4 --|--help --jobs --out --version
velmar chart --out |chart.png pictures
velmar chart --out=|chart.png pictures
velmar chart --export |mcafunc1 mcafunc6
velmar verify --|--format --help --version
velmar batch |chart.png notes.txt pictures
velmar batch --|--fail-fast --format --help --hex --max-errors --verbose --version
velmar batch --format |json text
velmar --hex |batch mcafunc1 mcafunc2 mcafunc3 mcafunc4 mcafunc5 mcafunc6
velmar completion |bash fish zsh
velmar help |batch chart completion help mcafunc1 mcafunc2 mcafunc3 mcafunc4 mcafunc5 mcafunc6 verify'
candidates_file=$(mktemp)
cut -d'|' -f1 <<<"$zsh_table" | zsh -f "$here/zsh_complete.zsh" "$zsh_completion" "$candidates_file"
# The candidates zsh gave for the Nth line, as the table writes them.
zsh_candidates() { sed -n "${2}p" "$candidates_file" | tr ' ' '\n' | sorted_line; }
check_cases zsh zsh_candidates <<<"$zsh_table"
rm -f "$candidates_file"

for file in "$fish_completion" "$zsh_completion"; do
  named=$(grep -oE -- '--[a-z][a-z-]*' "$file" | grep -vxE -- '--(no-config|value)' | sorted_set)
  [ "$named" = "$described" ] || problem "$file names '$named', the help describes '$described'"
done

# The tool prints the same scripts for installs without the packages.
"$tool" completion fish | cmp -s - "$fish_completion" ||
  problem "velmar completion fish does not print $fish_completion"
"$tool" completion zsh | cmp -s - "$zsh_completion" ||
  problem "velmar completion zsh does not print $zsh_completion"

zsh -n "$zsh_completion" || problem "zsh cannot read $zsh_completion"
mkdir functions && cp "$zsh_completion" functions/_velmar
defined=$(zsh -f -c 'fpath=(functions $fpath); autoload -Uz compinit; compinit -u -d compdump
                     print -r -- ${_comps[velmar]}')
[ "$defined" = _velmar ] || problem "zsh's compinit does not take _velmar for velmar: '$defined'"

[ $status -eq 0 ] && echo "fish and zsh completion: ok"
exit $status
