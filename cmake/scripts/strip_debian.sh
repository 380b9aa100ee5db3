#!/bin/sh
# strip as the Debian packages want it: also without the compilers' .comment
# and the .note section, which no program reads.
exec strip --remove-section=.comment --remove-section=.note "$@"
