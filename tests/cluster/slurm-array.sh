#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# A one-node Slurm cluster of its own, started for this test and stopped again by the process ids
# of its daemons, whatever the outcome: munged, slurmctld and slurmd, their configuration, keys,
# sockets, state and logs in one scratch folder (SLURM_CONF points there). On it:
#
#   1. a 4-task array over 200 generated scenes through scripts/slurm-convert: the merged report
#      and every output byte-identical to one machine's -j 4 run over the same archive;
#   2. the same array with one task held on a file (the tool's test hook
#      QUENASSET_TEST_STALL_WORKER_ON) and cancelled there with scancel, then submitted again:
#      every file converted exactly once across the journals, nothing lost.
#
#   tests/cluster/slurm-array.sh TOOL SOURCE_DIR
#
# Exit status: 0 passed, 1 failed, 77 skipped (this machine cannot run a cluster: not root, no
# Slurm and no way to install it, a daemon that does not start). With CI=true nothing is
# skipped: what would skip fails.
set -uo pipefail

tool="$1"
source_dir="$2"
skip_code=77

say() { echo "cluster test: $*" >&2; }
cannot() {
    if [ "${CI:-}" = "true" ]; then
        say "FAILED (CI must run it): $*"
        exit 1
    fi
    say "SKIPPED: $*"
    exit "$skip_code"
}
fail() {
    say "FAILED: $*"
    exit 1
}

[ -x "$tool" ] || fail "$tool: not a program"
tool="$(cd "$(dirname "$tool")" && pwd)/$(basename "$tool")"
source_dir="$(cd "$source_dir" && pwd)"
# QUENASSET_KEEP_CLUSTER=1 keeps the scratch folder (configuration, logs, archive) to look at.
keep_scratch="${QUENASSET_KEEP_CLUSTER:-0}"
[ "$(id -u)" -eq 0 ] || cannot "the daemons of a test cluster run as root, and this test runs as $(id -un)"

need=()
command -v munged > /dev/null 2>&1 || need+=(munge)
for program in slurmctld slurmd sbatch; do
    command -v "$program" > /dev/null 2>&1 || { need+=(slurm-wlm); break; }
done
if [ "${#need[@]}" -gt 0 ]; then
    command -v apt-get > /dev/null 2>&1 || cannot "${need[*]} not installed, and no apt-get to install them"
    say "installing ${need[*]}"
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${need[@]}" > /dev/null 2>&1 ||
        { apt-get update > /dev/null 2>&1 &&
          DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${need[@]}" > /dev/null 2>&1; } ||
        cannot "apt-get could not install ${need[*]}"
fi
for program in munged slurmctld slurmd sbatch squeue sinfo scancel python3; do
    command -v "$program" > /dev/null 2>&1 || cannot "$program not found"
done

# Sockets live here too: a short path (a socket's path has room for 107 bytes).
scratch="$(mktemp -d /tmp/qcluster.XXXXXX)" || fail "no scratch folder"
chmod 700 "$scratch"
pids=()
watchdog=""
cleanup() {
    # Jobs still running end first, so that no task outlives the cluster; then the daemons, by
    # their process ids, the last of them killed if they do not stop.
    if [ -n "${SLURM_CONF:-}" ] && [ "${#pids[@]}" -gt 1 ]; then
        scancel --quiet --name=quenasset-convert > /dev/null 2>&1
        for _ in $(seq 1 50); do
            [ -z "$(squeue -h -o %i 2>/dev/null)" ] && break
            sleep 0.2
        done
    fi
    if [ -n "$watchdog" ]; then
        kill -TERM "$watchdog" 2>/dev/null
        wait "$watchdog" 2>/dev/null
    fi
    local pid
    for pid in "${pids[@]}"; do
        kill -TERM "$pid" 2>/dev/null
    done
    for pid in "${pids[@]}"; do
        for _ in $(seq 1 50); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -KILL "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    if [ "${keep_scratch:-0}" = 1 ]; then
        say "the cluster's files are kept in $scratch"
    else
        rm -rf "$scratch"
    fi
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

# ---- munge: a key of its own, its socket, pid and log files in the scratch folder ----
mkdir -p "$scratch/munge"
chmod 700 "$scratch/munge"
dd if=/dev/urandom of="$scratch/munge/key" bs=1024 count=1 2>/dev/null
chmod 400 "$scratch/munge/key"
socket="$scratch/munge/socket"
munged --foreground --force --key-file="$scratch/munge/key" --socket="$socket" \
    --pid-file="$scratch/munge/pid" --log-file="$scratch/munge/log" \
    --seed-file="$scratch/munge/seed" > "$scratch/munge/out" 2>&1 &
pids+=("$!")
for _ in $(seq 1 50); do
    [ -S "$socket" ] && break
    sleep 0.1
done
[ -S "$socket" ] || { cat "$scratch/munge/out" "$scratch/munge/log" >&2 2>/dev/null; cannot "munged did not start"; }

# ---- Slurm: one node, this machine's CPUs and memory, no accounting, no cgroups ----
free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
ctld_port="$(free_port)"
node_port="$(free_port)"
while [ "$node_port" = "$ctld_port" ]; do node_port="$(free_port)"; done
hardware="$(slurmd -C 2>/dev/null | head -1)"
cpus="$(sed -n 's/.* CPUs=\([0-9]*\).*/\1/p' <<< "$hardware")"
memory="$(sed -n 's/.* RealMemory=\([0-9]*\).*/\1/p' <<< "$hardware")"
[ -n "$cpus" ] || cpus="$(nproc)"
[ -n "$memory" ] || memory="$(( $(sed -n 's/^MemTotal: *\([0-9]*\).*/\1/p' /proc/meminfo) / 1024 ))"
host="$(hostname -s)"
mkdir -p "$scratch/slurm/state" "$scratch/slurm/spool"
export SLURM_CONF="$scratch/slurm/slurm.conf"
# A watchdog well inside CTest's timeout: the jobs cancelled (so that a run waiting on them
# returns), then this script stopped, so that the daemons are stopped by the trap above.
(
    trap 'kill "$sleeper" 2>/dev/null; exit 0' TERM
    sleep 600 &
    sleeper=$!
    wait "$sleeper"
    say "FAILED: timed out after 600 seconds"
    scancel --quiet --name=quenasset-convert > /dev/null 2>&1
    sleep 5
    kill -TERM $$
) &
watchdog=$!
cat > "$SLURM_CONF" <<EOF
ClusterName=quenassettest
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$node_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$socket
StateSaveLocation=$scratch/slurm/state
SlurmdSpoolDir=$scratch/slurm/spool
SlurmctldPidFile=$scratch/slurm/slurmctld.pid
SlurmdPidFile=$scratch/slurm/slurmd.pid
SlurmctldLogFile=$scratch/slurm/slurmctld.log
SlurmdLogFile=$scratch/slurm/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
SchedulerType=sched/builtin
AccountingStorageType=accounting_storage/none
JobAcctGatherType=jobacct_gather/none
JobCompType=jobcomp/none
MpiDefault=none
ReturnToService=2
KillWait=5
NodeName=$host NodeAddr=127.0.0.1 CPUs=$cpus RealMemory=$memory State=UNKNOWN
PartitionName=test Nodes=$host Default=YES MaxTime=INFINITE State=UP
EOF
slurmctld -D -c -i > "$scratch/slurm/slurmctld.out" 2>&1 &
pids+=("$!")
slurmd -D -N "$host" > "$scratch/slurm/slurmd.out" 2>&1 &
pids+=("$!")
idle=0
for _ in $(seq 1 300); do
    state="$(sinfo -h -N -o %t 2>/dev/null | head -1)"
    if [ "$state" = "idle" ]; then
        idle=1
        break
    fi
    for pid in "${pids[@]}"; do
        kill -0 "$pid" 2>/dev/null || break 2
    done
    sleep 0.2
done
if [ "$idle" -ne 1 ]; then
    tail -n 20 "$scratch/slurm/slurmctld.log" "$scratch/slurm/slurmd.log" \
        "$scratch/slurm/slurmctld.out" "$scratch/slurm/slurmd.out" >&2 2>/dev/null
    cannot "the one-node cluster did not come up (sinfo: ${state:-no answer})"
fi
say "a one-node cluster is up: $host, $cpus CPUs, $memory MB"

# ---- the archive: 200 generated scenes of mixed sizes ----
work="$scratch/work"
mkdir -p "$work"
cd "$work" || fail "no work folder"
cp "$source_dir/data/default_library.json" library.json
python3 - "$source_dir" <<'EOF' || fail "the archive could not be generated"
import sys
sys.path.insert(0, sys.argv[1] + "/bench")
import batch
batch.make_archive(sys.argv[1] + "/data/sample_scene.json", "archive", 200)
EOF
convert_script="$source_dir/scripts/slurm-convert"

# Every output below a folder with its content hash, the journals, the kept reports and the batch
# script left out.
outputs() {
    (cd "$1" && find . -path ./.quenasset-slurm -prune -o -type f ! -name 'quenasset-journal*' \
        ! -name 'quenasset-reports*' -print0 | sort -z | xargs -0 sha256sum)
}
# A report with the names of the journals made alike (one machine keeps one journal, a split
# batch one per share): the journal it names emptied, and merge's own members, the last of the
# batch, left out; every other byte as it was.
journals_left_out() {
    python3 -c 'import re, sys
text = open(sys.argv[1], "rb").read()
text = re.sub(rb"(\"journal\": ?\")[^\"]*\"", rb"\1\"", text, count=1)
own = text.find(b",\n    \"journals\": [")
if own >= 0:
    text = text[:own] + text[text.find(b"\n  }", own):]
sys.stdout.buffer.write(text)' "$1"
}
# The report of merge at every level and in every form against one machine's, byte for byte.
same_reports() {
    "$tool" merge "$1" --summary > merged-summary.txt || return 1
    "$tool" merge "$1" --verbose > merged-verbose.txt || return 1
    "$tool" merge "$1" --report json > merged.json || return 1
    "$tool" merge "$1" -q --report-html merged.html || return 1
    for form in -summary.txt -verbose.txt .json .html; do
        cmp -s <(journals_left_out "one$form") <(journals_left_out "merged$form") || {
            say "merge's report ($form) differs from one machine's:"
            diff <(journals_left_out "one$form") <(journals_left_out "merged$form") | head -20 >&2
            return 1
        }
    done
}
# How many lines each output has across every journal of a folder; prints the outputs with
# other than one line, and how many outputs there are.
lines_per_output() {
    python3 -c 'import collections, glob, json, sys
count = collections.Counter()
for path in glob.glob(sys.argv[1] + "/quenasset-journal*.jsonl"):
    for line in open(path):
        try:
            entry = json.loads(line)
        except ValueError:
            continue
        if "output" in entry:
            count[entry["output"]] += 1
print(len(count))
for output, n in sorted(count.items()):
    if n != 1:
        print("%s: %d lines" % (output, n))' "$1"
}

# The output folder's name holds what a shell would take for commands, quotes and a word break:
# every script on the way must pass it as one word.
o="out \$(touch injected) 'q';x"

# ---- one machine ----
for level in default summary verbose; do
    flag=()
    [ "$level" = default ] || flag=("--$level")
    "$tool" convert archive --library library.json -o "$o" -j 4 --force ${flag[@]+"${flag[@]}"} \
        > "one-$level.txt" 2> one.err || fail "the one-machine run ($level) failed: $(cat one.err)"
done
"$tool" convert archive --library library.json -o "$o" -j 4 --force --report json > one.json 2> one.err ||
    fail "the one-machine JSON run failed: $(cat one.err)"
"$tool" convert archive --library library.json -o "$o" -j 4 --force -q --report-html one.html 2> one.err ||
    fail "the one-machine run with its page failed: $(cat one.err)"
grep -q '^== convert: ' one-default.txt || fail "the one-machine report has no file's section"
outputs "$o" > one.outputs
[ "$(wc -l < one.outputs)" -eq 200 ] || fail "the one-machine run wrote $(wc -l < one.outputs) files, not 200"
rm -rf "$o"

# ---- 1. the array ----
say "a 4-task array over 200 scenes"
"$convert_script" archive --library library.json -o "$o" --tasks 4 --tool "$tool" \
    > merged.txt 2> merged.err || fail "slurm-convert failed: $(cat merged.err)"
cmp -s one-default.txt merged.txt || fail "the merged report differs from one machine's:
$(diff one-default.txt merged.txt | head -20)"
same_reports "$o" || fail "merge's report differs from one machine's"
outputs "$o" > merged.outputs
cmp -s one.outputs merged.outputs || fail "the outputs differ from one machine's:
$(diff one.outputs merged.outputs | head -10)"
for k in 1 2 3 4; do
    [ -s "$o/quenasset-journal.$k-of-4.jsonl" ] || fail "task $k kept no journal"
    [ -s "$o/quenasset-reports.$k-of-4.jsonl" ] || fail "task $k kept no reports"
done
[ "$(lines_per_output "$o")" = "200" ] || fail "journal lines: $(lines_per_output "$o" | head -5)"
grep -q -- '--shard slurm' "$o"/.quenasset-slurm/convert.sbatch || fail "the batch script holds no --shard slurm"
rm -rf "$o"

# ---- 2. a task cancelled part way, the array submitted again ----
say "one task held and cancelled with scancel, then the array submitted again"
held=scene0123.json
QUENASSET_TEST_STALL_WORKER_ON="$held" "$convert_script" archive --library library.json -o "$o" \
    --tasks 4 --tool "$tool" -q > cancelled.txt 2> cancelled.err &
submitter=$!
# Wait until one task runs alone (the others done, or waiting for a CPU on a small machine) and
# its journal, begun (its plan line), has stopped growing for 3 seconds: with one worker a task
# converts its share in order, so that task is the one held on the file.
held_task=""
last=-1
steady=0
for _ in $(seq 1 600); do
    running="$(squeue -h -t RUNNING -n quenasset-convert -o %i 2>/dev/null)"
    count=-1
    if [ -n "$running" ] && [ "$(wc -l <<< "$running")" -eq 1 ] && [[ "$running" =~ ^[0-9]+_([0-9]+)$ ]]; then
        journal="$o/quenasset-journal.${BASH_REMATCH[1]}-of-4.jsonl"
        [ -s "$journal" ] && count="$(wc -l < "$journal")"
    fi
    if [ "$count" -ge 1 ] && [ "$count" -eq "$last" ]; then
        steady=$((steady + 1))
    else
        steady=0
    fi
    if [ "$steady" -ge 10 ]; then
        held_task="$running"
        break
    fi
    last="$count"
    kill -0 "$submitter" 2>/dev/null || break
    sleep 0.3
done
[ -n "$held_task" ] || fail "the held task was not found running alone (squeue: ${running:-none})"
before="$(lines_per_output "$o" | head -1)"
[ "$before" -gt 0 ] && [ "$before" -lt 200 ] || fail "$before files done before the cancel, not part of 200"
scancel "$held_task" || fail "scancel $held_task failed"
# The array ends once the cancelled task has and the rest have run; a task held on the file and
# not cancelled would keep it waiting for ever.
for _ in $(seq 1 600); do
    kill -0 "$submitter" 2>/dev/null || break
    sleep 0.5
done
if kill -0 "$submitter" 2>/dev/null; then
    scancel --name=quenasset-convert
    wait "$submitter"
    fail "the array did not end after $held_task was cancelled (another task held?)"
fi
wait "$submitter"
submitted=$?
[ "$submitted" -ne 0 ] || fail "slurm-convert said success with a task cancelled"
grep -q "the batch is not finished" cancelled.err || fail "merge did not say the batch is not finished: $(cat cancelled.err)"
# The held file was never converted: the cancel (SIGTERM to every process of the task, its
# workers among them) leaves it without a line, not failed, and no file has two lines yet.
grep -h -F "\"output\":\"" "$o"/quenasset-journal*.jsonl | grep -F "/$held\"" > held-lines.txt
[ ! -s held-lines.txt ] || fail "the cancelled task journaled $held, which it never converted:
$(cut -c1-400 held-lines.txt)"
[ "$(lines_per_output "$o" | sed -n '2,$p')" = "" ] || fail "journal lines after the cancel:
$(lines_per_output "$o" | head -5)"
say "task $held_task cancelled with $before of 200 files done; submitting again"
"$convert_script" archive --library library.json -o "$o" --tasks 4 --tool "$tool" \
    > again.txt 2> again.err || fail "slurm-convert after the cancel failed: $(cat again.err)"
[ "$(lines_per_output "$o")" = "200" ] || fail "journal lines after the second submission:
$(lines_per_output "$o" | head -5)"
cmp -s one-default.txt again.txt || fail "the merged report after the cancel differs from one machine's:
$(diff one-default.txt again.txt | head -20)"
same_reports "$o" || fail "merge's report after the cancel differs from one machine's"
outputs "$o" > again.outputs
cmp -s one.outputs again.outputs || fail "the outputs after the cancel differ from one machine's"

[ ! -e injected ] && [ ! -e "$o/injected" ] || fail "a path was run as a command"
say "passed"
exit 0
