# Sourced by fuzz/run-fuzzers and fuzz/coverage (from the source root): the game that the
# script fuzzers play and their seeds.

# Folders made for one run, removed when the calling script ends.
FUZZ_TEMP_FOLDERS=()
trap 'rm -rf "${FUZZ_TEMP_FOLDERS[@]}"' EXIT

# temp_folder VAR TEMPLATE: sets VAR to a new folder made by mktemp from TEMPLATE, removed when
# the calling script ends. It is listed as it is made, before anything goes into it: a run
# ended while the folder fills leaves nothing behind.
temp_folder() {
  FUZZ_TEMP_FOLDERS+=("$(mktemp -d "$2")")
  printf -v "$1" '%s' "${FUZZ_TEMP_FOLDERS[-1]}"
}

# game_copy VAR GAME OUT: sets VAR to a fresh copy of the game for one fuzzer, whose inputs may
# change it, removed when the calling script ends. It lies in memory where it can: its database
# writes ("@@cg", the save fuzzer's edits) then wait for no disk. The closing movie is decoded
# by a program of its own, whose start takes longer than many inputs: without the file, "@@end"
# with a field takes the way back to the title of a movie that does not load.
game_copy() {
  if [ -d /dev/shm ] && [ -w /dev/shm ]; then
    temp_folder "$1" /dev/shm/marnevo-fuzz-game.XXXXXX
  else
    temp_folder "$1" "$3/fuzz-game.XXXXXX"
  fi
  cp -a "$2/." "${!1}"
  rm -f "${!1}/tester.mp4"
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
  game_copy SCRIPT_GAME "$game" "$out"
  # The seeds of this run, next to the game copy: runs of two fuzzers may go side by side.
  temp_folder SCRIPT_SEEDS "$out/seeds-script.XXXXXX"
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
  game_copy SAVE_GAME "$out/sample-game-small" "$out"
  temp_folder SAVE_SEEDS "$out/seeds-save.XXXXXX"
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

# menu_pos DESIGN_X DESIGN_Y: the two position bytes of a menu fuzzer event (the layout is in
# fuzz/menu_fuzzer.cpp) that point at the design point in the fuzzers' small window; DESIGN_Y
# "above" puts the pointer above the window.
menu_pos() {
  awk -v dx="$1" -v dy="$2" 'BEGIN {
    px = int(dx * 96 / 1920); py = int(dy * 54 / 1080)
    for (b = 0; b < 255; b++) if (int(b * 96 / 255) == px) { x = b; break }
    for (b = 0; b < 224; b++) if (int(b * 54 / 224) == py) { y = b; break }
    if (dy == "above") y = 255
    printf "\\x%02x\\x%02x", x, y }'
}
# Menu fuzzer events: a left click, a right click, a hover, a key of its list held N frames
# (0 Enter, 1 Escape, 2 Up, 3 Down, 4 Left, 5 Right, 6 A, 7 E, 8 M, 9 S, 10 at-sign, 13 Ctrl),
# Shift+S, N frames without input, a wheel notch toward the player and one away from the player.
menu_click() { printf '\\x01%s\\x04' "$(menu_pos "$1" "$2")"; }
menu_rclick() { printf '\\x03%s\\x04' "$(menu_pos "$1" "$2")"; }
menu_hover() { printf '\\x06%s\\x02' "$(menu_pos "$1" "$2")"; }
menu_key() { printf '\\x04\\x%02x\\x00\\x%02x' "$1" "$((${2:-1} - 1))"; }
menu_shot() { printf '\\x0c\\x09\\x00\\x01'; }
menu_wait() { printf '\\x00\\x00\\x00\\x%02x' "$(($1 - 1))"; }
menu_wheel() { printf '\\x05%s\\x80' "$(menu_pos "$1" "$2")"; }
menu_wheel_up() { printf '\\x05%s\\x00' "$(menu_pos "$1" "$2")"; }

# prepare_menu_game OUT: after prepare_script_game, a copy of the game of its own for the menu
# fuzzer (MENU_GAME) and its seeds (MENU_SEEDS): each a walk a player takes, from the title into
# the story, the load screen and the config screen's pages, through the music room and the
# gallery, and from the play screen of a restored save into the save and load screens, the
# config screen and the backlog, with the play screen's keys.
prepare_menu_game() {
  game_copy MENU_GAME "$1/sample-game-small" "$1"
  temp_folder MENU_SEEDS "$1/seeds-menu.XXXXXX"
  write_menu_seeds "$MENU_SEEDS"
}

# write_menu_seeds SEEDS: the menu fuzzer's seeds into the folder SEEDS, in a subshell of their
# own (the parentheses). Their commands expand several command substitutions each, and bash runs
# a trap that a signal sets off during one of them as it reads the next, where the trap's text
# fails to parse (status 2, "unexpected EOF while looking for matching `)'"). The subshell has no
# trap: a signal ends it, and the calling script's trap runs after it.
write_menu_seeds() (
  local seeds="$1" advance="" start k
  # Clicks with the pointer above the window, each followed by frames without input: all of the
  # small window lies in the band at the top where the play screen takes no click, and a click
  # there counts 200 ms after the lock of the one before let go.
  for k in 1 2 3 4 5 6; do advance+="$(menu_click 600 above)$(menu_wait 24)"; done
  local config_pages
  config_pages="$(menu_click 1082 990)$(menu_click 244 268)$(menu_click 400 461)$(menu_click 500 638)"
  config_pages+="$(menu_click 380 843)$(menu_click 380 890)$(menu_click 837 990)$(menu_click 1002 314)"
  config_pages+="$(menu_click 1300 313)$(menu_click 1002 314)$(menu_click 504 383)$(menu_click 1411 865)"
  # start byte, settings byte, events
  printf "\\x00\\x00$(menu_hover 1498 987)$(menu_click 1498 527)$advance" > "$seeds/title-start"
  printf "\\x00\\x00$(menu_click 1498 642)$(menu_click 322 1007)$(menu_click 500 200)$advance" \
    > "$seeds/title-load"
  printf "\\x00\\x00$(menu_click 1498 757)$config_pages$(menu_click 959 1061)" > "$seeds/title-config"
  printf "\\x03\\x01$config_pages$(menu_click 234 218)$(menu_click 1327 990)$(menu_key 3 2)$(menu_click 1498 987)" \
    > "$seeds/config-title-exit"
  printf "\\x00\\x00$(menu_wait 8)$(menu_key 3 2)$(menu_wait 10)$(menu_key 2 2)$(menu_wait 10)$(menu_wheel 10 10)\
$(menu_shot)$(menu_key 1)" \
    > "$seeds/title-keys"
  printf "\\x04\\x00$(menu_click 383 218)$(menu_click 874 520)$(menu_click 1049 520)$(menu_click 959 520)\
$(menu_click 874 520)$(menu_click 1049 520)$(menu_click 1500 218)$(menu_click 959 1061)" > "$seeds/music-room"
  printf "\\x05\\x02$(menu_wait 4)$(menu_hover 10 above)$(menu_key 1 3)$(menu_wait 4)" > "$seeds/gallery"
  for k in 1 2 3 4 5 6 7; do
    start="$(printf '\\x%02x' $((1 + 8 * (k - 1))))"
    printf "$start\\x00$advance$(menu_click 1553 864)$(menu_click 500 680)$(menu_click 322 1007)\
$(menu_click 500 200)$(menu_rclick 500 500)$advance" > "$seeds/play-save-$k"
  done
  printf "\\x0e\\x00$(menu_wait 8)$(menu_click 1553 920)$(menu_click 322 1007)$(menu_click 500 200)$advance" \
    > "$seeds/play-load"
  printf "\\x0f\\x00$(menu_wait 8)$(menu_click 1784 920)$config_pages$(menu_click 959 1061)$advance" > "$seeds/play-config"
  printf "\\x09\\x04$(menu_wait 8)$(menu_key 8)$(menu_key 2 12)$(menu_key 3 12)$(menu_key 4 12)$(menu_key 5 12)\
$(menu_shot)$(menu_key 6)$(menu_wait 60)$(menu_key 7)$(menu_key 13 30)$(menu_wait 24)$(menu_click 1784 864)$(menu_wait 24)\
$(menu_click 1553 976)$(menu_wait 24)$(menu_rclick 600 600)$(menu_wait 24)$(menu_click 600 600)$(menu_key 10)\
$(menu_wait 20)$(menu_key 10)$advance" > "$seeds/play-keys"
  printf "\\x29\\x00$advance$(menu_wheel_up 600 600)$(menu_wait 4)$(menu_rclick 600 600)$(menu_wait 24)\
$(menu_click 1734 976)$(menu_wait 4)$(menu_rclick 600 600)$(menu_wait 24)$(menu_click 1833 976)$(menu_wait 4)" \
    > "$seeds/play-backlog-title"
)
