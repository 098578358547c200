# Sourced by the publishing stages, from the repository root:
#   sample_builds DIR: builds orlix-publish and orlix-invoke, makes DIR afresh
#   and fills DIR/builds with the sample game's build folders (1.0.0, 1.1.0,
#   1.2.0). Sets publish (the tool), work (DIR) and builds. The stage's
#   pushes sign with the development content key, and its launchers
#   (orlix-invoke) check with its public half (ORLIX_CONTENT_PUBKEY).

sample_builds() {
  cmake --build build --target orlix-publish orlix-invoke >/dev/null
  publish="$PWD/build/bin/orlix-publish"
  export ORLIX_PUBLISH_SIGNING_KEY="$PWD/tools/signing/dev-content-key.secret"
  ORLIX_CONTENT_PUBKEY=$(base64 -w0 tools/signing/dev-content-key.pub)
  export ORLIX_CONTENT_PUBKEY
  work=$1
  rm -rf "$work"
  # A web server's workers run as another user (nobody, when the stage runs
  # as root): a store under DIR must be readable to them as the tool leaves it.
  mkdir -p -m 755 "$work"
  builds="$work/builds"
  python3 tools/sample-game/make_sample_game.py --build-folders "$builds" --pad-kib 256 >/dev/null
}
