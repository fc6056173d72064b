#!/bin/sh
# A browser for tests: follows the redirects from the sign-in address through
# the website's forward page to the program's loopback listener and on. Like
# a launcher that hands the address to a browser already running, it returns
# at once; the requests go on in the background.
curl -sk -L --max-time 30 -o /dev/null "$1" </dev/null >/dev/null 2>&1 &
