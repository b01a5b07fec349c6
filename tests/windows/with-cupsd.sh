#!/usr/bin/env bash
# Runs a Windows spooler test program under wine against a private CUPS
# scheduler: with-cupsd.sh PROGRAM.exe [ARGS...]
#
# The scheduler has a configuration of its own in a temporary folder, listens
# on a free loopback port only and holds one raw queue whose device is a
# loopback port where the program itself listens. The program learns both
# from ZP_SPOOLER_QUEUE and ZP_SPOOLER_PRINTER_PORT; wine's spooler reaches the
# scheduler through CUPS_SERVER. The scheduler is stopped by its process id
# and its folder removed on every way out.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
queue=zp-wine-raw
description="Zelpo Parvel wine test queue"

root=$(mktemp -d "${TMPDIR:-/tmp}/zp-wine-cupsd-XXXXXX")
cupsd_pid=""
cleanup() {
  if [[ -n $cupsd_pid ]]; then
    kill -TERM "$cupsd_pid" 2>/dev/null || true
    for _ in $(seq 100); do kill -0 "$cupsd_pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$cupsd_pid" 2>/dev/null || true
    wait "$cupsd_pid" 2>/dev/null || true
  fi
  rm -rf -- "$root"
}
trap cleanup EXIT

accepts() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# A loopback port that nothing listens on now (chosen at random; another
# process may still take it, and the start below then tries another).
free_port() {
  local port
  for _ in $(seq 50); do
    port=$((20000 + RANDOM % 40000))
    if ! accepts "$port"; then echo "$port"; return 0; fi
  done
  return 1
}

# Backends run as the scheduler's unprivileged user and read the spooled files.
chmod 755 "$root"
for d in conf spool cache state tmp log; do mkdir -m 755 "$root/$d"; done
cat >"$root/conf/cups-files.conf" <<CONF
ServerRoot $root/conf
RequestRoot $root/spool
CacheDir $root/cache
StateDir $root/state
TempDir $root/tmp
ServerKeychain $root/conf/ssl
Printcap $root/conf/printcap
AccessLog $root/log/access_log
ErrorLog $root/log/error_log
PageLog $root/log/page_log
DataDir /usr/share/cups
ServerBin /usr/lib/cups
DocumentRoot /usr/share/cups/doc-root
CreateSelfSignedCerts no
SystemGroup root
CONF

start_cupsd() {
  local port=$1
  cat >"$root/conf/cupsd.conf" <<CONF
LogLevel info
Listen 127.0.0.1:$port
FatalErrors config listen
Browsing No
BrowseLocalProtocols none
DefaultShared No
WebInterface No
ErrorPolicy abort-job
PreserveJobFiles No
DefaultAuthType None
<Location />
  Order deny,allow
  Deny from all
  Allow from 127.0.0.1
</Location>
<Policy default>
  JobPrivateAccess all
  JobPrivateValues none
  SubscriptionPrivateAccess all
  SubscriptionPrivateValues none
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF
  /usr/sbin/cupsd -f -c "$root/conf/cupsd.conf" -s "$root/conf/cups-files.conf" \
    </dev/null >>"$root/log/cupsd.out" 2>&1 &
  cupsd_pid=$!
  for _ in $(seq 150); do
    if accepts "$port"; then return 0; fi
    if ! kill -0 "$cupsd_pid" 2>/dev/null; then break; fi
    sleep 0.1
  done
  kill -TERM "$cupsd_pid" 2>/dev/null || true
  wait "$cupsd_pid" 2>/dev/null || true
  cupsd_pid=""
  return 1
}

server_port=""
for _ in 1 2 3; do
  port=$(free_port)
  if start_cupsd "$port"; then server_port=$port; break; fi
done
if [[ -z $server_port ]]; then
  echo "with-cupsd: cupsd did not start:" >&2
  cat "$root/log/cupsd.out" "$root/log/error_log" >&2 2>/dev/null || true
  exit 1
fi

printer_port=$(free_port)
# Without -m the queue has no driver: a raw queue.
timeout 20 /usr/sbin/lpadmin -h "127.0.0.1:$server_port" -p "$queue" -D "$description" \
  -v "socket://127.0.0.1:$printer_port" -E

status=0
CUPS_SERVER="127.0.0.1:$server_port" ZP_SPOOLER_QUEUE="$queue" ZP_SPOOLER_PRINTER_PORT="$printer_port" \
  "$here/with-wine.sh" "$@" || status=$?
if ((status != 0)); then
  echo "--- scheduler log ---" >&2
  cat "$root/log/error_log" >&2 2>/dev/null || true
fi
exit "$status"
