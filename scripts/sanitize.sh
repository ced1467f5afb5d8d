#!/usr/bin/env bash
# Builds the whole test suite with AddressSanitizer and UndefinedBehaviorSanitizer
# (GCC, -DKELMORA_SANITIZE=ON) in build-sanitize/ (or $KELMORA_SANITIZE_DIR) and
# runs every test under them: any invalid access, leak or undefined behaviour
# fails its test. Leaks inside fontconfig's and Qt's caches are suppressed by
# fuzz/lsan.supp (each entry is explained there and in docs/RELIABILITY.md);
# Qt itself is not instrumented.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${KELMORA_SANITIZE_DIR:-$top/build-sanitize}

KELMORA_BUILD_DIR=$build "$top/scripts/build.sh" -DKELMORA_BUILD_TESTS=ON -DKELMORA_SANITIZE=ON

# No strict_string_checks: libxkbcommon-x11 (the screenshot test's real X
# connection) hands strndup a buffer that is bounded but not terminated, which
# that check reports although strndup reads no further than its bound.
# intercept_tls_get_addr=0: libjpeg-turbo keeps thread-local data, and since the
# JPEG reader's module opens it with dlopen that data is dynamic TLS; this
# toolchain's LeakSanitizer then reads a bogus block for it from the main
# thread and its tracer dies with SIGSEGV at the leak check (docs/RELIABILITY.md).
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=1:check_initialization_order=1:intercept_tls_get_addr=0
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS=suppressions=$top/fuzz/lsan.supp:print_suppressions=0
cd "$build"
# Instrumented tests are slower: a longer limit than the plain run's.
ctest --output-on-failure --parallel "$(nproc)" --timeout 1200
