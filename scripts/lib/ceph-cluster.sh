# Sourced by a test stage: a one-node Ceph cluster with radosgw on 127.0.0.1,
# everything under $ceph_dir, each daemon run in the foreground as a child of
# the stage and stopped by its pid (ceph_stop). Sets rgw_url, and the keys of
# one user in rgw_access_key and rgw_secret_key.
#   ceph_start DIR
# Authentication is off, the one OSD keeps its objects in memory, pools hold
# one copy with few placement groups: nothing here outlives the stage.

ceph_pids=()

ceph_free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# The gateway first, the monitor last: each stops while what it talks to is up.
ceph_stop() {
  local i pid
  for ((i = ${#ceph_pids[@]} - 1; i >= 0; i--)); do
    pid=${ceph_pids[i]}
    kill -TERM "$pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  ceph_pids=()
}

ceph_fail() {
  echo "FAILED: $1"
  local log
  for log in "$ceph_dir"/log/*; do
    [ -f "$log" ] || continue
    echo "--- last lines of $log"
    tail -15 "$log"
  done
  return 1
}

ceph_start() {
  ceph_dir=$1
  rm -rf "$ceph_dir"
  mkdir -p "$ceph_dir"/{mon,osd0,run,log}
  local fsid mon_port rgw_port osd_uuid
  fsid=$(uuidgen)
  mon_port=$(ceph_free_port)
  rgw_port=$(ceph_free_port)
  ceph_conf="$ceph_dir/ceph.conf"
  cat >"$ceph_conf" <<CONF
[global]
fsid = $fsid
mon host = v1:127.0.0.1:$mon_port
public network = 127.0.0.0/8
auth cluster required = none
auth service required = none
auth client required = none
auth allow insecure global id reclaim = true
run dir = $ceph_dir/run
admin socket = $ceph_dir/run/\$name.asok
log file = $ceph_dir/log/\$name.log
pid file = $ceph_dir/run/\$name.pid
keyring = $ceph_dir/keyring
osd pool default size = 1
osd pool default min size = 1
osd pool default pg num = 8
osd pool default pgp num = 8
osd pool default pg autoscale mode = off
osd crush chooseleaf type = 0
# The OSD is placed in the map below before it starts: its own placement at
# start can reach the monitor before it knows the cluster's fsid and fail.
osd crush update on start = false
osd class update on start = false
mon allow pool size one = true
mon warn on pool no redundancy = false
mon data avail warn = 1
mon data avail crit = 0
ms bind ipv6 = false
[mon.a]
mon data = $ceph_dir/mon
[osd.0]
osd data = $ceph_dir/osd0
osd objectstore = memstore
memstore device bytes = 2147483648
[client.rgw]
rgw frontends = beast endpoint=127.0.0.1:$rgw_port
rgw data = $ceph_dir/rgw
rgw dns name = 127.0.0.1
rgw multipart min part size = 65536
# The beast front end logs each request, with its path and status, at level 1.
debug rgw = 1/5
CONF
  ceph-authtool --create-keyring "$ceph_dir/keyring" --gen-key -n mon. --cap mon 'allow *' >/dev/null
  monmaptool --create --add a "v1:127.0.0.1:$mon_port" --fsid "$fsid" "$ceph_dir/monmap" >/dev/null
  ceph-mon -c "$ceph_conf" --mkfs -i a --monmap "$ceph_dir/monmap" --keyring "$ceph_dir/keyring" ||
    { ceph_fail "ceph-mon --mkfs"; return 1; }
  ceph-mon -c "$ceph_conf" -i a -f >>"$ceph_dir/log/mon.out" 2>&1 &
  ceph_pids+=($!)
  timeout 60 ceph -c "$ceph_conf" --connect-timeout 30 mon stat >/dev/null 2>&1 || { ceph_fail "the monitor does not answer"; return 1; }

  osd_uuid=$(uuidgen)
  local id
  id=$(ceph -c "$ceph_conf" osd new "$osd_uuid") || { ceph_fail "ceph osd new"; return 1; }
  [ "$id" = 0 ] || { ceph_fail "the OSD was given id $id"; return 1; }
  ceph-osd -c "$ceph_conf" -i 0 --mkfs --osd-uuid "$osd_uuid" >/dev/null 2>&1 || { ceph_fail "ceph-osd --mkfs"; return 1; }
  { ceph -c "$ceph_conf" osd crush add-bucket node host &&
    ceph -c "$ceph_conf" osd crush move node root=default &&
    ceph -c "$ceph_conf" osd crush add osd.0 1.0 host=node; } >/dev/null 2>&1 || { ceph_fail "placing the OSD"; return 1; }
  ceph-osd -c "$ceph_conf" -i 0 -f >>"$ceph_dir/log/osd.out" 2>&1 &
  ceph_pids+=($!)

  radosgw -c "$ceph_conf" -n client.rgw -f >>"$ceph_dir/log/rgw.out" 2>&1 &
  ceph_pids+=($!)
  rgw_url="http://127.0.0.1:$rgw_port"
  local up=0
  local pid
  for _ in $(seq 900); do
    if curl -s -o /dev/null "$rgw_url/"; then up=1; break; fi
    for pid in "${ceph_pids[@]}"; do kill -0 "$pid" 2>/dev/null || break 2; done
    sleep 0.1
  done
  [ "$up" = 1 ] || { ceph_fail "radosgw does not answer at $rgw_url (or a daemon ended)"; return 1; }
  rgw_access_key=orlixtestaccesskey
  rgw_secret_key=orlixtestsecretkey0123456789
  radosgw-admin -c "$ceph_conf" -n client.rgw user create --uid studio --display-name Studio \
    --access-key "$rgw_access_key" --secret-key "$rgw_secret_key" >/dev/null 2>&1 ||
    { ceph_fail "radosgw-admin user create"; return 1; }
}
