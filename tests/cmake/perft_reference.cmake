# vornesk-perft against Debian's stockfish on positions reached by random
# play (the script installs stockfish when it is missing). Debian's python3.
add_test(NAME perft_vs_stockfish
  COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/scripts/perft_vs_stockfish.py
          --perft ${CMAKE_BINARY_DIR}/vornesk-perft)
set_tests_properties(perft_vs_stockfish PROPERTIES
  LABELS reference
  TIMEOUT 300)
