# What the completion tests share (sourced): failure reporting, the folder
# of files that the file-name cases complete, and the check of a table of
# cases against a shell's candidates.
status=0
problem() { echo "FAIL: $*"; status=1; }

# Standard input's words, sorted, on one line.
sorted_line() { LC_ALL=C sort | paste -sd ' '; }

# Standard input's distinct words, sorted, on one line.
sorted_set() { LC_ALL=C sort -u | paste -sd ' '; }

# The long options that standard input names, sorted, on one line.
long_options() { grep -oE -- '--[a-z][a-z-]*' | sorted_set; }

# Moves into a new folder, removed at exit, holding the files the cases
# complete: chart.png, notes.txt and the directory pictures.
enter_case_folder() {
  cd "$(mktemp -d)" || exit 1
  trap 'rm -rf "$PWD"' EXIT
  mkdir pictures && touch chart.png notes.txt
}

# check_cases SHELL CANDIDATES
# Reads cases "COMMAND LINE|EXPECTED CANDIDATES" from standard input and
# reports each whose candidates, as `CANDIDATES LINE N` prints them for the
# Nth case, differ.
check_cases() {
  local shell=$1 candidates=$2 line expected actual n=0
  while IFS='|' read -r line expected; do
    n=$((n + 1))
    actual=$("$candidates" "$line" "$n")
    [ "$actual" = "$expected" ] || problem "$shell: '$line' completes to '$actual', not '$expected'"
  done
}
