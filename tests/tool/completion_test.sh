#!/usr/bin/env bash
# completion_test.sh COMPLETION_FILE TOOL
# Completes a table of velmar command lines with the bash completion and
# compares the candidates; then checks that the options it offers are
# exactly the long options `TOOL --help` describes.
set -u
completion=$1 tool=$2
source "$(dirname "$(realpath "$0")")/completion_cases.sh"

source /usr/share/bash-completion/bash_completion
source "$completion"

# The candidates for the last word of LINE, sorted, on one line.
candidates() {
  local line=$1
  read -ra COMP_WORDS <<<"$line"
  [[ $line == *' ' ]] && COMP_WORDS+=('')
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) COMP_LINE=$line COMP_POINT=${#line}
  COMPREPLY=()
  _velmar velmar "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}" | sorted_line
}

described=$("$tool" --help | long_options)

# Files for --out: PNG files and directories.
enter_case_folder

check_cases bash candidates <<'EOF_CASES'
velmar |batch chart completion help mcafunc1 mcafunc2 mcafunc3 mcafunc4 mcafunc5 mcafunc6 verify
velmar mcafunc|mcafunc1 mcafunc2 mcafunc3 mcafunc4 mcafunc5 mcafunc6
velmar c|chart completion
velmar completion |bash fish zsh
velmar completion bash |
velmar b|batch
velmar -|--help --hex --version
velmar --|--help --hex --version
velmar --hex |batch mcafunc1 mcafunc2 mcafunc3 mcafunc4 mcafunc5 mcafunc6
velmar --hex c|
velmar --hex --|--help --version
velmar mcafunc1 --|--help --hex --version
velmar mcafunc5 1 --h|--help --hex
velmar --hex mcafunc3 --|--help --version
velmar mcafunc3 --hex --help --|--version
velmar mcafunc3 -h --|--hex --version
velmar mcafunc2 --|--help --hex --version
velmar mcafunc1 -- |
velmar mcafunc1 -- --|
velmar -- mcafunc3 --|
velmar -- |batch chart completion help mcafunc1 mcafunc2 mcafunc3 mcafunc4 mcafunc5 mcafunc6 verify
velmar -- c|chart completion
velmar chart --|--export --help --jobs --out --progress --quiet --range --size --version
velmar chart --out a.png -j 2 --|--export --help --progress --quiet --range --size --version
velmar chart -o a.png --jobs=2 -q --size 3 --|--export --help --range --version
velmar chart --out=a.png --export mcafunc1 --range 5 --|--help --jobs --progress --quiet --size --version
velmar verify --|--format --help --version
velmar verify --format |json text
velmar chart -o |chart.png pictures
velmar chart --jobs |
velmar chart --export |mcafunc1 mcafunc6
velmar chart --export mcafunc6 --s|--size
velmar chart --range |
velmar chart --out |chart.png pictures
velmar chart --out=|chart.png pictures
velmar chart --out=c|chart.png
velmar chart --export=m|mcafunc1 mcafunc6
velmar chart |
velmar --out c|chart.png
velmar batch |chart.png notes.txt pictures
velmar batch n|notes.txt
velmar batch notes.txt |chart.png notes.txt pictures
velmar batch --|--fail-fast --format --help --hex --max-errors --verbose --version
velmar batch --format |json text
velmar batch --format=j|json
velmar batch --max-errors |
velmar batch --format json --max-errors 3 --|--help --hex --verbose --version
velmar batch -- |chart.png notes.txt pictures
velmar help |batch chart completion help mcafunc1 mcafunc2 mcafunc3 mcafunc4 mcafunc5 mcafunc6 verify
velmar help ch|chart
velmar help chart |
velmar help --|--help --version
EOF_CASES

offered=$(for line in 'velmar --' 'velmar mcafunc1 --' 'velmar chart --' 'velmar batch --' \
                    'velmar verify --'; do
            candidates "$line" | tr ' ' '\n'
          done | sorted_set)
[ "$offered" = "$described" ] ||
  problem "the completion offers '$offered', velmar --help describes '$described'"

# The tool prints the same script for installs without the packages.
"$tool" completion bash | cmp -s - "$completion" ||
  problem "velmar completion bash does not print $completion"

[ $status -eq 0 ] && echo "completion: ok"
exit $status
