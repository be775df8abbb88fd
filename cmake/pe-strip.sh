#!/bin/sh
# strip for the PE files, keeping the time stamp in the image's header as the
# linker wrote it: without --preserve-dates, strip puts the current time there
# (and into the checksum), and two builds of one commit would differ.
exec i686-w64-mingw32-strip --preserve-dates "$@"
