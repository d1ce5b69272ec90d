#!/usr/bin/env bash
# The README's recipes for setting a till up on SQLite and on PostgreSQL, run as the README
# shows them, against a PostgreSQL cluster of this test's own (scripts/test-pg: TLS only, its
# own CA), so that the role and database the recipe makes meet nothing of other tests:
#   readme-recipes.sh SOURCE_DIR PROGRAM
# Each command of the README's sh blocks in those two sections runs with only what a reader
# changes: the server's name (127.0.0.1 and the cluster's port for db.shop.local), the CA file,
# the schema folder of the source tree for the installed one, the program built here for
# `magazin`, a fresh home, and what the commands ask for typed on their standard input (or on
# a terminal, for the --setup that asks its questions there).
set -euo pipefail
source_dir=$(realpath "$1")
program=$(realpath "$2")
fail() { echo "FAIL: $*" >&2; exit 1; }

missing=()
for tool in createuser createdb psql script setsid initdb; do
  case $tool in
    initdb) [ -x /usr/lib/postgresql/15/bin/initdb ] || command -v initdb >/dev/null || missing+=(initdb) ;;
    *) command -v "$tool" >/dev/null || missing+=("$tool") ;;
  esac
done
if [ ${#missing[@]} -gt 0 ]; then
  part="${missing[*]} (postgresql-15, util-linux: scripts/install-deps)"
  ci=${CI:-}
  if [ "${ci,,}" = true ] || [ "$ci" = 1 ]; then fail "CI=true, and this test needs $part"; fi
  echo "readme_recipes: partial run: without $part: tests readme_recipes" >&2
  exit 77
fi

work=$(mktemp -d /tmp/magazin-readme.XXXXXX)
chmod 711 "$work"
cleanup() { "$source_dir/scripts/test-pg" stop "$work/pg" >/dev/null 2>&1 || true; rm -rf "$work"; }
trap cleanup EXIT
"$source_dir/scripts/test-pg" start "$work/pg" >/dev/null
# shellcheck disable=SC1091
source "$work/pg/env"
admin_password=$(cat "$work/pg/pwfile")   # the cluster's postgres role has the same password
# The server sends its certificate with the CA's, as a server whose certificate is to be pinned
# must (the pin holds the whole chain).
as_pg() { if [ "$(id -u)" -eq 0 ]; then (cd / && runuser -u postgres -- "$@"); else "$@"; fi; }
as_pg bash -c "cat '$work/pg/tls/ca.crt' >> '$work/pg/tls/server.crt'"
pg_ctl=/usr/lib/postgresql/15/bin/pg_ctl
[ -x "$pg_ctl" ] || pg_ctl=pg_ctl
as_pg "$pg_ctl" -D "$work/pg/data" reload >/dev/null
kassa_password="Касса-$RANDOM-пароль"
# The fingerprint an administrator reads off the server's certificate there.
fingerprint=$(openssl x509 -noout -fingerprint -sha256 -in "$work/pg/tls/server.crt" | sed 's/.*=//')

# The sh blocks of one section of the README (from its heading to the next one), one command
# a line, continuation lines joined.
commands_of() {
  awk -v section="$1" '
    /^#/ { inside = ($0 == section) ; next }
    inside && /^```sh/ { block = 1; next }
    inside && /^```/ { block = 0; next }
    inside && block { print }' "$source_dir/README.md" \
  | sed -e ':a' -e '/\\$/N; s/\\\n *//; ta'
}

mkdir -p "$work/bin" "$work/home"
ln -s "$program" "$work/bin/magazin"
adapt() {
  sed -e "s|db\.shop\.local,5432|$MAGAZIN_TEST_PG_HOST,$MAGAZIN_TEST_PG_PORT|g" \
      -e "s|db\.shop\.local|$MAGAZIN_TEST_PG_HOST|g" \
      -e "s|/etc/ssl/certs/shop-ca\.pem|$MAGAZIN_TEST_PG_CAFILE|g" \
      -e "s|/usr/share/magazin/schema|$source_dir/data/schema|g" \
      -e "s|MAGAZIN_PASSWORD='\.\.\.'|MAGAZIN_PASSWORD='$kassa_password'|g" \
      -e "s|--pin-certificate [0-9A-F:.]*|--pin-certificate $fingerprint|g"
}

# Runs one command as a reader would, in a shell of a fresh session (no terminal: the
# PostgreSQL tools then read what they ask for from standard input); --setup without
# MAGAZIN_PASSWORD and without </dev/null gets a terminal of its own, as on the till.
run() {
  local command=$1 answers
  case $command in
    createuser*) answers="$kassa_password"$'\n'"$kassa_password"$'\n'"$admin_password"$'\n' ;;
    createdb*) answers="$admin_password"$'\n' ;;
    psql*) answers="$kassa_password"$'\n' ;;
    *) answers="" ;;
  esac
  echo "+ $command"
  if [[ $command == "magazin --setup"* && $command != *"</dev/null"* ]]; then
    # Enter for each question the command line leaves open (the values in brackets), then the
    # password once it is asked for: the terminal drops what was typed before echo went off.
    rm -f "$work/answers" "$work/last.log"
    mkfifo "$work/answers"
    setsid script -qefc "$command" /dev/null <"$work/answers" >"$work/last.log" 2>&1 &
    local pid=$!
    exec 3>"$work/answers"
    printf '\n\n\n\n' >&3
    for _ in $(seq 600); do
      grep -q 'не показывается' "$work/last.log" 2>/dev/null && break
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    printf '%s\n' "$kassa_password" >&3
    exec 3>&-
    local status=0
    wait "$pid" || status=$?
    cat "$work/last.log"
    return "$status"
  fi
  printf '%s' "$answers" | setsid bash -c "$command" 2>&1
}

export HOME=$work/home PATH="$work/bin:$PATH" PGPORT=$MAGAZIN_TEST_PG_PORT PGSSLMODE=verify-full \
       PGSSLROOTCERT=$MAGAZIN_TEST_PG_CAFILE DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/magazin-test-bus
unset XDG_CONFIG_HOME XDG_DATA_HOME MAGAZIN_PASSWORD PGPASSWORD PGUSER PGHOST PGDATABASE
cd "$work/home"

for section in "### SQLite" "### PostgreSQL"; do
  mapfile -t commands < <(commands_of "$section" | adapt)
  [ ${#commands[@]} -ge 2 ] || fail "no commands under $section in the README"
  for command in "${commands[@]}"; do
    out=$(run "$command") || { echo "$out"; fail "under $section: $command"; }
    echo "$out"
    if [[ $command == magazin* ]] && ! grep -q 'Проверка пройдена' <<<"$out"; then
      fail "under $section the check did not pass: $command"
    fi
  done
done

# What the PostgreSQL recipe made is what the till opens: the settings name the server, and
# the check passes with the password given at every start (no keyring here).
grep -q "DataSource=\"$MAGAZIN_TEST_PG_HOST,$MAGAZIN_TEST_PG_PORT\"" "$HOME/.config/magazin/magazin.ini" \
  || fail "the settings file does not name the server: $(cat "$HOME/.config/magazin/magazin.ini")"
MAGAZIN_PASSWORD=$kassa_password magazin --check </dev/null | tail -1 | grep -q 'Проверка пройдена' \
  || fail "--check on what the PostgreSQL recipe made"
echo "README recipes for SQLite and PostgreSQL: passed"
