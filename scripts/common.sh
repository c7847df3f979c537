# Shared by scripts/test and scripts/run: the source folder and ccache settings that let
# a fresh clone reuse objects compiled by an earlier clone.
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export CCACHE_BASEDIR="$ROOT"
export CCACHE_NOHASHDIR=1
export CCACHE_COMPILERCHECK=content
"$ROOT/scripts/setup"

# Automoc in an existing build tree does not notice a Q_OBJECT header added to a globbed folder
# (its step reruns only when a file it already knew changes). When the set of source files
# differs from the last build, drop the automoc time stamps so every target rescans.
refresh_autogen() {
  local dir="$1" stamp now
  stamp="$dir/.w5-source-list"
  now=$(cd "$ROOT" && git ls-files -co --exclude-standard -- src sim tests tools | sort | md5sum)
  if [ -d "$dir" ] && [ "$(cat "$stamp" 2>/dev/null)" != "$now" ]; then
    find "$dir" -path '*_autogen/timestamp' -delete
  fi
  mkdir -p "$dir"
  echo "$now" >"$stamp"
}
