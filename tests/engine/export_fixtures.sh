#!/bin/sh
# Makes the exporter's media fixtures in the folder given: short generated
# sources of the kinds the exports must carry over sample for sample.
set -eu
out=$1
mkdir -p "$out"
cd "$out"
gen() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }

# Noise makes every sample count in a bit-exact comparison.
gen -f lavfi -i "anoisesrc=r=44100:a=0.5:seed=1:d=3" -ac 2 -c:a flac -sample_fmt s16 \
    -metadata title="Export Fixture" -metadata artist="Lyre Tests" Song.flac
gen -f lavfi -i "anoisesrc=r=48000:a=0.5:seed=2:d=3" -ac 2 -c:a flac -sample_fmt s32 deep24.flac
gen -f lavfi -i "anoisesrc=r=22050:a=0.5:seed=3:d=2" -ac 1 -c:a pcm_s16le mono.wav
gen -f lavfi -i "anoisesrc=r=48000:a=0.3:seed=4:d=1" -af "pan=5.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0" \
    -c:a flac surround.flac
# One minute: more than 100 frames (progress) and several ten-second buffers.
gen -f lavfi -i "sine=f=440:r=44100:d=60" -ac 2 -c:a flac -sample_fmt s16 long.flac
# Frame lengths that alternate (1000 and 7001 frames), so that a frame meets
# a buffer without room for it; and frames longer than a whole buffer.
gen -f lavfi -i "sine=f=440:r=8000:d=30:samples_per_frame='if(mod(n,2),7001,1000)'" -c:a pcm_s16le -f matroska varying.mka
gen -f lavfi -i "sine=f=440:r=8000:d=30:samples_per_frame=90000" -c:a pcm_s16le -f matroska huge.mka
# The minute again as Matroska written to a pipe: no duration anywhere.
gen -i long.flac -c:a copy -f matroska - > long-piped.mkv
# An export of its own, to export again from inside the export folder.
gen -i Song.flac -c:a alac Song.m4a

# The sources decoded ahead, to compare the exports with (tests do not start
# the tool: ThreadSanitizer cannot follow a multi-threaded fork): as integers
# at their depth for Apple Lossless, as float in the export's channels for AAC.
for f in Song.flac mono.wav long.flac varying.mka huge.mka; do gen -i $f -f s16le $f.s16le; done
gen -i deep24.flac -f s32le deep24.flac.s32le
gen -i Song.flac -ac 2 -f f32le Song.flac.f32le
gen -i surround.flac -ac 2 -f f32le surround.flac.f32le
gen -i mono.wav -ac 1 -f f32le mono.wav.f32le
