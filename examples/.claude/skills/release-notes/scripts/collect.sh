#!/bin/sh
# Lists the pull requests merged into the package since its last tag.
git log --merges --oneline "$(git describe --tags --abbrev=0)..HEAD" -- "packages/$1"
