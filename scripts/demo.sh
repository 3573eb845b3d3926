#!/usr/bin/env bash
# The main job on the embedded default: installs what is needed, builds the generators,
# creates a server folder with its databases, runs every generator with a sample command
# line, lists what was stored, and runs the master package, which runs the others.
#
# Everything lands in out/demo/. The demo's password comes from QUARN_DEMO_PASSWORD
# (a fixed demo value when unset); it reaches the commands on standard input only.
# A run or query that fails does not stop the demo: its other steps still show what they
# can, and the demo ends with status 1, naming every run and query that failed.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
mkdir -p out
echo "== building (log: out/build-demo.log)"
cmake -S . -B build-demo -DCMAKE_BUILD_TYPE=Release -DQUARN_TESTS=OFF >out/build-demo.log 2>&1
cmake --build build-demo -j"$(nproc)" >>out/build-demo.log 2>&1
bin=build-demo
pw="${QUARN_DEMO_PASSWORD:-demo-password}"

out="$PWD/out/demo"
rm -rf "$out"
mkdir -p "$out/exchange" "$out/logs"
# The master package writes its log into its log folder but creates no folder: made once here.
mkdir -p "$out/logs/Quarn_2.6_2_Master_2.6_demo"
server="$out/server"
cp samples/erp/* "$out/exchange/"

echo "== server $server"
printf '%s\n' "$pw" | "$bin/tools/quarn_server" create "$server" sa
printf '%s\n%s\n' "$pw" "$pw" | "$bin/tools/quarn_server" add-login "$server" sa hyuser
for db in HYCommon Tavelin Quendra; do
  lower=$(echo "$db" | tr '[:upper:]' '[:lower:]')
  printf '%s\n' "$pw" | "$bin/tools/quarn_server" create-db "$server" sa "$db" sql/"$lower"/*.sql
done
printf '%s\n' "$pw" | "$bin/tools/quarn_server" create-db "$server" sa HYCommon samples/*.sql

echo "== generators"
# The password of /PWD is the store's login; in this demo it goes on the command line
# as the generators take it (see README).
args=(/DBSERVER:"$server" /USER:sa /PWD:"$pw" /HYCOMMON:HYCommon /HYCOMMONUSER:hyuser
      /HYCOMMONPWD:"$pw" /TAVELIN:Tavelin /EXCHANGE:"$out/exchange" /LOG:"$out/logs"
      /VER:2.6 /WEBSERVER:demo)
# Every generator of the build, the master last; /QUENDRA is the price generator's alone.
for generator in $(find "$bin/jobs" -maxdepth 2 -type f -name 'Quarn_*' -perm -u+x | sort) \
                 "$bin/master/Quarn_Master"; do
  case $(basename "$generator") in
    Quarn_2.6_2_ImportProductPriceData) "$generator" "${args[@]}" /QUENDRA:Quendra ;;
    *) "$generator" "${args[@]}" ;;
  esac
  echo "ran $(basename "$generator")"
done

# The runs and queries that failed, named at the end.
failed=()
# Runs a command with the password lines on its standard input; when it fails, the demo
# goes on and remembers it under the name given.
#   attempt NAME PASSWORD_LINES COMMAND...
attempt() {
  local name=$1 lines=$2
  shift 2
  local status=0 i
  for ((i = 0; i < lines; i++)); do printf '%s\n' "$pw"; done | "$@" || status=${PIPESTATUS[1]}
  if [ "$status" -ne 0 ]; then
    echo "demo: $name failed with status $status" >&2
    failed+=("$name")
  fi
}

echo "== stored packages (name, version, date, owner)"
"$bin/tools/quarn_server" list "$server"

echo "== running the master package"
attempt "the master run" 2 "$bin/tools/quarn_run" "$server" sa Quarn_2.6_2_Master_2.6_demo \
  --secret-global SaPassword
# The master's switch for the price package is off as stored; the price package runs here
# on its own, after the currencies and products are in, and a second time to show that a
# run on the same exports appends nothing.
for run in first second; do
  echo "== running the price package ($run run)"
  attempt "the price run ($run)" 1 "$bin/tools/quarn_run" "$server" sa Quarn_2.6_2_ImportProductPriceData_2.6_demo
  sql="SELECT PRODUCTID, EFFECTIVEDATE, CURRENCYCODE, PRICE FROM dbo.PRODUCTPRICE"
  attempt "the query '$sql' on Quendra after the $run price run" 1 \
    "$bin/tools/quarn_server" query "$server" sa Quendra "$sql"
done
echo "== log folders"
find "$out/logs" -type f | sort
echo "== some of what the packages wrote"
for sql in "SELECT COUNTRYCODE, COUNTRYNAME FROM dbo.COUNTRY" \
           "SELECT ADDRESSID, COUNTRYCODE, NAME1, KVQADDRESSCODE FROM dbo.ADDRESS" \
           "SELECT BUSINESSPARTNERID, CUSTOMERNAME, ORDERDISCOUNTPERC, CARRIERCODE FROM dbo.CUSTOMER" \
           "SELECT CURRENCYCODE, HOMECURRENCY, EURO FROM dbo.CURRENCY"; do
  attempt "the query '$sql' on HYCommon" 1 "$bin/tools/quarn_server" query "$server" sa HYCommon "$sql"
done
sql="SELECT PRODUCTID, PARTNUMBER, COMPANYNR, UNITCODE FROM dbo.PRODUCT"
attempt "the query '$sql' on Tavelin" 1 "$bin/tools/quarn_server" query "$server" sa Tavelin "$sql"
echo "== the customer package's exception log"
exceptions="$out/logs/Quarn_2.6_2_ImportCustomerData_2.6_demo/ExceptionLog.txt"
if [ -f "$exceptions" ]; then
  cat "$exceptions"
else
  echo "demo: $exceptions is missing" >&2
  failed+=("the customer package's exception log")
fi

if [ ${#failed[@]} -gt 0 ]; then
  echo "== the demo failed; what failed:" >&2
  printf '  %s\n' "${failed[@]}" >&2
  exit 1
fi
echo "== the demo succeeded: every run and query succeeded"
