#!/usr/bin/env python3
"""How long a running client's UI thread is held between two waits of its
event loop, measured from outside: strace follows the main thread's poll()
calls for a while; the time from the end of one poll to the start of the next
is a turn of the loop. Prints the longest turns, how many passed the limit,
and the resident memory before and after (and the peak).

    tools/stallprobe/stallprobe.py PID SECONDS [--over MS] [--top N]

Each traced system call costs some microseconds, so the turns read a little
long: an upper bound, good enough for a 50 ms limit. Needs strace and the
right to trace the process (root, or ptrace_scope 0)."""
import argparse
import re
import subprocess
import sys

LINE = re.compile(r'^(\d\d):(\d\d):(\d\d\.\d+) (poll|restart_syscall)\(.*<(\d+\.\d+)>\s*$')


def seconds(h, m, s):
    return int(h) * 3600 + int(m) * 60 + float(s)


def memory(pid):
    out = {}
    with open(f'/proc/{pid}/status') as f:
        for line in f:
            key, _, value = line.partition(':')
            if key in ('VmRSS', 'VmHWM'):
                out[key] = int(value.split()[0]) / 1024
    return out


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument('pid', type=int)
    ap.add_argument('seconds', type=float)
    ap.add_argument('--over', type=float, default=50, help='the limit in ms (default 50)')
    ap.add_argument('--top', type=int, default=5)
    args = ap.parse_args()

    before = memory(args.pid)
    trace = subprocess.run(['timeout', '-s', 'INT', str(args.seconds), 'strace', '-p', str(args.pid), '-tt', '-T',
                            '-e', 'trace=poll,restart_syscall'],
                           stderr=subprocess.PIPE, stdout=subprocess.DEVNULL, text=True, errors='replace')
    after = memory(args.pid)

    turns = []  # (ms, when it started)
    last_end = None
    polls = 0
    for line in trace.stderr.splitlines():
        m = LINE.match(line)
        if not m:
            continue
        polls += 1
        start = seconds(m.group(1), m.group(2), m.group(3))
        if m.group(4) == 'poll' and last_end is not None:
            turns.append(((start - last_end) * 1000, line[:15]))
        last_end = start + float(m.group(5)) if m.group(4) == 'poll' else None
        if m.group(4) == 'restart_syscall':
            # Resumed a wait begun before the trace: it ends when it returns.
            last_end = start + float(m.group(5))
    if polls == 0:
        sys.exit('no poll() seen: is the pid the client, and may it be traced?\n' + trace.stderr[-500:])
    turns.sort(reverse=True)
    print(f'{polls} waits of the loop in {args.seconds:g} s; longest turns (ms):')
    for ms, when in turns[:args.top]:
        print(f'  {ms:8.1f}  at {when}')
    print(f'turns over {args.over:g} ms: {sum(1 for ms, _ in turns if ms > args.over)}')
    print(f'resident MB: {before["VmRSS"]:.1f} -> {after["VmRSS"]:.1f} (highest since the start {after["VmHWM"]:.1f})')


if __name__ == '__main__':
    main()
