#!/bin/sh
# Installs the build into a folder of its own and checks it as a desktop
# and a software centre would read it: every file where the freedesktop
# specifications look for it, the .desktop entry by desktop-file-validate,
# and the metainfo, alone and beside the entry and icons it names, by
# appstreamcli, offline and failing on any issue short of pedantic hints.
#
#   installed-tree.sh BUILD_FOLDER IDENTIFIER
set -eu
build=$1
id=$2
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT

cmake --install "$build" --prefix "$tree" >/dev/null

missing=0
for file in bin/lyre \
    share/applications/$id.desktop \
    share/metainfo/$id.metainfo.xml \
    share/icons/hicolor/scalable/apps/$id.svg \
    share/icons/hicolor/48x48/apps/$id.png \
    share/icons/hicolor/64x64/apps/$id.png \
    share/icons/hicolor/128x128/apps/$id.png; do
  if [ ! -f "$tree/$file" ]; then
    echo "not installed: $file"
    missing=1
  fi
done

status=0
desktop-file-validate "$tree/share/applications/$id.desktop" || status=1
appstreamcli validate --no-net --strict "$tree/share/metainfo/$id.metainfo.xml" || status=1
appstreamcli validate-tree --no-net --strict "$tree" || status=1
exit $((missing | status))
