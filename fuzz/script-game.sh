# Sourced by fuzz/run-fuzzers and fuzz/coverage (from the source root): the game that the
# script fuzzers play and their seeds.

# Folders made for one run, removed when the calling script ends.
FUZZ_TEMP_FOLDERS=()
trap 'rm -rf "${FUZZ_TEMP_FOLDERS[@]}"' EXIT

# game_copy GAME OUT: prints the path of a fresh copy of the game for one fuzzer, whose inputs
# may change it. It lies in memory where it can: its database writes ("@@cg", the save
# fuzzer's edits) then wait for no disk. The closing movie is decoded by a program of its own,
# whose start takes longer than many inputs: without the file, "@@end" with a field takes the
# way back to the title of a movie that does not load.
game_copy() {
  local copy
  if [ -d /dev/shm ] && [ -w /dev/shm ]; then
    copy="$(mktemp -d /dev/shm/marnevo-fuzz-game.XXXXXX)"
  else
    copy="$(mktemp -d "$2/fuzz-game.XXXXXX")"
  fi
  cp -a "$1/." "$copy"
  rm -f "$copy/tester.mp4"
  echo "$copy"
}

# prepare_script_game OUT TOOLS: a fresh copy of the sample game for one run (SCRIPT_GAME), made
# once in OUT with the tools built in the folder TOOLS, and the seeds: whole scenes of the
# stories (SCRIPT_SEEDS). The fuzzers play in a window 20 times smaller than the design size,
# so the pictures are too. Both folders are removed when the calling script ends.
prepare_script_game() {
  local out="$1" tools="$2"
  local game="$out/sample-game-small" input seed
  for input in tools/make-sample-game tools/sample/*; do
    if [ -f "$game/.complete" ] && [ "$input" -nt "$game/.complete" ]; then
      rm -f "$game/.complete"
    fi
  done
  if [ ! -f "$game/.complete" ]; then
    rm -rf "$game"
    ASAN_OPTIONS=detect_leaks=0 tools/make-sample-game --scale 20 "$game" "$tools" > /dev/null
    touch "$game/.complete"
  fi
  SCRIPT_GAME="$(game_copy "$game" "$out")"
  FUZZ_TEMP_FOLDERS+=("$SCRIPT_GAME")
  # The seeds of this run, next to the game copy: runs of two fuzzers may go side by side.
  SCRIPT_SEEDS="$(mktemp -d "$out/seeds-script.XXXXXX")"
  FUZZ_TEMP_FOLDERS+=("$SCRIPT_SEEDS")
  # Whole scenes of the sample stories, each a story of its own: a character with its moves, a
  # background with its effects, the display's start-up with the lines that follow it, a choice
  # with its labels. Script files are code page 932.
  for seed in fuzz/seeds/*.txt; do
    iconv -f UTF-8 -t CP932 "$seed" > "$SCRIPT_SEEDS/$(basename "$seed" .txt)"
  done
}

# prepare_save_game OUT: after prepare_script_game, a copy of the game of its own for the save
# fuzzer (SAVE_GAME) and its seeds (SAVE_SEEDS; the input layout is in fuzz/save_fuzzer.cpp):
# each of the story's saves restored and played with a click every ninth frame; a few of them
# damaged; and the sample stories in pieces of 16 lines, suspended at a few lines and resumed.
prepare_save_game() {
  local out="$1" clicks="" k line piece story
  SAVE_GAME="$(game_copy "$out/sample-game-small" "$out")"
  FUZZ_TEMP_FOLDERS+=("$SAVE_GAME")
  SAVE_SEEDS="$(mktemp -d "$out/seeds-save.XXXXXX")"
  FUZZ_TEMP_FOLDERS+=("$SAVE_SEEDS")
  # Eight clicks below the window, each followed by eight frames without input.
  for k in 1 2 3 4 5 6 7 8; do clicks+='\x01\x30\xff\x00\x30\xff'; done
  for k in $(seq 0 12); do
    printf "\\x00\\x$(printf %02x "$k")\\x10$clicks" > "$SAVE_SEEDS/slot-$k"
  done
  # Damaged saves: (edit bytes after the head) a line past the script's end, no t_usa row,
  # arm_flg as text, image id 99 in the stage, a NULL script name, zoom 0, a long BGM name.
  local damaged=('\x00\x00\x04\x01\xff\xff\xff\x7f' '\x1a\x00' '\x02\x00\x04\x03\x05' '\x04\x03\x01\x00\x63'
    '\x00\x00\x05\x05' '\x01\x00\x0b\x00\x00' '\x01\x00\x09\x08\x00\x13\x3f')
  for k in "${!damaged[@]}"; do
    printf "\\x00\\x0a\\x10$clicks${damaged[$k]}" > "$SAVE_SEEDS/damaged-$k"
  done
  for story in tools/sample/kvo.txt tools/sample/kvo2.txt; do
    iconv -f UTF-8 -t CP932 "$story" | split -l 16 - "$SAVE_SEEDS/resume-$(basename "$story" .txt)-"
  done
  for piece in "$SAVE_SEEDS"/resume-*; do
    for line in 3 9 15; do
      { printf "\\x01\\x$(printf %02x "$line")\\x10$clicks"; cat "$piece"; } > "$piece-$line"
    done
    rm "$piece"
  done
}
