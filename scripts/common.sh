# Shared by scripts/test and scripts/run: the source folder and ccache settings that let
# a fresh clone reuse objects compiled by an earlier clone.
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export CCACHE_BASEDIR="$ROOT"
export CCACHE_NOHASHDIR=1
export CCACHE_COMPILERCHECK=content
"$ROOT/scripts/setup"
