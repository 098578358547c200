# Sourced by the publishing stages, from the repository root:
#   sample_builds DIR: builds orlix-publish and orlix-invoke, makes DIR afresh
#   and fills DIR/builds with the sample game's build folders (1.0.0, 1.1.0,
#   1.2.0). Sets publish (the tool), work (DIR) and builds.

sample_builds() {
  cmake --build build --target orlix-publish orlix-invoke >/dev/null
  publish="$PWD/build/bin/orlix-publish"
  work=$1
  rm -rf "$work"
  # A web server's workers run as another user (nobody, when the stage runs
  # as root): a store under DIR must be readable to them as the tool leaves it.
  mkdir -p -m 755 "$work"
  builds="$work/builds"
  python3 tools/sample-game/make_sample_game.py --build-folders "$builds" --pad-kib 256 >/dev/null
}
