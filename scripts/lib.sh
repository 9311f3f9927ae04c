# Shared pieces of the project's own scripts (not of the tests).
set -euo pipefail

PROJECT_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$PROJECT_DIR/tests/support/procs.sh"
source "$PROJECT_DIR/tests/support/build_dirs.sh"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# copy_tree DEST: the clone's files as they are now, edits included, and
# nothing built or ignored: what a fresh clone with those edits would hold.
copy_tree() {
  mkdir -p "$1"
  (cd "$PROJECT_DIR" &&
    git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' file; do
      [ -e "$file" ] && printf '%s\0' "$file"
    done | tar --null -T - -cf -) | tar -C "$1" -xf -
}
