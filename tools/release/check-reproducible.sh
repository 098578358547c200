#!/usr/bin/env bash
# tools/release/check-reproducible.sh [COMMIT]: builds the release of COMMIT
# (default HEAD) twice, in two checkouts at different paths and at different
# times, and compares what a release ships: Launcher.exe, the installer, the
# .deb and the Linux executable. Identical bytes mean anyone can check that a
# release was built from the source it claims.
#
# Each build is tools/release/release.py with the version the commit's
# CMakeLists.txt sets; it takes SOURCE_DATE_EPOCH from the commit. With an
# Authenticode identity in the environment (ORLIX_AUTHENTICODE_*) the Windows
# files are signed, and compared after `osslsigncode remove-signature`;
# without one the builds are --unsigned. Files that differ go through
# diffoscope, whose report lands beside them.
#
# The compile cache may serve the first build but never the second
# (CCACHE_DISABLE), which compiles everything itself in its own directory: a
# cached object made elsewhere matching a fresh one shows that compiling is
# deterministic and leaves no path behind, while two builds from one cache
# would hide both. ORLIX_REPRO_CCACHE=none keeps the cache from both builds,
# =both lets it serve both (a quick check of linking and packaging only).
# Expensive (a full build of both platforms at least): not part of the test
# command. Prints one line per file, exits 1 when any differs.
#   ORLIX_REPRO_DIR   where the checkouts and reports go (default a new
#                     directory under /tmp, kept for reading)
#   ORLIX_REPRO_KEEP=1  keeps both checkouts with their build trees, to
#                     compare objects when the linked files differ
set -euo pipefail
root=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)
commit=$(git -C "$root" rev-parse --verify "${1:-HEAD}^{commit}")
work=${ORLIX_REPRO_DIR:-$(mktemp -d /tmp/orlix-reproducible.XXXXXX)}
mkdir -p "$work"
version=$(git -C "$root" show "$commit:CMakeLists.txt" |
  sed -n 's/^set(ORLIX_VERSION "\([^"]*\)".*/\1/p')
cache_mode=${ORLIX_REPRO_CCACHE:-first}
case "$cache_mode" in first | none | both) ;; *) echo "ORLIX_REPRO_CCACHE: first, none or both" >&2; exit 2 ;; esac
command -v diffoscope >/dev/null || { echo "diffoscope is missing: apt-get install diffoscope-minimal" >&2; exit 2; }
signing=(--unsigned)
[ -n "${ORLIX_AUTHENTICODE_PKCS12:-}" ] && signing=()
echo "reproducibility of $commit (version $version) in $work; compile cache: $cache_mode"

# Two checkouts whose paths differ in length and depth, so a path that leaks
# into a file shows.
checkouts=("$work/first/orlix" "$work/second-checkout/nested/orlix")
cleanup() {
  [ "${ORLIX_REPRO_KEEP:-}" = 1 ] && return
  for checkout in "${checkouts[@]}"; do
    git -C "$root" worktree remove --force "$checkout" 2>/dev/null || true
  done
}
trap cleanup EXIT

for checkout in "${checkouts[@]}"; do
  unset CCACHE_DISABLE
  if [ "$cache_mode" = none ] || { [ "$cache_mode" = first ] && [ "$checkout" = "${checkouts[1]}" ]; }; then
    export CCACHE_DISABLE=1
  fi
  rm -rf "$checkout"
  git -C "$root" worktree add --detach "$checkout" "$commit" >/dev/null
  started=$SECONDS
  if [ -f "$checkout/ui/package.json" ]; then
    (cd "$checkout/ui" && npm ci --no-audit --no-fund --loglevel=error --prefer-offline >/dev/null)
  fi
  "$checkout/tools/release/release.py" "$version" --development --base-url https://updates.invalid/packages \
    --out "$checkout/../release" "${signing[@]}" >"$checkout/../release.log" 2>&1 ||
    { echo "FAILED: the release build in $checkout"; tail -30 "$checkout/../release.log"; exit 1; }
  launcher="$checkout/build/release-windows/authenticode/Launcher.exe"  # the signed one, when signed
  [ -f "$launcher" ] || launcher="$checkout/build/release-windows/bin/Launcher.exe"
  cp "$launcher" "$checkout/../release/Launcher.exe"
  echo "built in $checkout: $((SECONDS - started)) s${CCACHE_DISABLE:+ (no compile cache)}"
done

files=(Launcher.exe "Orlix-Launcher-setup-$version.exe" "Orlix-Launcher-$version-amd64.deb"
       "Orlix-Launcher-$version-linux-x86_64")
different=0
for name in "${files[@]}"; do
  compared=()
  for checkout in "${checkouts[@]}"; do
    file="$checkout/../release/$name"
    if [[ "$name" == *.exe ]] && osslsigncode extract-signature -in "$file" -out /dev/null >/dev/null 2>&1; then
      osslsigncode remove-signature -in "$file" -out "$file.unsigned" >/dev/null
      file="$file.unsigned"
    fi
    compared+=("$(realpath "$file")")
  done
  first=$(sha256sum <"${compared[0]}" | cut -d' ' -f1)
  second=$(sha256sum <"${compared[1]}" | cut -d' ' -f1)
  if [ "$first" = "$second" ]; then
    echo "identical  $name  sha256 $first"
  else
    different=1
    report="$work/diffoscope-$name.txt"
    diffoscope --text "$report" "${compared[@]}" >/dev/null 2>&1 || true
    echo "DIFFERENT  $name  $first / $second (diffoscope: $report)"
  fi
done
exit $different
