#!/usr/bin/env bash
# Installs what is missing, builds the client, starts the local service and
# runs the client against it (under a virtual display when there is none).
# With VELTRA_API_BASE_URL set, no local service is started and the client
# talks to that service instead. Arguments are not used.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh --target VeltraIM

service_pid=""
service_log=""
runtime_dir=""
cleanup() {
  if [ -n "$service_pid" ]; then
    kill "$service_pid" 2>/dev/null || true
    wait "$service_pid" 2>/dev/null || true
  fi
  [ -n "$service_log" ] && rm -f "$service_log"
  [ -n "$runtime_dir" ] && rm -rf "$runtime_dir"
  return 0
}
trap cleanup EXIT INT TERM

if [ -z "${VELTRA_API_BASE_URL:-}" ]; then
  port="${VELTRA_DEVSERVICE_PORT:-8787}"
  service_log="$(mktemp -t veltra-devservice.XXXXXX)"
  node devservice/server.js --port "$port" --quiet >"$service_log" 2>&1 &
  service_pid=$!
  # Wait for the service's start line (it names the port it listens on).
  for _ in $(seq 1 150); do
    if grep -q 'DEVSERVICE_LISTENING' "$service_log"; then break; fi
    if ! kill -0 "$service_pid" 2>/dev/null; then
      echo "run: the local service did not start:" >&2
      cat "$service_log" >&2
      exit 1
    fi
    sleep 0.1
  done
  if ! grep -q 'DEVSERVICE_LISTENING' "$service_log"; then
    echo "run: the local service did not report its port in time" >&2
    exit 1
  fi
  port="$(sed -n 's/.*DEVSERVICE_LISTENING port=\([0-9]*\).*/\1/p' "$service_log" | head -n 1)"
  export VELTRA_API_BASE_URL="http://127.0.0.1:${port}"
  echo "run: local service at ${VELTRA_API_BASE_URL}"
  echo "run: sign in with account demo, password demo123 (or phone 13800000000, SMS code 123456)"
fi

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  build/app/VeltraIM
else
  echo "run: no display; running under xvfb-run"
  # A virtual display has no desktop session: give the client its private
  # runtime folder, as a session would.
  if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    runtime_dir="$(mktemp -d -t veltra-runtime.XXXXXX)"
    export XDG_RUNTIME_DIR="$runtime_dir"
  fi
  xvfb-run -a -s "-screen 0 1280x800x24" build/app/VeltraIM
fi
