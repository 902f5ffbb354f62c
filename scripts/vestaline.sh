#!/usr/bin/env bash
# Set-up, build and test entry point for Vestaline on Debian 12.
#
#   scripts/vestaline.sh run [ARGS...]   install what is missing, build the release preset,
#                                        start build/release/vestaline with ARGS
#   scripts/vestaline.sh test            install what is missing, build the dev preset and run
#                                        every test headless (the real-input tests on X
#                                        displays of their own), then the logic tests under
#                                        AddressSanitizer + UndefinedBehaviorSanitizer;
#                                        ends with the line "N passed, N failed"
#   scripts/vestaline.sh install         only install the missing Debian packages
#
# Environment: VL_JOBS (build jobs, default: number of cores), VL_ENGINE_JOBS (parallel engine
# tests, default 2), VL_SKIP_ASAN=1 (skip the sanitizer build).

set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
readonly ROOT
readonly ME="vestaline.sh"
readonly JOBS="${VL_JOBS:-$(nproc 2>/dev/null || echo 2)}"
# Engine tests in pairs: measured 10 s against 14 s for one at a time. They run offscreen; the
# real-input tests, which start X displays of their own, are RUN_SERIAL and so run alone.
readonly ENGINE_JOBS="${VL_ENGINE_JOBS:-2}"
# Fallback for tests that set no TIMEOUT of their own.
readonly TEST_TIMEOUT=300
readonly XVFB_SCREEN="-screen 0 1920x1200x24"

readonly PACKAGES=(
    cmake ninja-build g++
    qt6-base-dev qt6-base-dev-tools # Qt6::Test ships in qt6-base-dev
    qt6-webengine-dev qt6-webengine-dev-tools # the tools convert the spelling dictionaries
    hunspell-en-us # US English spelling, converted at build time
    libgl1-mesa-dev libglx-dev
    libsqlite3-dev # the tree's store
    xvfb xauth xdotool imagemagick
    # the real-input tests (tests/realinput): their own display and session bus, the
    # widgets read over the accessibility bus
    python3 python3-gi gir1.2-atspi-2.0 at-spi2-core dbus-daemon
    dpkg-dev # dpkg-shlibdeps, for "cpack -G DEB"
)

say() { echo "$ME: $*" >&2; }
die() { say "$*"; exit 1; }

usage()
{
    cat >&2 <<EOF
usage: scripts/$ME run [ARGS...]   build (release) and start Vestaline with ARGS
       scripts/$ME test            build (dev, asan) and run every test headless
       scripts/$ME install         install the Debian packages needed to build and test
EOF
    exit 2
}

# Packages of PACKAGES that dpkg does not list as fully installed.
missing_packages()
{
    local installed
    installed=$(dpkg-query -W -f='${Package} ${db:Status-Abbrev}\n' "${PACKAGES[@]}" 2>/dev/null \
                | awk '$2 == "ii" { print $1 }' || true)
    local p
    for p in "${PACKAGES[@]}"; do
        grep -qxF -- "$p" <<<"$installed" || echo "$p"
    done
}

install_packages()
{
    if ! command -v dpkg-query >/dev/null || ! command -v apt-get >/dev/null; then
        say "not a Debian system: make sure these are installed: ${PACKAGES[*]}"
        return 0
    fi
    local missing
    mapfile -t missing < <(missing_packages)
    [ "${#missing[@]}" -eq 0 ] && return 0

    local sudo=()
    if [ "$(id -u)" != 0 ]; then
        command -v sudo >/dev/null || die "missing packages (${missing[*]}) and no sudo to install them"
        sudo=(sudo)
    fi
    say "installing: ${missing[*]}"
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
}

# Chromium refuses to start its sandbox as root; only the scripts turn it off, never the program.
disable_sandbox_for_root()
{
    if [ "$(id -u)" = 0 ]; then
        export QTWEBENGINE_DISABLE_SANDBOX=1
        say "running as root: exporting QTWEBENGINE_DISABLE_SANDBOX=1 (Chromium has no sandbox for root)"
    fi
}

# configure_preset PRESET: configure build/PRESET from CMakePresets.json.
configure_preset()
{
    (cd "$ROOT" && cmake --preset "$1" --log-level=WARNING)
}

# build_preset PRESET [TARGETS...]: build, going on past failures so that one broken file
# does not hide the tests that do build.
build_preset()
{
    local preset=$1
    shift
    local targets=()
    [ "$#" -gt 0 ] && targets=(--target "$@")
    (cd "$ROOT" && cmake --build --preset "$preset" -j "$JOBS" "${targets[@]}" -- -k 0)
}

cmd_run()
{
    install_packages
    configure_preset release
    (cd "$ROOT" && cmake --build --preset release -j "$JOBS")
    disable_sandbox_for_root
    exec "$ROOT/build/release/vestaline" "$@"
}

passed_total=0
failed_total=0

# run_ctest STAGE COMMAND...: run a ctest command, show its output and add its counts to the
# totals.
run_ctest()
{
    local stage=$1
    shift
    local log="$ROOT/build/ctest-$stage.log"
    local rc=0
    mkdir -p "$ROOT/build"
    if (cd "$ROOT" && "$@") 2>&1 | tee "$log"; then rc=0; else rc=$?; fi

    local line passed=0 failed=0
    line=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1 || true)
    if [ -n "$line" ]; then
        failed=$(sed -E 's/.*, ([0-9]+) tests? failed out of.*/\1/' <<<"$line")
        passed=$(( $(sed -E 's/.*failed out of ([0-9]+).*/\1/' <<<"$line") - failed ))
    elif grep -q 'No tests were found' "$log"; then
        say "$stage: no tests"
    else
        say "$stage: ctest gave no result (exit code $rc), counted as one failure"
        failed=1
    fi
    if [ "$rc" -ne 0 ] && [ "$failed" -eq 0 ] && [ -n "$line" ]; then
        say "$stage: ctest exited with $rc although no test failed, counted as one failure"
        failed=1
    fi
    passed_total=$((passed_total + passed))
    failed_total=$((failed_total + failed))
}

# A configure or build that broke counts as one failure of its own: a test whose executable
# failed to build may still run from an older build and pass.
count_broken_step()
{
    say "$1: $2 failed, counted as one failure"
    failed_total=$((failed_total + 1))
}

# The dev build: every test, in two ctest runs: the logic label, then all the others (engine,
# realinput, bench-smoke). Each run has an Xvfb display for any process that asks for one; the
# tests themselves set QT_QPA_PLATFORM=offscreen, except the real-input tests, which run one at
# a time (RUN_SERIAL), each on a display and buses it starts itself.
stage_dev()
{
    if ! configure_preset dev; then
        count_broken_step dev configure
        return
    fi
    build_preset dev || count_broken_step dev build

    run_ctest dev-logic xvfb-run -a -s "$XVFB_SCREEN" \
        ctest --preset dev -L logic -j 2 --timeout "$TEST_TIMEOUT"
    run_ctest dev-engine xvfb-run -a -s "$XVFB_SCREEN" \
        ctest --preset dev -LE logic -j "$ENGINE_JOBS" --timeout "$TEST_TIMEOUT"
}

# The sanitizer build: only the logic tests. The test preset sets ASAN_OPTIONS and
# UBSAN_OPTIONS so that any report aborts the test.
stage_asan()
{
    if ! configure_preset asan; then
        count_broken_step asan configure
        return
    fi
    # Build only the logic test executables (each test is named after its target), or
    # everything when a name is not a target.
    local tests targets
    tests=$(cd "$ROOT" && ctest --preset asan -N | sed -nE 's/^ *Test +#[0-9]+: +([^ ]+).*/\1/p')
    targets=$(ninja -C "$ROOT/build/asan" -t targets all | sed -nE 's/^([^:]+):.*/\1/p')
    local build_list=() t
    for t in $tests; do
        if grep -qxF -- "$t" <<<"$targets"; then
            build_list+=("$t")
        else
            build_list=()
            break
        fi
    done

    if [ -z "$tests" ]; then
        say "asan: no logic tests"
        return
    fi
    build_preset asan "${build_list[@]}" || count_broken_step asan build
    run_ctest asan-logic ctest --preset asan -j 2 --timeout "$TEST_TIMEOUT"
}

cmd_test()
{
    install_packages
    disable_sandbox_for_root
    stage_dev
    if [ "${VL_SKIP_ASAN:-0}" != 1 ]; then
        stage_asan
    fi

    echo "$passed_total passed, $failed_total failed"
    [ "$failed_total" -eq 0 ] && [ "$passed_total" -gt 0 ]
}

[ "$#" -ge 1 ] || usage
command=$1
shift
case "$command" in
    run) cmd_run "$@" ;;
    test) [ "$#" -eq 0 ] || usage; cmd_test ;;
    install) [ "$#" -eq 0 ] || usage; install_packages ;;
    *) usage ;;
esac
