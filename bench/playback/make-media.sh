#!/bin/sh
# Makes the benchmark's ten-minute files in the folder given (created when
# missing) with the ffmpeg command-line tool: two tones over pink noise in
# stereo at 44100 Hz, as FLAC (16-bit), MP3 (192 kb/s CBR) and AAC in MP4
# (192 kb/s). Files already there are kept, so a second run costs nothing.
# Usage: make-media.sh FOLDER [SECONDS]
set -eu
out=$1
seconds=${2:-600}
mkdir -p "$out"
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }

source="$out/source-$seconds.wav"
made() { [ -s "$out/long-$seconds.$1" ]; }
if ! made flac || ! made mp3 || ! made m4a; then
  if [ ! -s "$source" ]; then
    ff -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=$seconds" \
       -f lavfi -i "sine=frequency=554.37:sample_rate=44100:duration=$seconds" \
       -f lavfi -i "anoisesrc=color=pink:amplitude=0.25:sample_rate=44100:duration=$seconds" \
       -filter_complex "[0][1]amerge=inputs=2[tones];[2]aformat=channel_layouts=stereo[noise];[tones][noise]amix=inputs=2:normalize=0,volume=0.7" \
       -c:a pcm_s16le "$source.part.wav"
    mv "$source.part.wav" "$source"
  fi
  made flac || { ff -i "$source" -c:a flac -sample_fmt s16 "$out/part.flac" && mv "$out/part.flac" "$out/long-$seconds.flac"; }
  made mp3 || { ff -i "$source" -c:a libmp3lame -b:a 192k "$out/part.mp3" && mv "$out/part.mp3" "$out/long-$seconds.mp3"; }
  made m4a || { ff -i "$source" -c:a aac -b:a 192k "$out/part.m4a" && mv "$out/part.m4a" "$out/long-$seconds.m4a"; }
  rm -f "$source"
fi
