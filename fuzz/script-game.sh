# Sourced by fuzz/run-fuzzers and fuzz/coverage (from the source root): the game that the
# script fuzzers play and their seeds.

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
  # The copy that the fuzzer plays lies in memory where it can: its database writes ("@@cg")
  # then wait for no disk.
  if [ -d /dev/shm ] && [ -w /dev/shm ]; then
    SCRIPT_GAME="$(mktemp -d /dev/shm/marnevo-script-game.XXXXXX)"
  else
    SCRIPT_GAME="$(mktemp -d "$out/script-game.XXXXXX")"
  fi
  # The seeds of this run, next to the game copy: runs of two fuzzers may go side by side.
  SCRIPT_SEEDS="$(mktemp -d "$out/seeds-script.XXXXXX")"
  trap 'rm -rf "$SCRIPT_GAME" "$SCRIPT_SEEDS"' EXIT
  cp -a "$game/." "$SCRIPT_GAME"
  # The closing movie is decoded by a program of its own, whose start takes longer than many
  # inputs: without the file, "@@end" with a field takes the way back to the title of a movie
  # that does not load.
  rm -f "$SCRIPT_GAME/tester.mp4"
  # Whole scenes of the sample stories, each a story of its own: a character with its moves, a
  # background with its effects, the display's start-up with the lines that follow it, a choice
  # with its labels. Script files are code page 932.
  for seed in fuzz/seeds/*.txt; do
    iconv -f UTF-8 -t CP932 "$seed" > "$SCRIPT_SEEDS/$(basename "$seed" .txt)"
  done
}
