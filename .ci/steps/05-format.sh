#!/usr/bin/env bash
# Every C++ file of the tree in the tree's .clang-format style (Debian's clang-format).
set -euo pipefail
scripts/install-deps.sh clang-format
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
echo "format: $(git ls-files '*.cpp' '*.h' | wc -l) files in the tree's style"
