// Vornesk driven by a UCI client library written elsewhere (node-uci), with
// chess.js as the judge of every move: full games, an infinite search ended
// by "stop" with "isready" answered while it runs, and every option set.
//
//   node uci_client_test.js PATH/TO/vornesk
//
// Every move the engine plays and every move of every line it reports must
// be legal where it stands; the option list must be the engine's research
// settings; no valid command may draw an error. The verdicts come from what
// the engine said; the time-out at the end only guards against a hang.
'use strict'

const fs = require('fs')
const os = require('os')
const path = require('path')
const { Engine } = require('node-uci')
const { Chess } = require('chess.js')

const enginePath = path.resolve(process.argv[2] || '')
if (!fs.existsSync(enginePath)) {
  console.error(`usage: node uci_client_test.js PATH/TO/vornesk (not found: ${enginePath})`)
  process.exit(2)
}
// The engine reads and writes random.tab in its working folder.
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'vornesk-uci-node-'))
process.chdir(work)

const failures = []
function fail(message) {
  failures.push(message)
  console.log(`FAIL: ${message}`)
}

const HANG_GUARD_MS = 20 * 60 * 1000
const guard = setTimeout(() => {
  fail('hang: the run did not finish')
  finish()
}, HANG_GUARD_MS)

function finish() {
  clearTimeout(guard)
  fs.rmSync(work, { recursive: true, force: true })
  if (failures.length) {
    console.log(`${failures.length} failure(s)`)
    process.exit(1)
  }
  console.log('all checks passed')
  process.exit(0)
}

// Everything the engine writes, so that error answers are seen even where
// the library does not pass them on.
function collectOutput(engine) {
  const seen = { text: '' }
  engine.proc.stdout.on('data', chunk => {
    seen.text += chunk
  })
  engine.proc.on('exit', (code, signal) => {
    if (!engine.quitting) fail(`engine ended by itself (code ${code}, signal ${signal})`)
  })
  return seen
}

function errorLines(text) {
  return text
    .split('\n')
    .filter(l => /^info string (unknown|option |setoption|bad FEN|illegal|position|go:|searchmoves)/.test(l))
}

function uciMove(chess, text) {
  const m = { from: text.slice(0, 2), to: text.slice(2, 4) }
  if (text.length > 4) m.promotion = text[4]
  return chess.move(m) // throws when illegal
}

// Every line of every report must be playable from the position searched.
function checkLines(fen, infos, where) {
  let lines = 0
  for (const info of infos) {
    if (!info.pv) continue
    lines++
    const chess = new Chess(fen)
    for (const move of info.pv.split(' ')) {
      try {
        uciMove(chess, move)
      } catch (e) {
        fail(`${where}: line '${info.pv}' has the illegal move ${move}`)
        break
      }
    }
  }
  return lines
}

async function playGame(engine, name, goOptions, maxPlies) {
  await engine.ucinewgame()
  const chess = new Chess()
  const moves = []
  let reports = 0
  while (!chess.isGameOver() && moves.length < maxPlies) {
    await engine.position('startpos', moves)
    const fen = chess.fen()
    const result = await engine.go(goOptions(moves.length))
    reports += checkLines(fen, result.info, `${name}, ply ${moves.length + 1}`)
    try {
      uciMove(chess, result.bestmove)
    } catch (e) {
      fail(`${name}: illegal move ${result.bestmove} at ply ${moves.length + 1} (${fen})`)
      return
    }
    moves.push(result.bestmove)
  }
  if (reports === 0) fail(`${name}: no search reported a line`)
  const end = chess.isCheckmate() ? 'mate' : chess.isDraw() ? 'draw' : chess.isGameOver() ? 'over' : 'move limit'
  console.log(`${name}: ${moves.length} plies, ${end}, ${reports} lines checked`)
}

// Waits until the engine's output after offset holds a line that matches;
// with a bound, gives up after that many milliseconds (only for when to
// send the next command, never a verdict). The line, or null.
function waitForLine(seen, offset, pattern, boundMs) {
  const started = Date.now()
  return new Promise(resolve => {
    const look = () => {
      const line = seen.text.slice(offset).split('\n').find(l => pattern.test(l))
      if (line !== undefined) return resolve(line)
      if (boundMs !== undefined && Date.now() - started > boundMs) return resolve(null)
      setTimeout(look, 5)
    }
    look()
  })
}

// A game on a clock with pondering, as a client that pondering is offered
// to plays it: after each move with a ponder move the engine ponders on
// it ("go ponder" in the position after both), and the expected reply
// comes ("ponderhit"), except every third time, when the reply is another
// move ("stop", then a search of its own). Every best move must be legal
// where it is played.
async function playPonderingGame(engine, seen, maxPlies) {
  // Past the library, whose setoption replaces the option's description
  // in its list by the value.
  engine.write('setoption name Ponder value true')
  await engine.ucinewgame()
  await engine.position('startpos')
  const chess = new Chess()
  const moves = []
  const clock = 'wtime 4000 btime 4000 winc 40 binc 40'
  let ponders = 0
  let hits = 0
  let best = (await engine.go({ wtime: 4000, btime: 4000, winc: 40, binc: 40 })).bestmove
  let ponder = null
  while (moves.length < maxPlies) {
    const fen = chess.fen()
    try {
      uciMove(chess, best)
    } catch (e) {
      fail(`pondering game: illegal move ${best} at ply ${moves.length + 1} (${fen})`)
      return
    }
    moves.push(best)
    if (chess.isGameOver()) break
    const last = seen.text.lastIndexOf('bestmove ')
    const answer = seen.text.slice(last).split('\n')[0].split(' ')
    ponder = answer[2] === 'ponder' ? answer[3] : null
    if (!ponder) {
      await engine.position('startpos', moves)
      best = (await engine.go({ wtime: 4000, btime: 4000, winc: 40, binc: 40 })).bestmove
      continue
    }
    ponders++
    const miss = ponders % 3 === 0
    // Where the expected reply mates or stalemates the engine, the ponder
    // search has no move to give, and "bestmove 0000" is its answer.
    const pondered = new Chess(chess.fen())
    try {
      uciMove(pondered, ponder)
    } catch (e) {
      fail(`pondering game: illegal ponder move ${ponder} after ${best}`)
      return
    }
    const noMove = pondered.moves().length === 0
    engine.write(`position startpos moves ${moves.concat([ponder]).join(' ')}`)
    const before = seen.text.length
    engine.write(`go ponder ${clock}`)
    await waitForLine(seen, before, /^info depth/, 500)
    const sent = seen.text.length
    if (miss) {
      engine.write('stop')
      const stopped = await waitForLine(seen, sent, /^bestmove /)
      const answered = noMove
        ? stopped === 'bestmove 0000'
        : /^bestmove [a-h][1-8][a-h][1-8][qrbn]?( ponder [a-h][1-8][a-h][1-8][qrbn]?)?$/.test(stopped)
      if (!answered) fail(`pondering game: '${stopped}' after stop${noMove ? ' where the engine has no move' : ''}`)
      await engine.position('startpos', moves)
      best = (await engine.go({ wtime: 4000, btime: 4000, winc: 40, binc: 40 })).bestmove
      continue
    }
    hits++
    try {
      uciMove(chess, ponder)
    } catch (e) {
      fail(`pondering game: illegal ponder move ${ponder} after ${best}`)
      return
    }
    moves.push(ponder)
    engine.write('ponderhit')
    const line = await waitForLine(seen, sent, /^bestmove /)
    best = line.split(' ')[1]
    if (chess.isGameOver()) break
  }
  if (hits === 0) fail('pondering game: no ponderhit was played')
  console.log(`pondering game: ${moves.length} plies, ${ponders} ponder searches, ${hits} ponderhits`)
}

const EXPECTED_OPTIONS = [
  'Hash', 'UseTable', 'TableLevels', 'BucketSize', 'KeepMethod', 'StoredValues', 'StoredMoves',
  'BoundFlags', 'TimeStamps', 'KeepPly', 'ReplayRefutations', 'Ponder', 'Clear Hash',
]

// A value other than the default for every option the engine lists.
function otherValue(name, option) {
  switch (option.type) {
    case 'check':
      return String(option.default) === 'true' ? 'false' : 'true'
    case 'spin': {
      const min = Number(option.min)
      return String(Number(option.default) === min ? min + 1 : min)
    }
    case 'combo':
      return option.options.find(v => v !== option.default)
    default:
      return undefined // a button
  }
}

async function main() {
  const engine = new Engine(enginePath)
  await engine.init()
  const seen = collectOutput(engine)
  await engine.isready()

  if (!/^Vornesk/.test(engine.id.name || '')) fail(`id name is '${engine.id.name}'`)
  const names = [...engine.options.keys()]
  if (JSON.stringify(names) !== JSON.stringify(EXPECTED_OPTIONS))
    fail(`options are ${JSON.stringify(names)}`)

  // Full games: fixed depth, and a fixed time per move; the engine plays
  // both sides.
  await playGame(engine, 'game at depth 3', () => ({ depth: 3 }), 400)
  await playGame(engine, 'game at 30 ms a move', () => ({ movetime: 30 }), 160)
  await playGame(engine, 'game on a clock', ply => ({ wtime: 5000, btime: 5000, winc: 50, binc: 50, movestogo: 20 }), 120)
  await playPonderingGame(engine, seen, 80)

  // An infinite search: it reports, answers isready while it runs, and
  // ends with a legal move on stop.
  const fen = 'r1bqkbnr/pppp1ppp/2n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R b KQkq - 3 3'
  await engine.position(fen)
  const infos = []
  const emitter = engine.goInfinite()
  await new Promise(resolve => {
    emitter.on('data', d => {
      if (d && d.depth) infos.push(d)
      if (d && d.depth >= 4) resolve()
    })
  })
  // Answered during the search. Asked past the library: its isready()
  // looks only at the last line of each piece of output it receives, so a
  // "readyok" that arrives together with the search's next report would go
  // unseen and the library would wait for ever; the engine's whole output
  // shows whether the answer came.
  const before = seen.text.length
  engine.proc.stdin.write('isready\n')
  await new Promise(resolve => {
    const look = () => (/(^|\n)readyok\n/.test(seen.text.slice(before)) ? resolve() : setTimeout(look, 10))
    look()
  })
  const stopped = await engine.stop()
  checkLines(fen, infos.concat(stopped.info), 'infinite search')
  try {
    uciMove(new Chess(fen), stopped.bestmove)
  } catch (e) {
    fail(`infinite search: illegal best move ${stopped.bestmove}`)
  }
  if (!infos.some(i => i.score && (i.score.unit === 'cp' || i.score.unit === 'mate')))
    fail('infinite search: no score in the reports')

  // Every option to another value, then a search with it; the button too.
  for (const name of names) {
    const option = engine.options.get(name)
    const value = otherValue(name, option)
    await engine.setoption(name, value)
    await engine.position('startpos', ['e2e4', 'c7c5'])
    const result = await engine.go({ depth: 3 })
    checkLines(new Chess('rnbqkbnr/pp1ppppp/8/2p5/4P3/8/PPPP1PPP/RNBQKBNR w KQkq c6 0 2').fen(), result.info,
      `after setoption ${name}`)
    try {
      const chess = new Chess()
      uciMove(chess, 'e2e4')
      uciMove(chess, 'c7c5')
      uciMove(chess, result.bestmove)
    } catch (e) {
      fail(`after setoption ${name} = ${value}: illegal move ${result.bestmove}`)
    }
    console.log(`setoption ${name}${value === undefined ? '' : ' = ' + value}: ${result.bestmove}`)
  }

  const errors = errorLines(seen.text)
  if (errors.length) fail(`error answers to valid commands: ${JSON.stringify(errors)}`)

  engine.quitting = true
  await engine.quit()
}

main()
  .catch(e => fail(`client error: ${e && e.stack ? e.stack : e}`))
  .then(finish)
