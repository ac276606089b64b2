# Vornesk in UCI mode under clients written elsewhere: Debian's polyglot
# between the real xboard (in Xvfb) and the engine, against fairymax, at 40
# moves in a minute and at an incremental control; and the npm library
# node-uci with chess.js as the judge of every move. scripts/install-deps.sh
# installs polyglot and the npm packages of tests/uci-node; when something
# is missing the scripts say so and fail.

add_test(NAME gui_polyglot_games_40_in_1
  COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/scripts/polyglot_games.py
          ${CMAKE_BINARY_DIR}/vornesk --games 2 --jobs 2 --tc 1 --mps 40)
add_test(NAME gui_polyglot_games_increment
  COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/scripts/polyglot_games.py
          ${CMAKE_BINARY_DIR}/vornesk --games 2 --jobs 2 --tc 0:30 --inc 1)
set_tests_properties(gui_polyglot_games_40_in_1 gui_polyglot_games_increment PROPERTIES
  TIMEOUT 900 PROCESSORS 2 LABELS "slow;gui")

add_test(NAME gui_uci_node_client
  COMMAND node ${CMAKE_SOURCE_DIR}/tests/uci-node/uci_client_test.js ${CMAKE_BINARY_DIR}/vornesk)
set_tests_properties(gui_uci_node_client PROPERTIES TIMEOUT 1500 LABELS "slow;gui")
