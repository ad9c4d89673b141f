#!/bin/sh
# Link launcher of the project's shared libraries (see kv_exports in KvExports.cmake).
#
# A shared library's references to its own virtual tables and type information bind to them when
# it is linked, as its calls to its own functions do: the dynamic loader then has no symbol to look
# up for them when a frame loads the library (for KvDdModel, about 1800 look-ups across every
# library the frame has loaded). Its variables stay preemptible: the linker's dynamic list names
# every variable the library's objects define, so where a program or another library holds the one
# copy of a variable (a copy relocation, an inline variable, a template's static member), the
# library still uses that copy. Type information and virtual tables need no single copy: the
# standard library compares types by name, and two virtual tables of a class hold the same entries.
#
# Usage: KvLinkShared.sh <link command...>   (other links run unchanged)
case " $* " in
  *" -shared "*) ;;
  *) exec "$@" ;;
esac

out=
prev=
objects=
for arg in "$@"; do
  [ "$prev" = "-o" ] && out=$arg
  case "$arg" in
    *.o | *.a) objects="$objects $arg" ;;
    @*) objects="$objects $(tr -s ' \n' '\n\n' < "${arg#@}" | grep -E '\.(o|a)$' | tr '\n' ' ')" ;;
  esac
  prev=$arg
done
if [ -z "$out" ]; then
  echo "KvLinkShared.sh: no output file in the link command" >&2
  exit 1
fi

# Defined data symbols (nm's B, D, G, R, S, V and u), without virtual tables (_ZTV), type
# information and its names (_ZTI, _ZTS), VTTs (_ZTT) and construction virtual tables (_ZTC).
list="$out.dynlist"
# shellcheck disable=SC2086 # one word per object file
nm -g -P --defined-only $objects > "$list.nm" || exit 1
{
  echo "{"
  awk '$2 ~ /^[BDGRSVu]$/ && $1 !~ /^_ZT[VISTC]/ { print "  " $1 ";" }' "$list.nm" | sort -u
  echo "};"
} > "$list" || exit 1
rm -f "$list.nm"
exec "$@" "-Wl,--dynamic-list=$list"
