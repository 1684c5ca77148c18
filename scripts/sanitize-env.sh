# Sourced by the sanitizer runs (SANITIZE=1 scripts/test.sh, scripts/screendriver.sh): the first
# report ends the program with its stack; leaks count, except those of the libraries below us
# that keep their allocations until the process goes (scripts/sanitize/lsan.supp).
root="$(cd "$(dirname "${0}")/.." 2>/dev/null && pwd)"
[ -f "$root/scripts/sanitize/lsan.supp" ] || root="$(pwd)"
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1:detect_stack_use_after_return=0:strict_string_checks=0:print_summary=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:print_summary=1"
export LSAN_OPTIONS="suppressions=$root/scripts/sanitize/lsan.supp:print_suppressions=0"
