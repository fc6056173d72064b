#!/bin/sh
# A browser for tests: follows the redirects from the sign-in address through
# the website's forward page to the program's loopback listener and on.
exec curl -sk -L --max-time 30 -o /dev/null "$1"
