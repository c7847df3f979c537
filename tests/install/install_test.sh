#!/usr/bin/env bash
# Installs the build tree into a fresh prefix and runs the installed programs from there: they
# must find their Resource folder, catalogues and Docs folder under the prefix (never in the build
# tree), and the prefix must hold the desktop entry, the icons, the udev rule, the catalogues and
# the documents MANUALS and Schemas open.
# Usage: install_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build="$1"
source_dir="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log" >&2; fail "cmake --install"; }

# Started from an unrelated folder, so nothing is found through the working directory.
cd "$work"
version="$("$prefix/bin/w5-workshop" --version)" || fail "w5-workshop --version exited with $?"
echo "$version"
project_version="$(sed -n 's/^project(w5workshop VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")"
grep -qx "w5-workshop $project_version (.*)" <<<"$version" || fail "no version line for $project_version"
grep -qx "Resource folder: $prefix/share/w5-workshop/Resource/" <<<"$version" || fail "Resource folder not under the prefix"
grep -qx "Translations: $prefix/share/locale/" <<<"$version" || fail "catalogues not under the prefix"
grep -qx "Documentation: $prefix/share/w5-workshop/Docs/" <<<"$version" || fail "Docs folder not under the prefix"

help="$("$prefix/bin/w5-cli" --help 2>&1)" || fail "w5-cli --help exited with $?"
grep -q "identify" <<<"$help" || fail "w5-cli --help lists no commands: $help"
"$prefix/bin/w5-simulator" --help >/dev/null 2>&1 || fail "w5-simulator --help"

# What the Resource folder and the catalogues must hold.
for f in share/w5-workshop/Resource/Default_VESK_LPG.ddf share/w5-workshop/Resource/Default_VESK_CNG.ddf \
         share/applications/w5-workshop.desktop share/icons/hicolor/scalable/apps/w5-workshop.svg \
         lib/udev/rules.d/60-w5-workshop.rules; do
  [ -s "$prefix/$f" ] || fail "missing $f"
done
ls "$prefix"/share/w5-workshop/Resource/*.lng >/dev/null 2>&1 || fail "no trouble-code texts"
for po in "$source_dir"/po/*.po; do
  lang="$(basename "$po" .po)"
  [ -s "$prefix/share/locale/$lang/LC_MESSAGES/w5-workshop.mo" ] || fail "no catalogue for $lang"
done

# Each PNG icon is a PNG of its folder's size (width and height from the IHDR chunk).
for size in 16 32 48 64 128 256; do
  png="$prefix/share/icons/hicolor/${size}x${size}/apps/w5-workshop.png"
  [ -s "$png" ] || fail "missing $size px icon"
  [ "$(head -c 4 "$png" | tail -c 3)" = "PNG" ] || fail "$png is not a PNG"
  dims="$(od -An -tu1 -j16 -N8 "$png" | tr -s ' ')"
  read -r w3 w2 w1 w0 h3 h2 h1 h0 <<<"$dims"
  [ $(((w3 << 24) | (w2 << 16) | (w1 << 8) | w0)) -eq "$size" ] || fail "$png is not $size wide"
  [ $(((h3 << 24) | (h2 << 16) | (h1 << 8) | h0)) -eq "$size" ] || fail "$png is not $size high"
done

# The Docs folder: the English user guide as HTML pages whose links and pictures all resolve
# there, and the two connection schemas as PDF.
docs="$prefix/share/w5-workshop/Docs"
for pdf in _en_schema.pdf _en_schemaAdapter.pdf; do
  [ "$(head -c 5 "$docs/$pdf" 2>/dev/null)" = "%PDF-" ] || fail "no PDF $pdf in the Docs folder"
done
pages=0
for page in "$docs"/*/*.html; do
  [ -e "$page" ] || fail "no user guide in the Docs folder"
  head -n 1 "$page" | grep -qx '<!DOCTYPE html>' || fail "$page is not an HTML page"
  pages=$((pages + 1))
  while IFS= read -r target; do
    [ -e "$(dirname "$page")/$target" ] || fail "${page#"$docs"/} links to $target, which is not installed"
  done < <(grep -oE '(href|src)="[^"#:]+' "$page" | sed 's/^[a-z]*="//')
done
[ -s "$docs/en/index.html" ] || fail "no index page of the English user guide"
[ "$pages" -ge "$(ls "$source_dir"/docs/user/*.md | wc -l)" ] || fail "only $pages pages of the user guide installed"

rules="$prefix/lib/udev/rules.d/60-w5-workshop.rules"
for kernel in ttyUSB ttyACM; do
  grep -E "^SUBSYSTEM==\"tty\", KERNEL==\"$kernel\[0-9\]\*\",.*MODE=\"0660\".*GROUP=\"dialout\"" "$rules" >/dev/null ||
    fail "no dialout rule for $kernel"
done

desktop="$prefix/share/applications/w5-workshop.desktop"
grep -qx "Exec=w5-workshop" "$desktop" || fail "the desktop entry does not start w5-workshop"
grep -qx "Icon=w5-workshop" "$desktop" || fail "the desktop entry does not name the icon"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$desktop" || fail "desktop-file-validate"
else
  echo "desktop-file-validate not installed: entry not validated"
fi
echo "installed and checked under $prefix"
