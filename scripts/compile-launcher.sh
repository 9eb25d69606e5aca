#!/usr/bin/env bash
# The compiler launcher of the build: runs the compiler through ccache when there is one.
#
# A precompiled header is not the same bytes twice (GCC stores paths and heap addresses in it),
# and ccache hashes it into every source that uses it, so a new build folder or a new clone would
# miss the cache for every such source. ccache can hash a checksum file beside the header
# instead (pch_external_checksum): after making a header, this writes one, the hash of the
# header's preprocessed text and of its command line with the source folder taken out, which is
# the same in every clone that builds the same header with the same flags.
#
# Usage: compile-launcher.sh SOURCE_DIR COMPILER ARGS...
set -euo pipefail
top=$1
shift

if command -v ccache >/dev/null 2>&1 && [ -z "${LUMORA_NO_CCACHE:-}" ]; then
  export CCACHE_BASEDIR="$top" CCACHE_NOHASHDIR=1 CCACHE_PCH_EXTSUM=1
  export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
  ccache "$@"
else
  "$@"
fi

# Only the making of a precompiled header goes on from here.
args=("$@")
output=
for ((i = 1; i < ${#args[@]}; i++)); do
  [ "${args[i-1]}" = "-o" ] && output=${args[i]}
done
[[ $output == *.gch ]] || exit 0

# The same command preprocessing to standard output, without line markers (which hold paths) and
# without its output and dependency-file arguments.
compiler=${args[0]}
kept=()
for ((i = 1; i < ${#args[@]}; i++)); do
  case "${args[i]}" in
    -o|-MF|-MT|-MQ) ((++i)); continue ;;
    -MD|-MMD|-c) continue ;;
  esac
  kept+=("${args[i]}")
done
{
  "$compiler" --version | head -n 1
  printf '%s\n' "${kept[@]}" | sed "s|$top|.|g"
  "$compiler" "${kept[@]}" -E -P -o -
} | sha256sum | cut -d' ' -f1 > "$output.sum.tmp"
mv "$output.sum.tmp" "$output.sum"
