# vornesk-pgn2game: special moves, FEN starts, skipped games, and the
# shipped games/*.game being the conversion of games/pgn/*.pgn.
add_test(NAME pgn2game
  COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/scripts/test_pgn2game.py -v)
set_tests_properties(pgn2game PROPERTIES
  ENVIRONMENT "VORNESK_SOURCE_DIR=${CMAKE_SOURCE_DIR};VORNESK_BUILD_DIR=${CMAKE_BINARY_DIR}"
  TIMEOUT 300)
