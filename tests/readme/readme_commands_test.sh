#!/usr/bin/env bash
# Runs the README's nightly routine as a user would: the programs that `cmake --install`
# puts into a scratch prefix, every `sh` block of the section "Using it" in order, from the
# clone's folder, with a scratch home folder and one password typed for every question.
#   readme_commands_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build_dir=$2
scratch=$(mktemp -d "${TMPDIR:-/tmp}/quarn-readme.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

fail() { echo "readme_commands: $*" >&2; exit 1; }

cmake --install "$build_dir" --prefix "$scratch/prefix" >"$scratch/install.log" ||
  fail "cmake --install failed: $(tail -1 "$scratch/install.log")"
for program in quarn_server quarn_run quarn_night quarn_vbs Quarn_Master Quarn_ImportCustomerData \
               Quarn_2.6_2_ImportProductPriceData; do
  [ -x "$scratch/prefix/bin/$program" ] || fail "cmake --install put no $program into bin/"
done

# The sh blocks from the heading "## Using it" to the next heading of that level.
awk '/^## /{inside = ($0 ~ /^## Using it/)} inside && /^```sh$/{block = 1; next}
     block && /^```$/{block = 0; next} block' "$source_dir/README.md" >"$scratch/routine.sh"
[ -s "$scratch/routine.sh" ] || fail "README.md has no sh blocks under \"## Using it\""

mkdir -p "$scratch/home"
cd "$source_dir"
if ! HOME="$scratch/home" PATH="$scratch/prefix/bin:$PATH" \
     bash -euo pipefail "$scratch/routine.sh" >"$scratch/out.log" 2>&1 < <(yes readme-password); then
  cat "$scratch/out.log"
  fail "the README's commands failed (their output above)"
fi

grep -q "^package Quarn_2.6_2_Master_2.6_web01: succeeded" "$scratch/out.log" ||
  { cat "$scratch/out.log"; fail "the master package did not succeed"; }
for package in Master ImportCustomerData ImportProductPriceData; do
  [ -s "$scratch/home/quarn/logs/Quarn_2.6_2_${package}_2.6_web01/Masterlog.txt" ] ||
    fail "no Masterlog.txt in the log folder of the $package package"
done
grep -q "^CURRENCYCODE" "$scratch/out.log" || fail "the query of CURRENCY printed no header line"
# The routine runs the night twice (once to try it, once after "When a night fails"): the
# night logs keep both runs, each from its first line to its outcome (a day's log appended,
# or two logs when midnight came between).
nights=$(cat "$scratch/home/quarn/runs"/night-*.log)
[ "$(grep -c '^night [0-9_-]*: started$' <<<"$nights")" -eq 2 ] ||
  { echo "$nights"; fail "the night logs do not hold the two runs of the night"; }
[ "$(grep -c '^night [0-9_-]*: succeeded$' <<<"$nights")" -eq 2 ] ||
  { echo "$nights"; fail "the night logs do not hold the outcome of both runs"; }
[ "$(head -n 1 <<<"$nights" | grep -c ': started$')" -eq 1 ] ||
  { echo "$nights"; fail "a night log does not start with the first run's first line"; }
# Each night copied the log folders whole into its own folder of the archive, named by its ID.
for id in $(sed -n 's/^night \([0-9_-]*\): started$/\1/p' <<<"$nights"); do
  [ -s "$scratch/home/quarn/archive/$id/Quarn_2.6_2_Master_2.6_web01/Masterlog.txt" ] ||
    fail "the archive holds no copy of the master's log folder for night $id"
done
[ "$(ls "$scratch/home/quarn/archive" | wc -l)" -eq 2 ] ||
  { ls -la "$scratch/home/quarn/archive"; fail "the archive does not hold one folder for each of the two nights"; }
# The documented commands warn of nothing (each generator is given only the options it has).
if grep -n 'warning: ' "$scratch/out.log"; then
  fail "the README's commands printed the warnings above"
fi

# A night whose exports are not all there, or whose --exchange names another folder, runs
# nothing: one line names what is wrong, the last says that it failed, no package log grows and
# the archive gets no folder. The currency package, which only the master's step loads, reads
# tcemm170.
home="$scratch/home"
masterlog="$home/quarn/logs/Quarn_2.6_2_Master_2.6_web01/Masterlog.txt"
night() {
  HOME="$home" PATH="$scratch/prefix/bin:$PATH" quarn_night "$home/quarn/server" sa Quarn_2.6_2_Master_2.6_web01 \
    Quarn_2.6_2_ImportProductPriceData_2.6_web01 --password-file "$home/quarn/sa.password" \
    --archive "$home/quarn/archive" "$@" >"$scratch/refused.log" 2>/dev/null
}
refused() {  # refused LINE-PATTERN OPTION...
  local pattern=$1 logged status=0
  shift
  logged=$(wc -l <"$masterlog")
  night "$@" || status=$?
  [ "$status" -eq 1 ] || { cat "$scratch/refused.log"; fail "a night that should be refused ended with $status"; }
  grep -q "^night [0-9_-]*: $pattern; nothing ran\$" "$scratch/refused.log" ||
    { cat "$scratch/refused.log"; fail "the refused night did not say: $pattern"; }
  [ "$(wc -l <"$scratch/refused.log")" -eq 3 ] || { cat "$scratch/refused.log"; fail "the refused night said more"; }
  [ "$(wc -l <"$masterlog")" -eq "$logged" ] || fail "the refused night ran the master"
  [ "$(ls "$home/quarn/archive" | wc -l)" -eq 2 ] || fail "the refused night made an archive folder"
}
mv "$home/quarn/exchange/tcemm170" "$scratch/tcemm170"
refused "an export file that the packages read is missing from the exchange folder $home/quarn/exchange: tcemm170 (package Quarn_2.6_2_ImportCurrencyData_2.6_web01); where the shop does not use that import, switch it off with --global RunImportCurrencyData=0"
# With the switch that the line names, the night runs without the currency package.
status=0
night --global RunImportCurrencyData=0 || status=$?
[ "$status" -eq 0 ] || { cat "$scratch/refused.log"; fail "the night with the currency import switched off ended with $status"; }
grep -q "^step Import_Currency_Data: skipped by its switch RunImportCurrencyData, which is off\$" "$scratch/refused.log" ||
  { cat "$scratch/refused.log"; fail "the master's currency step was not skipped by its switch"; }
rm -rf "$home/quarn/archive/$(sed -n 's/^night \([0-9_-]*\): started$/\1/p' "$scratch/refused.log")"
mv "$scratch/tcemm170" "$home/quarn/exchange/tcemm170"
mkdir -p "$home/quarn/exchnage"
refused "the option --exchange names the folder $home/quarn/exchnage, but package Quarn_2.6_2_ImportProductPriceData_2.6_web01 reads its export files in $home/quarn/exchange (its /EXCHANGE)" \
  --exchange "$home/quarn/exchnage"
# A switch given a value that is neither 1 nor 0: the master's step would fail where it tests
# it, after the steps before it had imported; the checks run its script and refuse the night.
refused "package Quarn_2.6_2_Master_2.6_web01 would fail in its step Import_Work_Center_Data: DTSTask_DTSActiveScriptTask_[0-9]*([0-9]*): run-time error 13: Type mismatch, on the line of the script of its task '[^']*' that reads the global variable RunImportWorkcenterData, which --global sets to 'off'; a switch takes 1 or 0 (or True or False): mend the option --global (--global RunImportWorkcenterData=0 switches that step off)" \
  --global RunImportWorkcenterData=off

# The master's own log folder gone (nothing but step 3 makes it): refused in the line that the
# README gives, nothing made; with the folder back, the night would run.
masterfolder="$home/quarn/logs/Quarn_2.6_2_Master_2.6_web01"
mv "$masterfolder" "$scratch/masterfolder"
status=0
night || status=$?
[ "$status" -eq 1 ] || { cat "$scratch/refused.log"; fail "a night without the master's log folder ended with $status"; }
grep -qF "the log folder $masterfolder of the master package Quarn_2.6_2_Master_2.6_web01 is missing: no step of the master makes it, and its run would lose its log $masterfolder/Masterlog.txt; make the folder (mkdir $masterfolder); nothing ran" "$scratch/refused.log" ||
  { cat "$scratch/refused.log"; fail "the night without the master's log folder was not refused as the README says"; }
[ ! -e "$masterfolder" ] || fail "the refused night made the master's log folder"
mv "$scratch/masterfolder" "$masterfolder"

cat "$scratch/out.log"
echo "the README's commands ran as written"
