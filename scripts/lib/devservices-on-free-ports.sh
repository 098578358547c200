# Sourced by test scripts: start_devservices DIR starts build/bin/orlix-devservices
# on free ports with its data, content and update directories under DIR
# (content and update may already be filled), in the background, and waits
# until it serves; its pid is appended to the caller's `pids` array. Then
# service_setting NAME prints the value of one of the settings it announced
# (ORLIX_ACCOUNT_URL, ORLIX_CONTENT_URL, ORLIX_UPDATE_URL, ORLIX_CA_FILE).
# Exits the caller when the services do not come up.

start_devservices() {
  devservices_dir=$1
  mkdir -p "$devservices_dir/content" "$devservices_dir/update"
  build/bin/orlix-devservices --data-dir "$devservices_dir/data" --content "$devservices_dir/content" \
    --update "$devservices_dir/update" --account-port 0 --content-port 0 --update-port 0 --quiet \
    >"$devservices_dir/output" 2>&1 &
  pids+=($!)
  for _ in $(seq 200); do grep -q "Press Ctrl-C to stop." "$devservices_dir/output" && return 0; sleep 0.1; done
  echo "FAILED: orlix-devservices did not come up:"
  cat "$devservices_dir/output"
  exit 1
}

service_setting() { sed -n "s/^ *export $1=//p" "$devservices_dir/output"; }
