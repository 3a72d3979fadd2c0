#!/bin/sh
# strip as Debian's packaging strips programs: also without the compiler's
# .comment and .note sections. scripts/package.sh passes it as CMAKE_STRIP.
exec strip --remove-section=.comment --remove-section=.note "$@"
