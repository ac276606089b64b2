# Games against other programs: complete games under the xboard GUI
# (headless in Xvfb) against fairymax, refereed games over pipes with
# stockfish judging every move, and the proof that both harnesses fail the
# games they must fail.  They need Debian's xboard, xvfb, fairymax and
# stockfish: scripts/install-deps.sh installs them.  When something is
# missing the scripts say so and fail; they never skip.

set(VORNESK_GUI_SCRIPTS ${CMAKE_SOURCE_DIR}/tests/scripts)

add_test(NAME gui_xboard_games
  COMMAND /usr/bin/python3 ${VORNESK_GUI_SCRIPTS}/xboard_games.py
          ${CMAKE_BINARY_DIR}/vornesk --games 2 --jobs 2)
# Two games at once, each with two engines of which one thinks at a time.
set_tests_properties(gui_xboard_games PROPERTIES
  TIMEOUT 900 PROCESSORS 2 LABELS "slow;gui")

add_test(NAME gui_referee_games
  COMMAND /usr/bin/python3 ${VORNESK_GUI_SCRIPTS}/referee_client.py
          ${CMAKE_BINARY_DIR}/vornesk --depth 4)
set_tests_properties(gui_referee_games PROPERTIES
  TIMEOUT 600 PROCESSORS 2 LABELS "slow;gui")

add_test(NAME gui_harness_check
  COMMAND /usr/bin/python3 ${VORNESK_GUI_SCRIPTS}/harness_check.py
          ${CMAKE_BINARY_DIR}/vornesk)
set_tests_properties(gui_harness_check PROPERTIES
  TIMEOUT 600 PROCESSORS 2 LABELS "slow;gui")

# A fixed time per move ("st 1"): a move that arrives after its second
# loses the game on time, and xboard's PGN result says so. The engine keeps
# a margin of 100 ms inside the limit for its own reaction time. Whether a
# game is lost this way also depends on how the machine schedules xboard
# and the engine (xboard's clock runs while a restarted engine is still
# setting up its table), so this check is a measurement with the label
# "timing": scripts/test.sh leaves it out, `ctest -L timing` runs it.
add_test(NAME gui_xboard_games_fixed_time
  COMMAND /usr/bin/python3 ${VORNESK_GUI_SCRIPTS}/xboard_games.py
          ${CMAKE_BINARY_DIR}/vornesk --games 2 --jobs 2 --st 1)
set_tests_properties(gui_xboard_games_fixed_time PROPERTIES
  TIMEOUT 900 PROCESSORS 2 LABELS "slow;gui;timing")
