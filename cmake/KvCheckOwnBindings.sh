#!/bin/sh
# Fails when a shared library given leaves a reference to one of its own virtual tables or type
# informations to the dynamic loader's symbol look-up (KvLinkShared.sh binds them when linking).
# Usage: KvCheckOwnBindings.sh library.so...
status=0
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
for lib in "$@"; do
  nm -D --defined-only "$lib" | awk '$3 ~ /^_ZT[VISTC]/ { print $3 }' | sort -u > "$work/defined" || exit 1
  readelf -rW "$lib" | awk '$5 ~ /^_ZT[VISTC]/ { sub(/@.*/, "", $5); print $5 }' | sort -u > "$work/looked_up" || exit 1
  comm -12 "$work/defined" "$work/looked_up" > "$work/both"
  if [ -s "$work/both" ]; then
    echo "$lib: $(wc -l < "$work/both") of its own virtual tables and type informations are looked up when loaded, e.g.:"
    head -3 "$work/both"
    status=1
  fi
done
[ "$status" -eq 0 ] && echo "$# libraries bind their own virtual tables and type informations"
exit "$status"
