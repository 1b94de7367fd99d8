#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/*_fuzzer.cpp, with clang, ASan and UBSan,
# into build-fuzz/) and runs each for SECONDS (default 20) from a scratch copy
# of its starting corpus in fuzz/corpus/<target>/, with its dictionary
# fuzz/<target>.dict when there is one and the limits of fuzz/targets.txt. As
# many targets run at once as there are processors. A crash, a time-out, a
# leak, a sanitizer report or an input past the memory limit fails the run;
# the input is kept in build-fuzz/artifacts/ and the target's log in
# build-fuzz/logs/. The map decoder also decodes a whole generated map once.
# Usage: scripts/fuzz.sh [SECONDS [TARGET...]]
#   scripts/fuzz.sh 3600      the long run: an hour (or ten million inputs) each
set -euo pipefail

seconds=${1:-20}
shift || true
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=$(nproc)

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
	for src in fuzz/*_fuzzer.cpp; do
		name=$(basename "$src" .cpp)
		targets+=("${name%_fuzzer}")
	done
fi

CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	-DTELLURIN_FUZZ=ON -DTELLURIN_TESTS=OFF -DTELLURIN_BENCH=OFF >/dev/null
build_targets=(mapgen)
for t in "${targets[@]}"; do
	build_targets+=("fuzz_$t")
done
cmake --build build-fuzz -j"$jobs" --target "${build_targets[@]}"

limits() { # target -> "time-out memory length"
	local row
	row=$(awk -v t="$1" '$1 == t { print $2, $3, $4 }' fuzz/targets.txt)
	echo "${row:-10 1024 0}"
}

mkdir -p build-fuzz/artifacts build-fuzz/logs
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# One target from a scratch copy of its corpus (the checked-in one stays as it
# is). Prints one line: the target, its inputs run and the coverage reached.
run_target() {
	local t=$1 timeout rss len
	read -r timeout rss len < <(limits "$t")
	local args=(-max_total_time="$seconds" -runs=10000000 -timeout="$timeout" -rss_limit_mb="$rss"
		-malloc_limit_mb="$rss" -print_final_stats=1 -artifact_prefix="$root/build-fuzz/artifacts/$t-")
	[ "$len" != 0 ] && args+=(-max_len="$len")
	[ -f "fuzz/$t.dict" ] && args+=(-dict="$root/fuzz/$t.dict")
	mkdir -p "$scratch/$t"
	[ -d "fuzz/corpus/$t" ] && cp -r "fuzz/corpus/$t/." "$scratch/$t/"
	local log="$root/build-fuzz/logs/$t.log" status=0
	(cd "$scratch" && "$root/build-fuzz/fuzz/fuzz_$t" "${args[@]}" "$scratch/$t") >"$log" 2>&1 || status=$?
	local runs cov
	runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
	cov=$(grep -o 'cov: [0-9]* ft: [0-9]*' "$log" | tail -n 1)
	if [ "$status" -ne 0 ]; then
		echo "fuzz_$t: FAILED (status $status) after ${runs:-?} inputs; see build-fuzz/logs/$t.log and build-fuzz/artifacts/"
		grep -m 5 -E 'ERROR|SUMMARY|==[0-9]+==' "$log" || tail -n 20 "$log"
		return 1
	fi
	echo "fuzz_$t: ${runs:-?} inputs in ${seconds} s, $cov"
}

# Each run leaves its status in the scratch folder.
for t in "${targets[@]}"; do
	while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
		sleep 1
	done
	(
		status=0
		run_target "$t" || status=1
		echo "$status" >"$scratch/$t.status"
	) &
done
wait
failed=0
for t in "${targets[@]}"; do
	[ "$(cat "$scratch/$t.status" 2>/dev/null)" = 0 ] || failed=1
done

# A whole map image must decode, encode and decode again within its time-out.
if [[ " ${targets[*]} " == *" vxl_decode "* ]]; then
	build-fuzz/tools/mapgen "$scratch/map.vxl" >/dev/null
	read -r timeout rss _ < <(limits vxl_decode)
	start=$(date +%s%N)
	if build-fuzz/fuzz/fuzz_vxl_decode -timeout="$timeout" -rss_limit_mb="$rss" "$scratch/map.vxl" \
		>build-fuzz/logs/vxl_decode_full_map.log 2>&1; then
		echo "fuzz_vxl_decode: the generated map ($(stat -c %s "$scratch/map.vxl") bytes)" \
			"in $((($(date +%s%N) - start) / 1000000)) ms"
	else
		echo "fuzz_vxl_decode: FAILED on the generated map; see build-fuzz/logs/vxl_decode_full_map.log"
		failed=1
	fi
fi
exit "$failed"
