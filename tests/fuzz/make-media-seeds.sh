#!/bin/sh
# make-media-seeds.sh DIR: the open-and-fill fuzzer's starting points, one
# small file per container and codec the player meets most, each a fraction
# of a second of a sine from ffmpeg's lavfi source, without tags or padding
# (a fuzzer mutates every byte it is given; few of them should be silence).
set -eu
out=$1
mkdir -p "$out"
seed() {
  name=$1 seconds=$2
  shift 2
  ffmpeg -nostdin -y -hide_banner -loglevel error \
    -f lavfi -i "sine=frequency=440:sample_rate=8000:duration=$seconds" \
    -map_metadata -1 -fflags +bitexact -flags:a +bitexact "$@" "$out/$name.tmp"
  mv "$out/$name.tmp" "$out/$name"
}
# The muxer is named: the temporary name has no extension to tell it.
seed seed.flac 0.5 -ar 8000 -ac 1 -c:a flac -metadata_header_padding 0 -f flac
seed seed.mp3 0.5 -ar 8000 -ac 1 -c:a libmp3lame -b:a 8k -write_xing 1 -f mp3
seed seed.m4a 0.5 -ar 8000 -ac 1 -c:a aac -b:a 12k -f ipod
seed seed.opus 0.5 -ar 48000 -ac 1 -c:a libopus -b:a 6k -f ogg
seed seed.wav 0.25 -ar 8000 -ac 1 -c:a pcm_s16le -f wav
seed seed.wma 0.5 -ar 22050 -ac 1 -c:a wmav2 -b:a 24k -f asf
seed seed.mka 0.5 -ar 8000 -ac 2 -c:a libvorbis -q:a 0 -f matroska
