#!/usr/bin/env bash
# The toolbar widgets' tests (tests_app, ToolbarsGui.*) again on a real X server, where
# the lists of the boxes open as real popup windows. Exits 77 (skipped) without the X tools.
source "$(dirname "${BASH_SOURCE[0]}")/xvfb_lib.sh"
"$prog" --gtest_filter='ToolbarsGui.*' || fail "the toolbar widget tests failed under X"
echo "ok"
