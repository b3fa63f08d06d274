#!/bin/bash
# Runs one make target again and again on a few cores while busy loops take every other core,
# as a shared two-core machine runs CI: a suite whose waits assume a speed fails here.
#
#   tools/stress.sh TARGET RUNS CPUS [MAKE_ARGUMENT...]   e.g. tools/stress.sh test-windows 5 0,1
#
# STRESS_BUSY, when set, names the cores the busy loops take instead ("" for none: when other
# work, such as other suites on their own cores, loads the machine already).
# Each run's output goes to build-stress/TARGET/run-N.log, and the frames a failed case saved
# (every *-failures folder the run left in this clone) to build-stress/TARGET/run-N/. At the end
# every run is listed with its time and, for a failed one, its failed cases and saved frames.
# The exit status is 0 only when every run passed.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -lt 3 ] || ! [[ $2 =~ ^[1-9][0-9]*$ ]]; then
    sed -n '2,11p' "$0" >&2
    exit 2
fi
target=$1 runs=$2 cpus=$3
shift 3
out=build-stress/$target
mkdir -p "$out"

# The cores of CPUS as a list of numbers ("0-1,4" gives 0 1 4).
cores_of() {
    local part from to
    for part in ${1//,/ }; do
        from=${part%-*} to=${part#*-}
        seq "$from" "$to"
    done
}
mapfile -t chosen < <(cores_of "$cpus")
busy=()
stop_busy() {
    [ ${#busy[@]} -eq 0 ] || kill "${busy[@]}" 2>/dev/null || true
    wait 2>/dev/null || true
}
trap stop_busy EXIT
if [ -n "${STRESS_BUSY+set}" ]; then
    loaded=$(cores_of "$STRESS_BUSY")
else
    loaded=$(cores_of "0-$(($(nproc --all) - 1))" | grep -vxF "$(printf '%s\n' "${chosen[@]}")")
fi
for core in $loaded; do
    taskset -c "$core" bash -c 'while :; do :; done' &
    busy+=($!)
done
echo "stress: $target $runs times on cores $cpus, ${#busy[@]} other cores kept busy" >&2

# Folders of frames saved by failed cases, wherever a suite writes them in this clone.
failure_folders() {
    find . -path ./build-stress -prune -o -type d -name '*-failures' -print
}

results=()
failed=0
for run in $(seq "$runs"); do
    failure_folders | xargs -r rm -rf
    log=$out/run-$run.log
    begun=$SECONDS
    if taskset -c "$cpus" make --no-print-directory "$target" "$@" >"$log" 2>&1; then
        status=passed
    else
        status=FAILED
        failed=$((failed + 1))
    fi
    line=$(printf 'run %d: %s in %d s (%s)' "$run" "$status" $((SECONDS - begun)) "$log")
    rm -rf "${out:?}/run-$run"
    while IFS= read -r folder; do
        mkdir -p "$out/run-$run"
        mv "$folder" "$out/run-$run/$(echo "${folder#./}" | tr / _)"
    done < <(failure_folders)
    echo "stress: $line" >&2
    results+=("$line")
    if [ "$status" = FAILED ]; then
        # unittest's and ctest's own lines naming what failed, and the frames saved for it.
        results+=("$(grep -E '^(FAIL|ERROR):|^make(\[[0-9]+\])?: \*\*\*|^AssertionError|^[a-zA-Z_.]*(Timeout|Error): |did not appear|\*\*\*Failed|[0-9]+ - .*\((Failed|Timeout)\)' "$log" |
            sort -u | head -20 | sed 's/^/    /' || true)")
        [ ! -d "$out/run-$run" ] || results+=("$(find "$out/run-$run" -type f | sort | sed 's/^/    saved: /')")
    fi
done
printf 'stress: %s\n' "${results[@]}" | grep -v '^stress: $' >&2 || true
echo "stress: $target: $((runs - failed)) of $runs runs passed" >&2
[ "$failed" -eq 0 ]
