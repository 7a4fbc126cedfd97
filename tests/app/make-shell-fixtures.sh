#!/bin/sh
# Makes the media files the shell's and the player view's tests need (a long
# one for restoring a position far into a file and quitting in the middle of
# an export, short tones for the player view), with the ffmpeg command-line
# tool, into the folder given as $1. Runs again only when this
# script has changed since the folder was made.
set -eu

out=${1:?usage: make-shell-fixtures.sh OUTPUT_FOLDER}
mkdir -p "$out"
stamp="$out/.made-by"
sum=$(cksum < "$0")
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$sum" ]; then
    exit 0
fi
rm -f "$out"/*.flac "$out"/*.mp2 "$out"/*.mkv

# Ten minutes of a slow chirp, long enough for an export still to be running
# when the test quits.
ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi \
    -i "aevalsrc=0.4*sin(2*PI*(220+t)*t)|0.3*sin(2*PI*330*t):s=44100:d=600" \
    -c:a flac -compression_level 0 -metadata title="Ten Minutes" "$out/ten-minutes.flac"

# Two more long files, quick to make, for exports running in several
# windows at once when the user quits.
for tone in 523 659; do
    ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "sine=frequency=$tone:sample_rate=44100:duration=600" \
        -c:a mp2 -b:a 64k "$out/ten-minutes-$tone.mp2" &
done

# The player view's: a tone of 200.7 s (its labels' worked example), one
# of a second (playing to the end).
ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "sine=frequency=440:sample_rate=8000:duration=200.7" \
    -c:a flac "$out/two-hundred.flac"
ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "sine=frequency=440:sample_rate=8000:duration=1" \
    -c:a flac "$out/one-second.flac"
# Twenty seconds of Matroska written to a pipe (no duration in it) with
# megabytes of zeros after the audio; the player view's test makes reading
# those zeros fail, so that the length cannot be measured and stays unknown.
ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "sine=frequency=440:sample_rate=8000:duration=20" \
    -c:a flac -f matroska - > "$out/unmeasurable.mkv"
head -c 9437184 /dev/zero >> "$out/unmeasurable.mkv"
# Two hours of silence, for labels that pass an hour (small and quick: FLAC
# of silence at 8 kHz).
ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "anullsrc=r=8000:cl=mono" -t 7200 \
    -c:a flac "$out/two-hours.flac" &

wait
echo "$sum" > "$stamp"
