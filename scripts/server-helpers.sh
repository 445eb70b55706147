# Shell helpers of the scripts that run quarnpython (or another parser
# server) for a while. The server is named after its program's base name: a
# name of the script's own keeps it clear of any server already serving this
# user. Source this file; it runs nothing by itself.

server_pid=""
server_name=""
server_socket=""

# server_start PROGRAM DIR NAME [ARG...]: links PROGRAM as DIR/NAME, starts
# it in the background with the arguments and waits until its socket listens:
# at most two minutes, which bound a hang only (a busy machine may start a
# server slowly). Sets server_pid and server_socket; returns 1 when the server
# did not start. With SERVER_WITHOUT_PROC=1 (as root) the server runs where
# /proc cannot be read, as in a sandbox: in a mount namespace of its own with
# an empty file system over /proc. Its /proc entries stay readable from
# outside under the same pid.
server_start() {
  server_name="$3"
  ln -s "$1" "$2/$3"
  if [ "${SERVER_WITHOUT_PROC:-0}" = 1 ]; then
    [ "$(id -u)" -eq 0 ] || { echo "server_start: SERVER_WITHOUT_PROC=1 needs root" >&2; return 1; }
    unshare --mount --propagation private \
      bash -c 'mount -t tmpfs -o size=64k none /proc && exec "$0" "$@"' "$2/$3" "${@:4}" &
  else
    "$2/$3" "${@:4}" &
  fi
  server_pid=$!
  local deadline=$((SECONDS + 120))
  while [ "$SECONDS" -lt "$deadline" ]; do
    server_socket="$(grep -o "/tmp/.quarndir2/${server_name}V0.30_[^ ]*" /proc/net/unix 2>/dev/null | head -1 || true)"
    [ -n "$server_socket" ] && return 0
    kill -0 "$server_pid" 2>/dev/null || return 1
    sleep 0.05
  done
  return 1
}

# server_cleanup: ends a server that still runs and removes its socket files.
server_cleanup() {
  if [ -n "$server_pid" ] && kill -0 "$server_pid" 2>/dev/null; then
    kill "$server_pid"
    wait "$server_pid" 2>/dev/null || true
  fi
  if [ -n "$server_name" ]; then rm -f "/tmp/.quarndir2/${server_name}V0.30_"*; fi
}

# server_cpu: CPU seconds (user + system) the server has used so far.
server_cpu() {
  awk -v hz="$(getconf CLK_TCK)" '{ printf "%.3f\n", ($14 + $15) / hz }' "/proc/$server_pid/stat"
}

# server_stop CLIENT: asks the server to stop through the protocol client
# CLIENT (quarnclient) and waits for it. Sets server_status to its exit status
# and forgets server_pid.
server_stop() {
  "$1" --socket "$server_socket" --stop >/dev/null
  server_status=0
  wait "$server_pid" || server_status=$?
  server_pid=""
}

# server_cpu_ns: CPU nanoseconds the server has run so far (finer than
# server_cpu); server_peak_kb: its peak resident memory in KiB.
server_cpu_ns() { local t _; read -r t _ < "/proc/$server_pid/schedstat"; echo "$t"; }
server_peak_kb() { awk '/^VmHWM/ { print $2 }' "/proc/$server_pid/status"; }

# server_measured CLIENT BEFORE: after a request that began when the server's
# CPU time was BEFORE (server_cpu_ns), sets ns to the CPU nanoseconds of the
# request and kb to the server's peak resident memory, and stops it; ns is
# "crashed" when the server is gone. Then removes its socket files.
server_measured() {
  if kill -0 "$server_pid" 2>/dev/null && [ -e "$server_socket" ]; then
    ns=$(($(server_cpu_ns) - $2))
    kb=$(server_peak_kb)
    server_stop "$1"
  else
    ns=crashed
    wait "$server_pid" 2>/dev/null || true
    server_pid=""
  fi
  server_cleanup
  server_name=""
}
