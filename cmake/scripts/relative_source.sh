#!/usr/bin/env bash
# relative_source.sh BUILD_DIR SOURCE_DIR COMMAND...
# Runs a compile or link command with every SOURCE_DIR/ in its arguments
# replaced by a relative path to BUILD_DIR/velmar-source, a link to
# SOURCE_DIR. clang for the MSVC ABI records its full command line in the
# CodeView build information and lld-link records its own in the PDB; the
# PDB's hash is the DLL's identity and time stamp under /Brepro. With
# relative paths both files depend only on the layout inside the build tree.
set -euo pipefail
build=$1 source=$2
shift 2
link=$(realpath -s --relative-to="$PWD" "$build")/velmar-source
arguments=()
for argument in "$@"; do
  arguments+=("${argument//"$source/"/"$link/"}")
done
exec "${arguments[@]}"
