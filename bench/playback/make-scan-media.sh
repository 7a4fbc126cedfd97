#!/bin/sh
# Makes the duration scan's file in the folder given: three hours of a
# variable bit rate MP3 without a Xing or VBRI header (stereo, 44100 Hz,
# pink noise with tones that come and go), as eighteen copies of a
# ten-minute encode joined end to end. FFmpeg can only estimate such a
# file's duration from its first frames. A file already there is kept.
# Usage: make-scan-media.sh FOLDER
set -eu
out=$1
mkdir -p "$out"
target="$out/vbr-no-header-10800.mp3"
[ -s "$target" ] && exit 0
ffmpeg -nostdin -hide_banner -loglevel error -y \
    -f lavfi -i "anoisesrc=color=pink:amplitude=0.3:sample_rate=44100:duration=600" \
    -f lavfi -i "aevalsrc=0.4*sin(2*PI*440*t)*gt(sin(2*PI*t/20)\,0):s=44100:d=600" \
    -filter_complex "[0][1]amix=inputs=2:normalize=0" -ac 2 \
    -c:a libmp3lame -q:a 2 -write_xing 0 "$out/part-600.mp3"
: > "$out/part.mp3"
for i in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18; do cat "$out/part-600.mp3" >> "$out/part.mp3"; done
mv "$out/part.mp3" "$target"
rm -f "$out/part-600.mp3"
