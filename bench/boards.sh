# Sourced by bench/run and bench/soak: simulated boards as separate programs, and q7ctl's fully
# automated upgrade from one to the other with the technician's answers given as options. The
# caller sets bin (the programs' folder), work (a folder of its own) and board_pids (an array
# its exit trap stops).
# shellcheck shell=bash
# shellcheck disable=SC2034,SC2154 # the caller's variables, and the ones set for the caller

# start_board PROFILE CARD: a board of PROFILE with CARD in its tray, started in this shell (not
# a subshell) so that its pid lands in board_pids; sets board_device to the device it serves,
# which a board prints on its first line.
start_board() {
    local out
    out=$(mktemp "$work/board.XXXXXX")
    "$bin/q7-board-sim" --profile "$1" --sd-card "$2" >"$out" 2>/dev/null &
    board_pids+=($!)
    for _ in $(seq 200); do
        [ -s "$out" ] && break
        sleep 0.05
    done
    board_device=$(head -n 1 "$out")
}

# upgrade_args OLD NEW FOLDER LICENCE: sets upgrade_args to q7ctl's arguments for a whole
# upgrade from the board on OLD to the one on NEW, with FOLDER's old-card, new-card and data
# folders, into the site LICENCE, on the fast clock.
upgrade_args() {
    upgrade_args=(upgrade --port "$1" --new-port "$2" --old-card "$3/old-card" --new-card "$3/new-card"
        --data "$3/data" --licence "$4" --operator Bench --hw-revision R1 --new-hw-revision R2
        --sfo "SFO 1" --new-sfo "SFO 2" --yes --fast)
}
