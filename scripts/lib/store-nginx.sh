# Sourced by test stages: Debian's nginx serving a content store directory
# over HTTPS on 127.0.0.1, with a throw-away CA, its configuration under the
# stage's work directory, run as a child and stopped by its pid.
#   serve_store WORK STORE [PATH=DIR...]: serves STORE at
#   https://127.0.0.1:PORT/orlix/, and each DIR at /PATH/; sets store_url
#   (without /orlix), exports ORLIX_CA_FILE and appends the server's pid to the
#   array nginx_pids.
#   stop_store_servers: stops them (for the caller's trap).
nginx_pids=()

stop_store_servers() {
  local pid
  for pid in "${nginx_pids[@]}"; do kill -QUIT "$pid" 2>/dev/null || true; done
  for pid in "${nginx_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}

serve_store() {
  local work=$1 store=$2 certs="$1/certs" nginx_dir="$1/nginx" port attempt pid extra more_locations=""
  for extra in "${@:3}"; do
    more_locations+="    location /${extra%%=*}/ { alias ${extra#*=}/; }"$'\n'
  done
  mkdir -p "$certs" "$nginx_dir"
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj "/CN=Orlix store test CA" -days 2 \
    -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign \
    -keyout "$certs/ca.key" -out "$certs/ca.pem" 2>/dev/null
  openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj "/CN=127.0.0.1" \
    -keyout "$certs/server.key" -out "$certs/server.csr" 2>/dev/null
  openssl x509 -req -in "$certs/server.csr" -CA "$certs/ca.pem" -CAkey "$certs/ca.key" -CAcreateserial -days 2 \
    -extfile <(printf 'subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n') -out "$certs/server.pem" 2>/dev/null
  # nginx takes no port 0: a port that was free a moment ago, again if taken meanwhile.
  for attempt in 1 2 3; do
    port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    cat >"$nginx_dir/nginx.conf" <<CONF
daemon off;
worker_processes 1;
pid $nginx_dir/nginx.pid;
error_log $nginx_dir/error.log;
events { worker_connections 64; }
http {
  types { application/json json; application/zip zip; text/plain txt; }
  default_type application/octet-stream;
  access_log $nginx_dir/access.log;
  client_body_temp_path $nginx_dir/body;
  proxy_temp_path $nginx_dir/proxy;
  fastcgi_temp_path $nginx_dir/fastcgi;
  uwsgi_temp_path $nginx_dir/uwsgi;
  scgi_temp_path $nginx_dir/scgi;
  server {
    listen 127.0.0.1:$port ssl;
    ssl_certificate $certs/server.pem;
    ssl_certificate_key $certs/server.key;
    location /orlix/ { alias $store/; }
${more_locations}  }
}
CONF
    nginx -p "$nginx_dir" -c "$nginx_dir/nginx.conf" -e "$nginx_dir/error.log" &
    pid=$!
    for _ in $(seq 50); do
      # Any answer of the server will do: the store may still be empty.
      if curl -s --cacert "$certs/ca.pem" -o /dev/null "https://127.0.0.1:$port/orlix/"; then
        nginx_pids+=("$pid")
        store_url="https://127.0.0.1:$port"
        export ORLIX_CA_FILE="$certs/ca.pem"
        return 0
      fi
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -QUIT "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  echo "FAILED: nginx did not serve the store:"
  cat "$nginx_dir/error.log"
  return 1
}
