#!/usr/bin/env bash
# Fetches the WebView2 SDK (NuGet package Microsoft.Web.WebView2: the C++
# header WebView2.h and WebView2Loader) at a pinned version, once per machine,
# through "dotnet restore" of cmake/webview2-sdk/webview2-sdk.csproj, into
# ${ORLIX_CACHE_DIR:-~/.cache/orlix}/webview2-sdk/VERSION/ -- the unpacked
# package: build/native/include/WebView2.h, build/native/x64/WebView2Loader.dll
# (also runtimes/win-x64/native/) and build/native/x64/WebView2Loader.dll.lib.
#   scripts/windows-webview2-sdk.sh [VERSION]
# Prints that directory as the last line on stdout; dotnet's output goes to
# stderr.
set -euo pipefail

# The newest release that restores here; a new one is a deliberate change.
pinned_version=1.0.4314.35

version=${1:-$pinned_version}
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$repo/scripts/lib/cache-entry.sh"
root="${ORLIX_CACHE_DIR:-$HOME/.cache/orlix}/webview2-sdk"
sdk="$root/$version"

claim_cache_entry "$root" "$sdk" .fetch

# Restored from a copy, so neither obj/ nor the package lands in the checkout.
work=$(mktemp -d "$root/.fetch-$version-XXXXXX")
trap 'rm -rf "$work"' EXIT
cp "$repo/cmake/webview2-sdk/webview2-sdk.csproj" "$work/"
DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 DOTNET_SKIP_FIRST_TIME_EXPERIENCE=1 \
  dotnet restore "$work/webview2-sdk.csproj" -p:WebView2Version="$version" --packages "$work/packages" >&2

package="$work/packages/microsoft.web.webview2/$version"
for f in build/native/include/WebView2.h build/native/x64/WebView2Loader.dll; do
  [ -f "$package/$f" ] || { echo "the package has no $f" >&2; exit 1; }
done
mv -T "$package" "$sdk"
echo "$sdk"
