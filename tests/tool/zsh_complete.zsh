# zsh -f zsh_complete.zsh COMPLETION_FILE OUTPUT < LINES
# Completes each line of standard input in an interactive zsh on a pseudo
# terminal (zpty), with COMPLETION_FILE as _velmar, and writes the
# candidates offered for each, sorted, one line each, to OUTPUT.
zmodload zsh/zpty
completion=$1 out=$2
functions_dir=$(mktemp -d)
cp $completion $functions_dir/_velmar
: >$out
lines=("${(@f)$(cat)}")

zpty -b complete 'zsh -f -i'
zpty -w complete "PS1='' RPS1=''; fpath=($functions_dir \$fpath); autoload -Uz compinit; compinit -u -D"
# compadd with the candidates it adds collected (calls that only ask for
# matches, -O, -A or -D, pass through); a key that completes the line, writes
# what was collected and clears the line.
zpty -w complete 'compadd() { if (( ${@[(I)-[OAD]*]} )); then builtin compadd "$@"; return; fi
  local -a found; builtin compadd -O found "$@"; collected+=($found); builtin compadd "$@"; }'
zpty -w complete "collect() { collected=(); zle complete-word
  print -r -- \${(j: :)\${(ou)collected}} >>$out; zle kill-whole-line; }"
zpty -w complete 'zle -N collect; bindkey "^T" collect; zstyle ":completion:*" menu no'
for line in $lines; do
  zpty -w -n complete "$line"$'\x14'
done
for ((i = 0; i < 300; i++)); do
  (( $(wc -l <$out) >= ${#lines} )) && break
  sleep 0.1
done
zpty -w complete exit
zpty -d complete
rm -rf $functions_dir
