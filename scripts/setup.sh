#!/usr/bin/env bash
# Installs what is missing, builds, and then either runs the client or runs
# every test (the plain, the ASan + UBSan and the ThreadSanitizer builds). Usage:
#   scripts/setup.sh run [client arguments]
#   scripts/setup.sh test
# Works as root or through sudo, with or without a display or a sound card.
set -euo pipefail

mode=${1:-run}
shift || true
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=$(nproc)

packages=(
	g++ cmake make pkg-config
	libgtest-dev libgmock-dev libbenchmark-dev
	libglfw3-dev libglew-dev libgl-dev libgl1-mesa-dri libx11-dev
	libopenal-dev libenet-dev libdeflate-dev libinih-dev libstb-dev liblodepng-dev
	nlohmann-json3-dev libsndfile1-dev libcurl4-openssl-dev libcpp-httplib-dev
	xvfb xauth xdotool clang-format clang libclang-rt-14-dev
	fonts-dejavu-core fonts-terminus fonts-glasstty
)

install_missing() {
	local missing=()
	for p in "${packages[@]}"; do
		if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
			missing+=("$p")
		fi
	done
	[ ${#missing[@]} -eq 0 ] && return 0
	echo "Installing: ${missing[*]}"
	local sudo=""
	[ "$(id -u)" -ne 0 ] && sudo="sudo"
	$sudo apt-get update
	DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
}

build() {
	local dir=$1
	shift
	cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
	cmake --build "$dir" -j"$jobs"
}

xvfb_pid=""
stop_xvfb() {
	if [ -n "$xvfb_pid" ]; then
		kill "$xvfb_pid" 2>/dev/null || true
		wait "$xvfb_pid" 2>/dev/null || true
	fi
}

# Starts a private X server on a free display and exports DISPLAY. Without
# -noreset the server resets whenever its last client leaves and refuses the
# connections that arrive meanwhile, which makes tests fail at random.
start_xvfb() {
	local fifo
	fifo=$(mktemp -u)
	mkfifo "$fifo"
	Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$fifo" >/dev/null 2>&1 &
	xvfb_pid=$!
	trap stop_xvfb EXIT
	local display
	read -r display <"$fifo"
	rm -f "$fifo"
	export DISPLAY=":$display"
}

# Sets a [client] key in config.ini (in the working directory): the line is
# replaced when the key is there, added under [client] otherwise.
set_client_setting() {
	local key=$1 value=$2
	touch config.ini
	if grep -q "^$key[[:space:]]*=" config.ini; then
		sed -i "s|^$key[[:space:]]*=.*|$key = $value|" config.ini
	elif grep -q '^\[client\]' config.ini; then
		sed -i "s|^\[client\].*|&\n$key = $value|" config.ini
	else
		printf '\n[client]\n%s = %s\n' "$key" "$value" >>config.ini
	fi
}

install_missing

case "$mode" in
run)
	# Without arguments: a game on the sandbox server with the generated map.
	# With them (an address, a map file, --help): the client gets them as they
	# are; a relative map path is taken from where the command was started.
	caller=${OLDPWD:-$root}
	build build
	if [ -z "${DISPLAY:-}" ]; then
		echo "No display: running the client on a private X server."
		start_xvfb
	fi
	cd build
	if [ $# -gt 0 ]; then
		args=()
		for a in "$@"; do
			[[ $a != -* && $a != /* && -e $caller/$a ]] && a=$caller/$a
			args+=("$a")
		done
		./client "${args[@]}"
		exit
	fi
	[ -f map.vxl ] || tools/mapgen map.vxl
	server_pid=""
	stop_server() {
		if [ -n "$server_pid" ]; then
			kill "$server_pid" 2>/dev/null || true
			wait "$server_pid" 2>/dev/null || true
			server_pid=""
		fi
	}
	trap 'stop_server; stop_xvfb' EXIT
	# The usual ports when they are free, else any free ones. The server
	# prints the ports it listens on, or ends at once when it cannot bind.
	# Four bots make it a game from the start.
	port=""
	for try in 32887 0; do
		http_port=32886
		[ "$try" = 0 ] && http_port=0
		tools/sandbox_server --port "$try" --http-port "$http_port" --map map.vxl --bots 4 \
			>sandbox_server.log 2>&1 &
		server_pid=$!
		for _ in $(seq 100); do
			port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' sandbox_server.log)
			[ -n "$port" ] && break 2
			kill -0 "$server_pid" 2>/dev/null || break
			sleep 0.1
		done
		stop_server
	done
	if [ -z "$port" ]; then
		echo "The sandbox server did not start:" >&2
		cat sandbox_server.log >&2
		exit 1
	fi
	http=""
	for _ in $(seq 50); do
		http=$(sed -n 's/^http on 127\.0\.0\.1:\([0-9]*\)$/\1/p' sandbox_server.log)
		[ -n "$http" ] && break
		sleep 0.1
	done
	# The browser, shown when the player leaves the game, lists this sandbox:
	# its list and version endpoints go into build/config.ini.
	if [ -n "$http" ]; then
		set_client_setting server_list_url "http://127.0.0.1:$http/serverlist.json"
		set_client_setting version_url "http://127.0.0.1:$http/qz/version/"
	fi
	echo "Sandbox server on 127.0.0.1:$port; another client joins with: build/client -orq://127.0.0.1:$port"
	./client "-orq://127.0.0.1:$port"
	;;
test)
	start_xvfb
	# No sound card here: OpenAL Soft plays into the null backend.
	export ALSOFT_DRIVERS=null
	export TELLURIN_TEST=1
	build build
	(cd build && ctest --output-on-failure -j"$jobs")
	build build-asan -DTELLURIN_SANITIZE=ON -DTELLURIN_BENCH=OFF
	export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
	# The tests' leak check skips thread-local storage (tests/lsan.supp says
	# why); the fuzz targets, with few threads, keep the full check.
	export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0:use_tls=0"
	export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
	(cd build-asan && ctest --output-on-failure -j"$jobs")
	# The same tests built with ThreadSanitizer: the meshing and decode
	# workers, the ping thread, the connect's lookup thread, libcurl's resolver
	# and the sandbox server's threads. The clients and servers the tests start
	# report into the same folder as the test processes: any report fails the
	# run, after every test has run.
	build build-tsan -DTELLURIN_TSAN=ON -DTELLURIN_BENCH=OFF
	rm -rf build-tsan/reports
	mkdir -p build-tsan/reports
	tsan_status=0
	(
		export TSAN_OPTIONS="suppressions=$root/tests/tsan.supp:log_path=$root/build-tsan/reports/tsan"
		cd build-tsan && ctest --output-on-failure -j"$jobs"
	) || tsan_status=$?
	if [ -n "$(ls build-tsan/reports)" ]; then
		cat build-tsan/reports/*
		echo "ThreadSanitizer reported the races above" >&2
		exit 1
	fi
	[ "$tsan_status" -eq 0 ] || exit "$tsan_status"
	# Every libFuzzer target for a short while (scripts/fuzz.sh says how); a
	# crash, hang or sanitizer report fails the run and keeps the input.
	LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0" bash scripts/fuzz.sh 20
	# The three builds' test counts in one closing line (every run above passed,
	# or the command would have stopped there): each binary runs its tests in
	# a few processes, so they are counted from its list, with the format check.
	passed=0
	for dir in build build-asan build-tsan; do
		n=$("$dir/tellurin_tests" --gtest_list_tests | grep -c '^  ')
		passed=$((passed + n + 1))
	done
	echo "tests: $passed passed, 0 failed"
	;;
*)
	echo "usage: scripts/setup.sh run|test" >&2
	exit 2
	;;
esac
