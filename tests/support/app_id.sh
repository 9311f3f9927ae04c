# application_id SOURCE_DIR: the identifier the program registers, as its
# one definition in the sources gives it; the installed files are named
# after it.
application_id() {
  sed -n 's/.*APPLICATION_ID = "\([^"]*\)".*/\1/p' "$1/src/shell/activation.h"
}
