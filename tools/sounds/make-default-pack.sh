#!/usr/bin/env bash
# Makes the Default sound pack from nothing but sox's synthesiser, so every sound can be rebuilt
# and changed here. Usage: tools/sounds/make-default-pack.sh [output folder]
# (default: data/sounds/Default). Needs Debian's sox and libsox-fmt-all (for Ogg Vorbis).
#
# Families sound related: arrivals are soft bell pings, focus hints are short blips, moving
# through lists is clicks and sweeps, each action and its undo are the same figure rising and
# falling, sending is an upward whoosh, trouble is a low buzz.
set -euo pipefail
cd "$(dirname "$0")/../.."
out=${1:-data/sounds/Default}
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

RATE=48000
PEAK=-3  # dBFS every file is normalised to, so no sound is louder than another
# -R: the same random numbers on every run (Ogg stream serials); -D: no dither noise.
SOX=(sox -R -D -V1)

# tone LENGTH SHAPE FREQ [FADE_OUT]: one note with a quick attack and a decay.
tone() {
  local f
  f=$(mktemp -p "$work" part.XXXXXX.wav)
  "${SOX[@]}" -n -r $RATE -c 1 -b 16 "$f" synth "$1" "$2" "$3" fade q 0.004 "$1" "${4:-$1}"
  echo "$f"
}
# bell LENGTH FREQ: a note with its octave and twelfth, dying away like a small bell.
bell() {
  local f
  f=$(mktemp -p "$work" part.XXXXXX.wav)
  "${SOX[@]}" -c 3 -r $RATE -n -c 1 -b 16 "$f" synth "$1" sine "$2" sine "$(( $2 * 2 ))" sine "$(( $2 * 3 ))" \
    remix 1v0.6,2v0.3,3v0.1 fade l 0.003 "$1" "$1"
  echo "$f"
}
# sweep LENGTH SHAPE FROM TO: a glide between two pitches.
sweep() {
  local f
  f=$(mktemp -p "$work" part.XXXXXX.wav)
  "${SOX[@]}" -n -r $RATE -c 1 -b 16 "$f" synth "$1" "$2" "$3:$4" fade h 0.01 "$1" 0.05
  echo "$f"
}
# noise LENGTH LOW HIGH: filtered noise, a breath or a click.
noise() {
  local f
  f=$(mktemp -p "$work" part.XXXXXX.wav)
  "${SOX[@]}" -n -r $RATE -c 1 -b 16 "$f" synth "$1" pinknoise sinc "$2-$3" fade q 0.002 "$1" "$1"
  echo "$f"
}
gap() {
  local f
  f=$(mktemp -p "$work" part.XXXXXX.wav)
  "${SOX[@]}" -n -r $RATE -c 1 -b 16 "$f" trim 0 "$1"
  echo "$f"
}
# encode WAV STEM: writes STEM.ogg with its peak at PEAK. Vorbis moves the peak of sharp sounds
# a little, so the decoded file is measured once and the gain corrected.
encode() {
  local wav=$1 ogg="$out/$2.ogg" peak
  "${SOX[@]}" "$wav" -C 4 "$ogg" gain -n $PEAK
  peak=$(sox "$ogg" -n stats 2>&1 | awk '/^Pk lev dB/ {print $4}')
  "${SOX[@]}" "$wav" -C 4 "$ogg" gain -n "$(awk -v p="$peak" -v t=$PEAK 'BEGIN {print 2 * t - p}')"
}
# emit STEM PART...: plays the parts one after the other.
emit() {
  local stem=$1
  shift
  "${SOX[@]}" "$@" "$work/$stem.wav"
  encode "$work/$stem.wav" "$stem"
}

# Start-up: a rising two-note chime, the only long sound.
emit ready "$(bell 0.35 523)" "$(bell 0.75 784)"

# Arrivals: bell pings, one pitch figure each.
emit home "$(bell 0.22 880)"
emit mentions "$(bell 0.11 988)" "$(bell 0.2 1319)"
emit messages "$(bell 0.11 784)" "$(bell 0.2 1047)"
emit notification "$(bell 0.25 659)"

# What the focused post holds: short blips.
emit image "$(tone 0.06 sine 1760)"
emit media "$(tone 0.05 sine 1568)" "$(gap 0.03)" "$(tone 0.05 sine 1568)"
emit poll "$(tone 0.04 sine 1397)" "$(gap 0.025)" "$(tone 0.04 sine 1397)" "$(gap 0.025)" \
  "$(tone 0.04 sine 1397)"
emit FocusOverMention "$(tone 0.05 sine 1319)" "$(tone 0.08 sine 1760)"

# Moving through the program: a soft tick at the edges, sweeps for opening and closing.
emit boundary "$(noise 0.025 2000 6000)"
emit open "$(sweep 0.14 sine 500 1000)"
emit close "$(sweep 0.14 sine 1000 500)"
emit search "$(sweep 0.1 triangle 700 1100)" "$(sweep 0.1 triangle 700 1100)"
emit list "$(tone 0.07 triangle 587)" "$(tone 0.07 triangle 740)"
emit user "$(tone 0.1 triangle 494)"

# Actions: the undo is the same figure going down.
emit like "$(tone 0.08 triangle 784)" "$(tone 0.12 triangle 1175)"
emit unlike "$(tone 0.08 triangle 1175)" "$(tone 0.12 triangle 784)"
emit bookmark "$(tone 0.07 square 659 0.05)" "$(tone 0.1 square 880)"
emit unbookmark "$(tone 0.07 square 880 0.05)" "$(tone 0.1 square 659)"
emit follow "$(bell 0.09 587)" "$(bell 0.09 740)" "$(bell 0.14 880)"
emit unfollow "$(bell 0.09 880)" "$(bell 0.09 740)" "$(bell 0.14 587)"
emit pinned "$(tone 0.05 sawtooth 1047 0.04)" "$(tone 0.12 sine 1568)"
emit unpinned "$(tone 0.05 sawtooth 1568 0.04)" "$(tone 0.12 sine 1047)"
emit delete "$(noise 0.08 300 3000)" "$(sweep 0.16 sawtooth 400 150)"

# Sending: an upward whoosh, each kind with its own closing note.
emit send_tweet "$(noise 0.12 800 5000)" "$(tone 0.12 sine 1175)"
emit send_reply "$(noise 0.12 800 5000)" "$(tone 0.06 sine 988)" "$(tone 0.1 sine 1319)"
emit send_repost "$(noise 0.12 800 5000)" "$(tone 0.06 sine 1319)" "$(tone 0.1 sine 1319)"
emit send_message "$(noise 0.12 800 5000)" "$(tone 0.14 triangle 880)"

# Trouble: low buzzes.
emit error "$(tone 0.3 square 110 0.08)"
emit max_length "$(tone 0.1 square 165 0.03)" "$(gap 0.04)" "$(tone 0.1 square 165 0.03)"

ls "$out"
